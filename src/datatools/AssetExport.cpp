#include "datatools/AssetExport.h"

#include <QSaveFile>
#include <memory>

#include "datatools/AssetTextFormat.h"
#include "platform/Paths.h"

namespace datatools {

QString exportFileName(const QDate& date) {
  const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
  return QStringLiteral("Stowbook_") + twoDigits(date.month()) + twoDigits(date.day()) +
         QString::number(date.year()) + QStringLiteral("_export.txt");
}

assets::SqlTail exportQuery(const assets::AssetFilter& filter) {
  QStringList columns;
  for (const ExchangeColumn& c : exchangeColumns())
    columns << QLatin1String(c.table) + QLatin1Char('.') + QLatin1String(c.column);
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
}

ExportResult exportAssets(platform::Database& db, const assets::AssetFilter& filter, const QString& path) {
  ExportResult result;
  const assets::SqlTail query = exportQuery(filter);
  const QByteArray ending = lineEnding().toUtf8();

  // The file is opened at the first row, so an export of nothing leaves nothing behind.
  std::unique_ptr<QSaveFile> file;
  QByteArray buffer;
  bool writeFailed = false;
  const auto flush = [&] {
    if (writeFailed || buffer.isEmpty()) return;
    if (file->write(buffer) != buffer.size()) {
      writeFailed = true;
      result.error = file->errorString();
    }
    buffer.resize(0);  // keeps the allocation for the next lines
  };

  const bool ok = db.forEachRow(query.sql, query.params, [&](const platform::RowView& row) {
    if (writeFailed) return;
    if (!file) {
      file = std::make_unique<QSaveFile>(path);
      if (!file->open(QIODevice::WriteOnly)) {
        writeFailed = true;
        result.error = file->errorString();
        return;
      }
      buffer.reserve(kFlushBytes + 4096);
      buffer += headingLine().toUtf8();
      buffer += ending;
    }
    for (int c = 0; c < kExchangeColumnCount; ++c) {
      if (c > 0) buffer += '\t';
      appendCleanField(buffer, row.text(c));
    }
    buffer += ending;
    ++result.rows;
    if (buffer.size() >= kFlushBytes) flush();
  });

  if (!ok) {
    if (file) file->cancelWriting();
    result.status = ExportResult::Status::QueryFailed;
    result.error = db.errorMessage();
    result.rows = 0;
    return result;
  }
  if (!file) {
    result.status = ExportResult::Status::NoAssets;
    return result;
  }
  flush();
  if (writeFailed) {
    file->cancelWriting();
  } else if (!file->commit()) {
    writeFailed = true;
    result.error = file->errorString();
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
