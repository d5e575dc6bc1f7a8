/*
 * Turns asset values into TAB-separated record lines, and a file's text back into rows for the
 * preview. One column table sets the order for both the heading line and the record lines.
 * Cleaning has two routes that must agree: a general one on QString, and a byte route that handles
 * common values without decoding and hands the rest back with -1. Reading goes through the packed
 * preview reader, whose rows are copied into plain string lists.
 */
#include "datatools/AssetTextFormat.h"

#include <QStringDecoder>

#include <cstring>

#include "datatools/PreviewRows.h"

namespace datatools {

// The order here is the file layout. The number of entries must equal kExchangeColumnCount,
// because recordLine counts to that constant while headingLine joins whatever this table holds.
const std::vector<ExchangeColumn>& exchangeColumns() {
  static const std::vector<ExchangeColumn> columns = {
      {"Asset Name", "tblAssets", "cAsset"},
      {"Description", "tblAssetDetails", "cDescription"},
      {"Serial #", "tblAssetDetails", "cSerial"},
      {"Model #", "tblAssetDetails", "cModel"},
      {"Purchased From", "tblAssetDetails", "cPurchasedFrom"},
      {"Date Purchased", "tblAssets", "dtPurchased"},
      {"Price $", "tblAssetDetails", "cPrice"},
      {"Est Replacement Cost $", "tblAssetDetails", "cReplacementCost"},
      {"Willed To", "tblAssetDetails", "cWilledTo"},
      {"Room/Area", "tblAssetDetails", "cRoom"},
      {"Custom 1", "tblAssetCustom", "cFld1"},
      {"Custom 2", "tblAssetCustom", "cFld2"},
      {"Custom 3", "tblAssetCustom", "cFld3"},
      {"Custom 4", "tblAssetCustom", "cFld4"},
      {"Custom 5", "tblAssetCustom", "cFld5"},
      {"Custom 6", "tblAssetCustom", "cFld6"},
      {"Custom 7", "tblAssetCustom", "cFld7"},
      {"Custom 8", "tblAssetCustom", "cFld8"},
      {"Custom 9", "tblAssetCustom", "cFld9"},
      {"Custom 10", "tblAssetCustom", "cFld10"},
      {"Custom 11", "tblAssetCustom", "cFld11"},
      {"Custom 12", "tblAssetCustom", "cFld12"},
      {"Custom 13", "tblAssetCustom", "cFld13"},
      {"Custom 14", "tblAssetCustom", "cFld14"},
      {"Custom 15", "tblAssetCustom", "cFld15"},
      {"Notes", "tblAssetDetails", "cNotes"},
  };
  return columns;
}

const QStringList& exchangeHeadings() {
  static const QStringList headings = [] {
    QStringList out;
    for (const ExchangeColumn& c : exchangeColumns()) out << QString::fromLatin1(c.heading);
    return out;
  }();
  return headings;
}

QString lineEnding() {
#ifdef Q_OS_WIN
  return QStringLiteral("\r\n");
#else
  return QStringLiteral("\n");
#endif
}

QString headingLine() { return exchangeHeadings().join(QLatin1Char('\t')); }

namespace {

bool isBreakOrTab(QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; }

// The same six ASCII characters that QString::trimmed strips, so both cleaning routes cut the ends
// alike.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Every Unicode white space beyond ASCII is encoded in UTF-8 with one of these lead bytes
// (U+0085 and U+00A0; U+1680; U+2000 to U+205F; U+3000).
bool mayLeadUnicodeSpace(unsigned char lead) { return lead == 0xC2 || lead == 0xE1 || lead == 0xE2 || lead == 0xE3; }

// The lead byte of the last UTF-8 character in [begin, end).
unsigned char lastLeadByte(const char* begin, const char* end) {
  // Needs a non-empty range. Steps back over at most three continuation bytes, the most a UTF-8
  // character has: E2 80 83 (U+2003) ends at E2.
  const char* p = end - 1;
  for (int k = 0; k < 3 && p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++k) --p;
  return static_cast<unsigned char>(*p);
}

}  // namespace

QString cleanFieldValue(const QString& value) {
  QString out = value.trimmed();
  for (QChar& c : out)
    if (isBreakOrTab(c)) c = u' ';
  // Tested after trimming, since blanks before a quote would hide it. `"5" pipe` becomes `"""5""
  // pipe"`, while `5" pipe` stays as it is.
  if (out.startsWith(u'"')) out = u'"' + out.replace(u'"', QStringLiteral("\"\"")) + u'"';
  return out;
}

qsizetype writeCleanField(char* dst, QByteArrayView utf8) {
  const char* begin = utf8.data();
  const char* end = begin + utf8.size();
  while (begin < end && isAsciiSpace(*begin)) ++begin;
  while (end > begin && isAsciiSpace(end[-1])) --end;
  // Zero means an empty result, distinct from -1; it also keeps the reads below inside the value.
  if (begin == end) return 0;
  if (*begin == '"') return -1;  // written quoted, so longer than it is
  // The lead byte alone decides, so some values go the slow way needlessly: "£5" starts with C2
  // but holds no white space.
  if (mayLeadUnicodeSpace(static_cast<unsigned char>(*begin)) || mayLeadUnicodeSpace(lastLeadByte(begin, end)))
    return -1;
  const qsizetype n = end - begin;
  std::memcpy(dst, begin, static_cast<size_t>(n));
  // Replacing byte by byte cannot damage a longer character, whose UTF-8 bytes are all 0x80 or
  // above.
  for (char* p = dst; p < dst + n; ++p)
    if (*p == '\t' || *p == '\r' || *p == '\n') *p = ' ';
  return n;
}

QByteArray cleanFieldBytes(QByteArrayView utf8) {
  // QString::fromUtf8 would drop a leading byte-order mark.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  const QString value = decoder.decode(utf8);
  return cleanFieldValue(value).toUtf8();
}

void appendCleanField(QByteArray& out, QByteArrayView utf8) {
  const qsizetype start = out.size();
  // Room for the fast route's longest result, cut back afterwards. This may reallocate out, so
  // utf8 must not point into it.
  out.resize(start + utf8.size());
  const qsizetype n = writeCleanField(out.data() + start, utf8);
  if (n >= 0) {
    out.resize(start + n);
    return;
  }
  // Back to the old length before appending, as the quoted form can outgrow the room reserved.
  out.resize(start);
  out += cleanFieldBytes(utf8);
}

QString recordLine(const QStringList& values) {
  QString line;
  // Counts columns rather than values, so even an empty list gives 25 TABs.
  for (int i = 0; i < kExchangeColumnCount; ++i) {
    if (i > 0) line += QLatin1Char('\t');
    line += cleanFieldValue(values.value(i));
  }
  return line;
}

bool isBlankRecord(const QStringList& fields) {
  for (const QString& f : fields)
    if (!f.trimmed().isEmpty()) return false;
  return true;
}

PreviewRead readPreviewRows(const QString& text, Separator separator, bool firstLineHeadings) {
  // The import's own reader; the rows are copied out of its packed form.
  PreviewRead out;
  const std::optional<PackedPreviewRead> packed = readPackedPreview(QString(text), separator, firstLineHeadings);
  // Without a packed result the caller gets no rows and tooManyColumns false.
  if (!packed) return out;
  out.tooManyColumns = packed->tooManyColumns;
  const PreviewRows& rows = *packed->rows;
  out.rows.reserve(static_cast<size_t>(rows.rowCount()));
  for (int r = 0; r < rows.rowCount(); ++r) {
    QStringList fields;
    // Rows keep their own field count; short ones are not padded to 26.
    for (int c = 0; c < rows.fieldCount(r); ++c) fields << rows.cellText(r, c);
    out.rows.push_back(std::move(fields));
  }
  return out;
}

}  // namespace datatools
