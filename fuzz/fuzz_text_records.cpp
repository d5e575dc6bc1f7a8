// The tab/comma reader and writer against their written rules (datatools/AssetTextFormat.h).
//
// The first input byte picks the separator and whether the first line holds headings; the
// rest is a file's bytes, decoded as the import decodes them. Findings:
// - parseRecords differs from a plain reading of the rules, written out below character by
//   character;
// - the import's packed reader (readPreviewRows) differs from those records after dropping
//   the heading, skipping blank records and stopping at the first one of more than 26 fields;
// - a line the writer makes from any values does not read back as 26 fields holding each
//   value trimmed with its TAB, CR and LF made blanks; the byte-wise writer differs from
//   the one on text; parsing, writing and parsing again changes what a record holds.
#include "FuzzSupport.h"

#include "datatools/AssetTextFormat.h"
#include "platform/TextFiles.h"

#include <QStringDecoder>

namespace {

using datatools::Separator;

QByteArray show(const std::vector<QStringList>& records) {
  QByteArray out;
  for (const QStringList& r : records) out += '[' + r.join(QStringLiteral("\u2502")).toUtf8() + "] ";
  return out.left(1500);
}

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// The rules, read one character at a time. Records end at CR LF, LF or a lone CR; a final line
// ending starts no further record; an empty text has none. A field starting with a quote ends
// at the first quote not doubled; the quotes around go, a doubled quote inside is one, and
// separators and line breaks inside belong to the value; text after the closing quote up to
// the next separator (or line end) is kept. A quote elsewhere is an ordinary character. A
// quoted field never closed in the rest of the text is its line from the opening quote on,
// as it stands, and the record ends with that line.
std::vector<QStringList> byTheRules(const QString& t, QChar sep) {
  std::vector<QStringList> records;
  const qsizetype n = t.size();
  qsizetype i = 0;
  while (i < n) {
    QStringList fields;
    bool recordDone = false;
    while (!recordDone) {
      QString value;
      if (i < n && t[i] == u'"') {
        qsizetype j = i + 1;
        bool closed = false;
        while (j < n) {
          if (t[j] == u'"') {
            if (j + 1 < n && t[j + 1] == u'"') {
              value += u'"';
              j += 2;
              continue;
            }
            closed = true;
            ++j;
            break;
          }
          value += t[j++];
        }
        if (!closed) {
          qsizetype k = i;
          while (k < n && !isLineEnd(t[k])) ++k;
          fields << t.mid(i, k - i);
          i = k;
          break;  // the record ends with this line
        }
        i = j;
      }
      while (i < n && t[i] != sep && !isLineEnd(t[i])) value += t[i++];
      fields << value;
      if (i < n && t[i] == sep) {
        ++i;
        continue;
      }
      recordDone = true;
    }
    if (i < n) i += (t[i] == u'\r' && i + 1 < n && t[i + 1] == u'\n') ? 2 : 1;
    records.push_back(fields);
  }
  return records;
}

// What a value reads back as once written: trimmed, with TAB, CR and LF inside made blanks.
QString writtenValue(const QString& v) {
  QString out = v.trimmed();
  for (QChar& c : out)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::startQt();
  fuzzsupport::quietQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Separator separator = (data[0] & 1) ? Separator::Comma : Separator::Tab;
  const QChar sep = separator == Separator::Comma ? u',' : u'\t';
  const bool headings = (data[0] & 2) != 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QString text = platform::decodeForeignText(bytes);

  // The reader against the rules.
  const std::vector<QStringList> records = datatools::parseRecords(text, separator);
  const std::vector<QStringList> expected = byTheRules(text, sep);
  fuzzsupport::check(records == expected, "parseRecords breaks its rules", show(records) + " // rules: " + show(expected));

  // The import's own reader against the records.
  std::vector<QStringList> rows;
  bool tooMany = false;
  for (size_t k = headings ? 1 : 0; k < records.size(); ++k) {
    if (datatools::isBlankRecord(records[k])) continue;
    if (records[k].size() > datatools::kExchangeColumnCount) {
      tooMany = true;
      break;
    }
    rows.push_back(records[k]);
  }
  const datatools::PreviewRead preview = datatools::readPreviewRows(text, separator, headings);
  fuzzsupport::check(preview.rows == rows && preview.tooManyColumns == tooMany, "the import reads other rows",
                     show(preview.rows) + " // records: " + show(rows));

  // Every record written again: one line of 26 fields with the written values, whatever
  // the values held, and the same again when read and written once more.
  for (const QStringList& record : records) {
    const QString line = datatools::recordLine(record);
    const std::vector<QStringList> back = datatools::parseRecords(line, Separator::Tab);
    QStringList want;
    for (int c = 0; c < datatools::kExchangeColumnCount; ++c) want << writtenValue(record.value(c));
    fuzzsupport::check(back.size() == 1 && back.front() == want, "a written line reads back otherwise",
                       line.toUtf8().left(1000) + " // " + show(back));
    fuzzsupport::check(datatools::recordLine(back.front()) == line, "writing what was read changes the line",
                       line.toUtf8().left(1000));
    for (const QString& value : record) {
      QByteArray fast;
      datatools::appendCleanField(fast, value.toUtf8());
      fuzzsupport::check(fast == datatools::cleanFieldValue(value).toUtf8(), "the byte-wise writer differs",
                         value.toUtf8().left(500) + " -> " + fast.left(500));
    }
  }
  // The byte-wise writer on bytes that need not be UTF-8, as a database may hold them.
  // Decoded keeping a leading byte-order mark: it is part of the value.
  auto decode = [](const QByteArray& b) -> QString {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(b);
  };
  QByteArray fast;
  datatools::appendCleanField(fast, bytes);
  const QString slow = datatools::cleanFieldValue(decode(bytes));
  fuzzsupport::check(decode(fast) == slow, "the byte-wise writer differs on bytes",
                     bytes.toPercentEncoding().left(600) + " -> " + fast.toPercentEncoding().left(600) +
                         " // by text: " + slow.toUtf8().toPercentEncoding().left(600));
  return 0;
}
