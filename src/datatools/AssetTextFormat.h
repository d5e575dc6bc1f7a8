#pragma once
// The plain-text layout in which assets leave and enter the program: 26 columns in a
// fixed order under a heading line, one asset a line. Writing uses TAB alone; reading
// takes TAB or comma, both with the quoting every spreadsheet writes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

namespace datatools {

inline constexpr int kExchangeColumnCount = 26;

// Where the value of each column lives, in column order.
struct ExchangeColumn {
  const char* heading;  // the fixed heading text
  const char* table;    // tblAssets, tblAssetDetails or tblAssetCustom
  const char* column;
};
const std::vector<ExchangeColumn>& exchangeColumns();

// The 26 fixed headings, "Asset Name" .. "Notes". Field captions never change them.
const QStringList& exchangeHeadings();

// The line ending the program writes: the platform's own (LF, or CR LF on Windows).
QString lineEnding();

// The heading line: the headings joined by TAB, without a line ending.
QString headingLine();

// A value as it is written: white space trimmed at both ends, and a TAB, CR or LF inside
// turned into a blank, so that a line always holds exactly 26 fields. A value that then
// begins with a double quote would read back as a quoted field, so it is written as one:
// in quotes, each quote inside doubled.
QString cleanFieldValue(const QString& value);
// The same on UTF-8 bytes, as UTF-8 bytes. A byte-order mark at the start is a character of
// the value like any other, kept as the fast path below keeps it.
QByteArray cleanFieldBytes(QByteArrayView utf8);
// The same appended to out.
void appendCleanField(QByteArray& out, QByteArrayView utf8);
// The export's fast path: the cleaned value written at dst, which has room for
// utf8.size() bytes; returns the bytes written. A value that may begin or end in white
// space beyond ASCII, or that is written quoted, is left to cleanFieldValue: then nothing is
// written and it returns -1.
qsizetype writeCleanField(char* dst, QByteArrayView utf8);

// One record line without its line ending: up to 26 values cleaned and joined by TAB;
// missing values are empty, values past the 26th are ignored.
QString recordLine(const QStringList& values);

enum class Separator { Comma, Tab };

// The records of a file's text, each a list of its fields. Records end at CR LF, LF or a
// lone CR; a final line ending starts no further record and an empty text has none.
// Both separators read as spreadsheets write them: a field that starts with a double
// quote ends at the first quote that is not doubled; the quotes around it go, a doubled
// quote inside is one quote, separators and line breaks inside belong to the value,
// and text after the closing quote up to the next separator is kept. A quote inside an
// unquoted field stays. A quoted field that the text ends before closing is read as it
// stands from its opening quote to its line's end, and the next line starts a record.
// Linear in the text's size.
std::vector<QStringList> parseRecords(const QString& text, Separator separator);

// True when the record holds nothing but blanks: an empty line, or only separators.
bool isBlankRecord(const QStringList& fields);

// The file's rows for the preview, as the import reads them.
struct PreviewRead {
  std::vector<QStringList> rows;  // each at most 26 fields
  // A record had more fields than there are columns: reading stopped there and rows
  // holds only the records before it.
  bool tooManyColumns = false;
};

// Drops the first record when firstLineHeadings, skips blank records, and stops at the
// first record of more than 26 fields.
PreviewRead readPreviewRows(const QString& text, Separator separator, bool firstLineHeadings);

}  // namespace datatools
