#include "reporting/ReportData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/TextFiles.h"
#include "reporting/ReportFile.h"

namespace reporting {

std::optional<AssetDetails> queryAssetDetails(platform::Database& db, qint64 assetId) {
  auto rs = db.select(QStringLiteral(
                          "SELECT tblAssets.iAssetID, tblAssets.cAsset, tblAssets.dtPurchased, "
                          "tblAssetDetails.cReplacementCost, tblAssetDetails.cPrice, tblAssetDetails.cDescription, "
                          "tblAssetDetails.cSerial, tblAssetDetails.cNotes, tblAssetDetails.cModel, "
                          "tblAssetDetails.cPurchasedFrom, tblAssetDetails.cWilledTo, tblAssetDetails.cRoom "
                          "FROM tblAssets INNER JOIN tblAssetDetails ON tblAssets.iAssetID=tblAssetDetails.iAssetID "
                          "WHERE tblAssets.iAssetID=?1"),
                      {assetId});
  if (!rs || rs->eof()) return std::nullopt;
  AssetDetails a;
  a.id = rs->int64(QStringLiteral("iAssetID"));
  a.name = rs->text(QStringLiteral("cAsset"));
  a.description = rs->text(QStringLiteral("cDescription"));
  a.notes = rs->text(QStringLiteral("cNotes"));
  a.datePurchased = rs->text(QStringLiteral("dtPurchased"));
  a.purchasedFrom = rs->text(QStringLiteral("cPurchasedFrom"));
  a.price = rs->text(QStringLiteral("cPrice"));
  a.replacementCost = rs->text(QStringLiteral("cReplacementCost"));
  a.model = rs->text(QStringLiteral("cModel"));
  a.serial = rs->text(QStringLiteral("cSerial"));
  a.willedTo = rs->text(QStringLiteral("cWilledTo"));
  a.room = rs->text(QStringLiteral("cRoom"));
  return a;
}

std::optional<std::vector<SummaryRow>> querySummaryRows(platform::Database& db, const assets::AssetFilter& filter) {
  const assets::SqlTail tail = assets::buildAssetFilterClause(filter);
  std::vector<SummaryRow> rows;
  // Columns: cAsset 0, dtPurchased 1 and cFile 3 (not shown), cDescription 2, iAssetID 4.
  const bool ok = db.forEachRow(
      QStringLiteral("SELECT tblAssets.cAsset,tblAssets.dtPurchased,tblAssetDetails.cDescription,tblAssets.cFile,"
                     "tblAssets.iAssetID FROM tblAssets INNER JOIN tblAssetDetails "
                     "ON tblAssets.iAssetID=tblAssetDetails.iAssetID ") +
          tail.sql,
      tail.params, [&](const platform::RowView& row) {
        SummaryRow r;
        const QByteArrayView name = row.text(0), description = row.text(2);
        r.name = QString::fromUtf8(name.data(), name.size());
        r.description = QString::fromUtf8(description.data(), description.size());
        r.id = row.int64(4);
        rows.push_back(std::move(r));
      });
  if (!ok) return std::nullopt;
  return rows;
}

bool isPictureFile(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  platform::raisePictureSizeLimit();
  QImageReader reader(path);
  if (!reader.canRead()) return false;
  const QSize size = reader.size();
  return size.isValid() && !size.isEmpty();
}

QString storedPhotoFileName(qint64 assetId, int slot, const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return QString();
  QByteArray format = reader.format().toLower();
  if (format == "jpeg") format = "jpg";
  if (format.isEmpty()) return QString();
  return QStringLiteral("photo-%1-%2.%3").arg(assetId).arg(slot).arg(QString::fromLatin1(format));
}

ReportPhotos::ReportPhotos(QString dataFolder, bool inDatabase, platform::Database* db)
    : dataFolder_(std::move(dataFolder)), basePath_(reportBasePath(dataFolder_)), inDatabase_(inDatabase), db_(db) {}

QString ReportPhotos::address(qint64 assetId, int slot) {
  if (dataFolder_.isEmpty() || assetId <= 0) return QString();
  return inDatabase_ ? fromRows(assetId, slot) : fromFiles(assetId, slot);
}

QString ReportPhotos::fromFiles(qint64 assetId, int slot) const {
  if (!isPictureFile(photostore::photoFilePath(dataFolder_, assetId, slot))) return QString();
  return pictureAddress(basePath_, QStringLiteral("photos"), photostore::photoFileName(assetId, slot));
}

namespace {
// The page shows what the form shows: of several rows of one slot, the last one.
const QString kSlotRowQuery = QStringLiteral(
    "SELECT cImage FROM tblAssetImages WHERE iAssetID=?1 AND iPos=?2 ORDER BY rowid DESC LIMIT 1");

bool sameFileContent(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.size() != bytes.size() || !f.open(QIODevice::ReadOnly)) return false;
  return f.readAll() == bytes;
}
}  // namespace

QString ReportPhotos::fromRows(qint64 assetId, int slot) {
  if (db_ == nullptr) return QString();
  auto rs = db_->select(kSlotRowQuery, {assetId, slot});
  if (!rs || rs->eof()) return QString();
  const QByteArray bytes = rs->blob(QStringLiteral("cImage"));
  rs.reset();
  const QString name = storedPhotoFileName(assetId, slot, bytes);
  if (name.isEmpty()) return QString();
  const QString folder = reportsFolder(dataFolder_);
  if (!reportsReady_) reportsReady_ = QFileInfo(folder).isDir() || QDir().mkpath(folder);
  if (!reportsReady_) return QString();
  const QString path = platform::child(folder, name);
  if (!sameFileContent(path, bytes) && !platform::writeBytes(path, bytes)) return QString();
  return pictureAddress(basePath_, kReportsFolderName, name);
}

}  // namespace reporting
