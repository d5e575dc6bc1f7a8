#include "datatools/PreviewRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace datatools {

struct PreviewRows::Block {
  QString text;                     // the values of each row's fields, end to end, rows in order
  std::vector<qsizetype> rowStart;  // where each row's first value starts in text
  std::vector<qsizetype> rowField;  // each row's first entry in fieldEnd, and one past the last row's
  std::vector<quint32> fieldEnd;    // where each value ends, from its row's start
};

const PreviewRows::Block* PreviewRows::find(int row, int& inBlock) const {
  if (row < 0 || row >= rows_) return nullptr;
  const size_t b = blocks_.size() == 1
                       ? 0
                       : static_cast<size_t>(std::upper_bound(firstRow_.begin(), firstRow_.end(), row) -
                                             firstRow_.begin() - 1);
  inBlock = row - firstRow_[b];
  return blocks_[b].get();
}

QStringView PreviewRows::cell(int row, int column) const {
  int r = 0;
  const Block* b = find(row, r);
  if (b == nullptr) return u"";
  const auto first = b->rowField[static_cast<size_t>(r)];
  const auto count = b->rowField[static_cast<size_t>(r) + 1] - first;
  if (column < 0 || column >= count) return u"";
  const auto k = static_cast<size_t>(first + column);
  const qsizetype start = column == 0 ? 0 : b->fieldEnd[k - 1];
  return QStringView(b->text.constData() + b->rowStart[static_cast<size_t>(r)] + start, b->fieldEnd[k] - start);
}

int PreviewRows::fieldCount(int row) const {
  int r = 0;
  const Block* b = find(row, r);
  if (b == nullptr) return 0;
  return static_cast<int>(b->rowField[static_cast<size_t>(r) + 1] - b->rowField[static_cast<size_t>(r)]);
}

std::shared_ptr<const PreviewRows> PreviewRows::followedBy(const PreviewRows& more) const {
  auto out = std::make_shared<PreviewRows>(*this);
  for (size_t k = 0; k < more.blocks_.size(); ++k) {
    out->blocks_.push_back(more.blocks_[k]);
    out->firstRow_.push_back(rows_ + more.firstRow_[k]);
  }
  out->rows_ += more.rows_;
  return out;
}

namespace {

char16_t separatorChar(Separator separator) { return separator == Separator::Comma ? u',' : u'\t'; }

// Reads the records of a text, tab- or comma-separated, as spreadsheets read them (and write
// them, with either separator): a field that starts with a double quote is quoted; it ends at
// the first quote that is not doubled, a doubled quote inside is one quote, and separators
// and line breaks inside belong to the value; whatever follows the closing quote up to the
// next separator or line end is kept too. A quote anywhere else is an ordinary character. A
// quoted field still open at the end of the text is read as it stands up to its own line's
// end, and reading goes on with the next line, so a stray quote cannot swallow the rest of
// the file.
//
// Each value is written over the text it was read from: a value is never longer than what
// it is read from, so writing stays at or behind reading, and a skipped record's values are
// written over by the next.
struct PackedPreviewReader {
  QChar* s;
  qsizetype n;
  char16_t sep;
  qsizetype i = 0;  // reading
  qsizetype w = 0;  // writing
  // The record being read.
  qsizetype recordStart = 0;
  int fields = 0;
  bool blank = true;
  bool tooLong = false;
  quint32 ends[kExchangeColumnCount] = {};
  std::vector<qsizetype>* allEnds = nullptr;  // every field's end, where all fields are wanted

  static bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

  void moveToOutput(qsizetype from, qsizetype to) {
    if (from != w && to > from) std::memmove(s + w, s + from, static_cast<size_t>(to - from) * sizeof(QChar));
    w += to - from;
  }
  // The value written since valueStart is complete.
  void endField(qsizetype valueStart) {
    if (blank && !QStringView(s + valueStart, w - valueStart).trimmed().isEmpty()) blank = false;
    if (fields < kExchangeColumnCount) {
      const qsizetype end = w - recordStart;
      if (end > static_cast<qsizetype>(std::numeric_limits<quint32>::max())) tooLong = true;
      ends[fields] = static_cast<quint32>(end);
    }
    if (allEnds != nullptr) allEnds->push_back(w);
    ++fields;
  }
  void field(qsizetype from, qsizetype to) {
    const qsizetype valueStart = w;
    moveToOutput(from, to);
    endField(valueStart);
  }
  void skipLineEnd() {
    if (i >= n) return;
    if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
    ++i;
  }

  qsizetype fieldEnd(qsizetype j) const {
    while (j < n && s[j] != sep && !isLineEnd(s[j])) ++j;
    return j;
  }
  qsizetype lineEnd(qsizetype j) const {
    while (j < n && !isLineEnd(s[j])) ++j;
    return j;
  }
  // The closing quote of the quoted field opening at j, -1 when the text ends first.
  //
  // Linear over a whole file: a scan that closes moves reading past its closing quote, and
  // at most one scan can run to the end. Such a scan passed every character but the second
  // quote of each doubled pair; a later field's opening quote follows a separator or line end,
  // so it began an even run of quotes for that scan, which leaves the later scan an odd
  // run and a closing quote inside it.
  qsizetype closingQuote(qsizetype j) const {
    for (++j; j < n;) {
      if (s[j] != u'"') ++j;
      else if (j + 1 < n && s[j + 1] == u'"') j += 2;
      else return j;
    }
    return -1;
  }

  void readRecord() {
    recordStart = w;
    fields = 0;
    blank = true;
    for (;;) {
      if (i < n && s[i] == u'"') {
        const qsizetype close = closingQuote(i);
        if (close < 0) {
          // Never closed: the rest of the line as it stands, and the record ends there.
          const qsizetype end = lineEnd(i);
          field(i, end);
          i = end;
          skipLineEnd();
          return;
        }
        const qsizetype valueStart = w;
        for (qsizetype j = i + 1; j < close;) {
          const QChar c = s[j];
          s[w++] = c;
          j += c == u'"' ? 2 : 1;  // inside, every quote is doubled
        }
        i = close + 1;
        const qsizetype end = fieldEnd(i);
        moveToOutput(i, end);
        i = end;
        endField(valueStart);
      } else {
        const qsizetype end = fieldEnd(i);
        field(i, end);
        i = end;
      }
      if (i < n && s[i] == sep) {
        ++i;
        continue;
      }
      skipLineEnd();
      return;
    }
  }
};

}  // namespace

std::vector<QStringList> parseRecords(const QString& text, Separator separator) {
  QString work = text;  // written over while it is read
  PackedPreviewReader r{work.data(), work.size(), separatorChar(separator)};
  std::vector<qsizetype> ends;
  r.allEnds = &ends;
  std::vector<QStringList> records;
  while (r.i < r.n) {
    ends.clear();
    r.readRecord();
    QStringList fields;
    qsizetype from = r.recordStart;
    for (const qsizetype end : ends) {
      fields << QString(r.s + from, end - from);
      from = end;
    }
    records.push_back(std::move(fields));
  }
  return records;
}

std::optional<PackedPreviewRead> readPackedPreview(QString&& text, Separator separator, bool firstLineHeadings) {
  auto block = std::make_shared<PreviewRows::Block>();
  PackedPreviewReader r{text.data(), text.size(), separatorChar(separator)};
  // Room for every field at once, so the largest list is never copied while it grows: each
  // field but a record's last ends at a separator, and each record at a line end or the
  // text's end. Quoted separators only make the bound generous.
  size_t bound = 1;
  for (qsizetype k = 0; k < r.n; ++k) {
    const char16_t c = r.s[k].unicode();
    bound += static_cast<size_t>((c == r.sep) | (c == u'\n') | (c == u'\r'));
  }
  block->fieldEnd.reserve(bound);
  block->rowField.push_back(0);
  PackedPreviewRead out;
  bool first = true;
  while (r.i < r.n) {
    r.readRecord();
    if (r.tooLong) return std::nullopt;
    const bool heading = first && firstLineHeadings;
    first = false;
    if (heading || r.blank) {
      r.w = r.recordStart;
      continue;
    }
    if (r.fields > kExchangeColumnCount) {
      out.tooManyColumns = true;
      r.w = r.recordStart;
      break;
    }
    block->rowStart.push_back(r.recordStart);
    block->fieldEnd.insert(block->fieldEnd.end(), r.ends, r.ends + r.fields);
    block->rowField.push_back(static_cast<qsizetype>(block->fieldEnd.size()));
  }
  text.truncate(r.w);
  text.squeeze();
  block->text = std::move(text);
  if (block->fieldEnd.capacity() / 2 > block->fieldEnd.size()) block->fieldEnd.shrink_to_fit();
  block->rowStart.shrink_to_fit();
  block->rowField.shrink_to_fit();

  auto rows = std::make_shared<PreviewRows>();
  rows->rows_ = static_cast<int>(block->rowStart.size());
  if (rows->rows_ > 0) {
    rows->blocks_.push_back(std::move(block));
    rows->firstRow_.push_back(0);
  }
  out.rows = std::move(rows);
  return out;
}

}  // namespace datatools
