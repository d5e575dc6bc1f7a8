/*
 * Streams the assets chosen by a filter from one joined query into a tab-separated text file. Rows
 * collect in a memory buffer that is flushed in large pieces to a whole-file writer, which is
 * committed only after the query and the writes have succeeded. Errors inside the row callback are
 * kept in a flag and sorted out once the query has ended.
 */
#include "datatools/AssetExport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "datatools/AssetTextFormat.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

namespace datatools {

QString exportFileName(const QDate& date) {
  // Padding keeps the name's length fixed for four-digit years: 2 March 2024 gives "03022024".
  const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
  return QStringLiteral("Stowbook_") + twoDigits(date.month()) + twoDigits(date.day()) +
         QString::number(date.year()) + QStringLiteral("_export.txt");
}

assets::SqlTail exportQuery(const assets::AssetFilter& filter) {
  QStringList columns;
  for (const ExchangeColumn& c : exchangeColumns())
    columns << QLatin1String(c.table) + QLatin1Char('.') + QLatin1String(c.column);
  // The filter's clause goes after the joins. The text put before it has no parameters, so the
  // tail's own still match their placeholders. The inner join leaves out an asset that has no
  // details row.
  assets::SqlTail tail = assets::buildAssetFilterClause(filter);
  tail.sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
             QStringLiteral(
                 " FROM tblAssets "
                 "INNER JOIN tblAssetDetails ON tblAssets.iAssetID=tblAssetDetails.iAssetID "
                 "LEFT JOIN tblAssetCustom ON tblAssets.iAssetID=tblAssetCustom.iAssetID ") +
             tail.sql;
  return tail;
}

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;

// The lines waiting to be written, filled through raw pointers: the export writes
// millions of short fields, and a checked append per field would cost more than the query.
class LineBuffer {
 public:
  // The extra 64 KB lets the row that crosses the flush threshold usually fit without growing the
  // buffer.
  LineBuffer() { data_.resize(kFlushBytes + 64 * 1024); }
  // A place for n more bytes.
  char* room(qsizetype n) {
    // Growing can move the data, so a pointer from room() is good only until the next call. At
    // least doubling keeps repeated growth cheap.
    if (used_ + n > data_.size()) data_.resize(std::max(data_.size() * 2, used_ + n));
    return data_.data() + used_;
  }
  void advance(qsizetype n) { used_ += n; }
  void append(QByteArrayView bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), static_cast<size_t>(bytes.size()));
    advance(bytes.size());
  }
  void append(char c) {
    *room(1) = c;
    advance(1);
  }
  void appendField(QByteArrayView value) {
    // A negative result means the value could not be written in place. Since used_ has not moved,
    // the cleaned copy appended below overwrites whatever was left there.
    const qsizetype n = writeCleanField(room(value.size()), value);
    if (n >= 0) {
      advance(n);
      return;
    }
    append(cleanFieldBytes(value));
  }
  qsizetype size() const { return used_; }
  QByteArrayView bytes() const { return QByteArrayView(data_.constData(), used_); }
  void clear() { used_ = 0; }

 private:
  QByteArray data_;
  qsizetype used_ = 0;
};

}  // namespace

ExportResult exportAssets(platform::Database& db, const assets::AssetFilter& filter, const QString& path) {
  ExportResult result;
  const assets::SqlTail query = exportQuery(filter);
  const QByteArray ending = lineEnding().toUtf8();

  // The file is opened at the first row, so an export of nothing leaves nothing behind.
  std::unique_ptr<platform::WholeFileWriter> file;
  LineBuffer buffer;
  bool writeFailed = false;
  const auto flush = [&] {
    // A non-empty buffer implies an open file, because the row callback opens it before appending;
    // that makes the dereference below valid.
    if (writeFailed || buffer.size() == 0) return;
    if (!file->write(buffer.bytes())) {
      writeFailed = true;
      result.error = file->error();
    }
    buffer.clear();
  };

  const bool ok = db.forEachRow(query.sql, query.params, [&](const platform::RowView& row) {
    // The callback returns nothing to stop the query with, so rows after a failure are passed over
    // here.
    if (writeFailed) return;
    if (!file) {
      file = std::make_unique<platform::WholeFileWriter>(path);
      if (!file->open()) {
        writeFailed = true;
        result.error = file->error();
        return;
      }
      buffer.append(headingLine().toUtf8());
      buffer.append(ending);
    }
    // Cells are taken by position, which relies on exportQuery selecting the columns in
    // exchangeColumns() order.
    for (int c = 0; c < kExchangeColumnCount; ++c) {
      if (c > 0) buffer.append('\t');
      buffer.appendField(row.text(c));
    }
    buffer.append(ending);
    ++result.rows;
    if (buffer.size() >= kFlushBytes) flush();
  });

  // Checked first, since a query can fail after some rows have reached the file; those are
  // discarded and the count reset.
  if (!ok) {
    if (file) file->discard();
    result.status = ExportResult::Status::QueryFailed;
    result.error = db.errorMessage();
    result.rows = 0;
    return result;
  }
  // No file means no row arrived. A failed open does not end up here, as the writer object exists
  // by then.
  if (!file) {
    result.status = ExportResult::Status::NoAssets;
    return result;
  }
  // Writes the remainder below the flush threshold, which for a small export is the whole file.
  flush();
  if (writeFailed) {
    file->discard();
  } else if (!file->commit()) {
    writeFailed = true;
    result.error = file->error();
  }
  if (writeFailed) {
    result.status = ExportResult::Status::WriteFailed;
    result.rows = 0;
    return result;
  }
  result.status = ExportResult::Status::Written;
  return result;
}

QString exportMessage(const ExportResult& result, const QString& path) {
  switch (result.status) {
    case ExportResult::Status::Written:
      return QStringLiteral("Your export file has been saved to: ") + platform::nativePath(path);
    case ExportResult::Status::NoAssets:
      return QStringLiteral("There are no assets to report!");
    case ExportResult::Status::QueryFailed:
      return QStringLiteral("DB Error: ") + result.error;
    case ExportResult::Status::WriteFailed:
      return QStringLiteral("Sorry, your export file could not be saved to: ") + platform::nativePath(path) +
             QStringLiteral(" (") + result.error + QLatin1Char(')');
  }
  return {};
}

}  // namespace datatools
