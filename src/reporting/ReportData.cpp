/*
 * Reads asset rows for the HTML reports and turns stored photos into addresses the pages can show.
 * For photos kept in the database, cell() checks a picture's header, names a scaled copy after its
 * content and queues a job when that copy is missing. writeCopies() then removes stale copies and
 * writes the queued ones, so it belongs after the cell() calls of a report. The sets wanted_ and
 * asked_ carry what the cells named over to the pruning. For photos kept as files, cell() points
 * straight at the file and writeCopies() only hands back messages.
 */
#include "reporting/ReportData.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QThread>

#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/pictures/Pictures.h"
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
  // The clause text and its bound values come from one call and must stay together, since the
  // placeholders in tail.sql are filled from tail.params.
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
        // Columns are read by position, so a change to the SELECT list must be matched here.
        // fromUtf8 copies the bytes into strings the row owns.
        const QByteArrayView name = row.text(0), description = row.text(2);
        r.name = QString::fromUtf8(name.data(), name.size());
        r.description = QString::fromUtf8(description.data(), description.size());
        r.id = row.int64(4);
        rows.push_back(std::move(r));
      });
  if (!ok) return std::nullopt;
  return rows;
}

// basePath_ is computed from the member dataFolder_, not from the parameter, which has been moved
// from by then. This relies on dataFolder_ being declared before basePath_ in the class.
ReportPhotos::ReportPhotos(QString dataFolder, bool inDatabase, platform::Database* db)
    : dataFolder_(std::move(dataFolder)), basePath_(reportBasePath(dataFolder_)), inDatabase_(inDatabase), db_(db) {}

ReportPhotos::Cell ReportPhotos::cell(qint64 assetId, int slot, int drawnWidth, const QString& label) {
  if (dataFolder_.isEmpty() || assetId <= 0) return {};
  return inDatabase_ ? fromRows(assetId, slot, drawnWidth, label) : fromFiles(assetId, slot, label);
}

// A missing file gives an empty cell without a message; a file whose header is refused gives an
// empty cell and a message. The height stays 0 because the file is already in place when the page
// loads.
ReportPhotos::Cell ReportPhotos::fromFiles(qint64 assetId, int slot, const QString& label) {
  const QString path = photostore::photoFilePath(dataFolder_, assetId, slot);
  if (!QFileInfo(path).isFile()) return {};
  const platform::LoadedPicture header = platform::readPictureHeaderFile(path);
  if (header.status != platform::PictureStatus::Ok) {
    notShown_ << photoNotShownMessage(label, platform::refusalReason(header));
    return {};
  }
  return {pictureAddress(basePath_, QStringLiteral("photos"), photostore::photoFileName(assetId, slot)), 0};
}

namespace {

const QString kImages = QStringLiteral("tblAssetImages");
const QString kImageColumn = QStringLiteral("cImage");
// Enough of a photo for its header (a camera's metadata comes before the picture's size).
constexpr qint64 kHeadBytes = 64 * 1024;
// What the signature of a copy reads of its photo besides the row and length.
constexpr qint64 kSignedBytes = 4096;
// "photo-12-3-150-ab.jpg" gives asset 12, slot 3 and the size part "-150-"; "photo-12-3.jpg"
// matches with an empty third group, which pruneCopies takes as a name without a width.
const QRegularExpression kCopyName(QStringLiteral("^photo-(\\d+)-(\\d+)(-\\d+-)?.*$"));

// The closing dash is part of the prefix: pruneCopies cuts a file name right after its size part
// and looks the result up in asked_, so both must have exactly this form.
QString copyPrefix(qint64 assetId, int slot, int drawnWidth) {
  return QStringLiteral("photo-%1-%2-%3-").arg(assetId).arg(slot).arg(drawnWidth);
}

}  // namespace

void ReportPhotos::loadRows() {
  rowsLoaded_ = true;
  if (db_ == nullptr) return;
  // Of several rows of one slot the page shows the last one, as the form does. The length
  // is read from the row's header, not from the picture.
  db_->forEachRow(QStringLiteral("SELECT rowid, iAssetID, iPos, length(cImage) FROM tblAssetImages "
                                 "WHERE cImage IS NOT NULL ORDER BY rowid"),
                  {}, [&](const platform::RowView& row) {
                    // insert() replaces the value of a key already present, so with rows in
                    // ascending rowid order the highest rowid of a slot remains.
                    rows_.insert({row.int64(1), static_cast<int>(row.int64(2))}, Row{row.int64(0), row.int64(3)});
                  });
}

// Finds the slot's row, checks the picture from its first bytes, derives the copy's name and
// queues the copy if it is not on disk. The address is returned before the copy exists;
// writeCopies() has it written.
ReportPhotos::Cell ReportPhotos::fromRows(qint64 assetId, int slot, int drawnWidth, const QString& label) {
  if (db_ == nullptr) return {};
  if (!rowsLoaded_) loadRows();
  const auto found = rows_.constFind({assetId, slot});
  if (found == rows_.constEnd()) return {};
  const Row row = *found;
  // Recorded before the header is checked, so when a photo is now refused, its older copies of
  // this width still count as replaced and are pruned.
  asked_.insert(copyPrefix(assetId, slot, drawnWidth));
  // The header is read in growing steps: most pictures give their size in the first bytes,
  // a camera's metadata may push it further.
  QByteArray head;
  platform::LoadedPicture header;
  // Tries 4096 bytes, then 65536, then the whole picture, and stops as soon as the header is
  // understood, is refused for a reason other than being unreadable, or all bytes are in. A large
  // photo that gives its size early costs one small read.
  for (qint64 bytes : {kSignedBytes, kHeadBytes, row.length}) {
    if (!db_->readBlob(kImages, kImageColumn, row.rowId, bytes, head)) return {};
    header = platform::readPictureHeader(head, row.length);
    if (header.status != platform::PictureStatus::Unreadable || head.size() >= row.length) break;
  }
  // A picture its header refuses gets no copy: its cell stays empty, and a message says why.
  if (header.status != platform::PictureStatus::Ok) {
    notShown_ << photoNotShownMessage(label, platform::refusalReason(header));
    return {};
  }
  const QSize size = header.size;

  // The signature covers the row, the length and at most the first 4096 bytes, even when more was
  // read above, so the name does not depend on how many steps the header took. A replaced photo of
  // another length gets another name, and its old copy can be told apart.
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(QByteArray::number(row.rowId) + ':' + QByteArray::number(row.length) + ':');
  hash.addData(QByteArrayView(head).first(std::min<qsizetype>(head.size(), kSignedBytes)));
  const QString name = copyPrefix(assetId, slot, drawnWidth) +
                       QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".jpg");
  const QString folder = reportsFolder(dataFolder_);
  if (!reportsReady_) reportsReady_ = QFileInfo(folder).isDir() || QDir().mkpath(folder);
  if (!reportsReady_) return {};
  const QString path = platform::child(folder, name);
  wanted_.insert(name);
  // A file of this name was made from the same row, length and leading bytes at the same drawn
  // width, so it is reused and no job is queued.
  if (!QFileInfo(path).isFile()) jobs_.push_back({row.rowId, path, copySizeFor(size, drawnWidth), label});
  // A 4000 x 3000 photo drawn 150 wide gives 150 * 3000 / 4000 = 112.5, rounded to 113. A very
  // flat picture, such as 10000 x 10, would round to 0 and is held at 1.
  const int height = qMax(1, qRound(double(drawnWidth) * size.height() / size.width()));
  return {pictureAddress(basePath_, kReportsFolderName, name), height};
}

// Uses the rows as well as the cells' requests, so it loads the rows itself when no cell has done
// so.
void ReportPhotos::pruneCopies() {
  const QString folder = reportsFolder(dataFolder_);
  if (!QFileInfo(folder).isDir()) return;
  if (!rowsLoaded_) loadRows();
  const QStringList names = QDir(folder).entryList({QStringLiteral("photo-*")}, QDir::Files | QDir::NoSymLinks);
  for (const QString& name : names) {
    const QRegularExpressionMatch m = kCopyName.match(name);
    if (!m.hasMatch()) continue;
    const QPair<qint64, int> key{m.captured(1).toLongLong(), m.captured(2).toInt()};
    // Copies of photos that are gone, and copies this report replaces because their photo
    // changed; removeCopy takes only those these writes marked (an earlier version's whole
    // copies carry no mark and stay).
    const bool sized = !m.captured(3).isEmpty();
    bool stale = !sized || !rows_.contains(key);
    if (!stale && !wanted_.contains(name)) {
      // For "photo-12-3-150-ab.jpg" the prefix is "photo-12-3-150-". The copy is stale only if
      // this report asked for that photo at that width and named another file; copies of widths it
      // did not ask for stay for other reports.
      const QString prefix = name.left(m.capturedEnd(3));
      stale = asked_.contains(prefix);
    }
    if (stale) removeCopy(folder, name);
  }
}

QStringList ReportPhotos::writeCopies(int firstNow) {
  // Taking the messages out leaves the list empty, so a second call does not report the same
  // photos again.
  const QStringList notShown = std::exchange(notShown_, {});
  if (!inDatabase_ || db_ == nullptr || dataFolder_.isEmpty()) return notShown;
  // Copying left over from an earlier report is cancelled before pruning, so that it does not work
  // on the folder while stale copies are removed and new jobs are set up.
  cancelPhotoCopies();
  pruneCopies();
  std::vector<PhotoCopyJob> now, later;
  // Jobs keep the order in which the cells asked for them: with 25 jobs and firstNow 9, the first
  // 9 are written before returning and 16 go behind the page.
  for (size_t i = 0; i < jobs_.size(); ++i)
    (static_cast<int>(i) < firstNow ? now : later).push_back(std::move(jobs_[i]));
  jobs_.clear();
  // The last argument stays between 1 and 4, so a machine with 16 ideal threads still gives 4.
  const QStringList messages = writePhotoCopies(db_->filePath(), now, qBound(1, QThread::idealThreadCount(), 4));
  writePhotoCopiesLater(db_->filePath(), std::move(later));
  return notShown + messages;
}

}  // namespace reporting
