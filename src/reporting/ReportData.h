#pragma once
// What the HTML reports read: the asset rows, and the photos in either storage mode.
#include <QString>
#include <optional>
#include <vector>

#include "assets/AssetFilter.h"
#include "reporting/ReportPages.h"

namespace platform { class Database; }

namespace reporting {

// The asset's row (tblAssets joined with tblAssetDetails) for the details page; nullopt
// when the query fails or finds no such row.
std::optional<AssetDetails> queryAssetDetails(platform::Database& db, qint64 assetId);

// The assets the filter selects, in the asset list's order (photo addresses left empty);
// nullopt when the query fails.
std::optional<std::vector<SummaryRow>> querySummaryRows(platform::Database& db, const assets::AssetFilter& filter);

// Whether the file opens as a picture; only its header is read.
bool isPictureFile(const QString& path);

// Where the pages' photos come from. With photos as files, a slot's photo is its file in
// the "photos" folder. With photos in the database, the slot's row is copied unchanged
// into the "reports" folder ("photo-<id>-<slot>" with the picture's own extension),
// written only when it changed, so both modes give the same page.
class ReportPhotos {
 public:
  ReportPhotos(QString dataFolder, bool inDatabase, platform::Database* db);
  // The slot's photo as a page address; empty when the slot has none that opens as a picture.
  QString address(qint64 assetId, int slot);

 private:
  QString fromFiles(qint64 assetId, int slot) const;
  QString fromRows(qint64 assetId, int slot);
  QString dataFolder_;
  QString basePath_;
  bool inDatabase_;
  platform::Database* db_;
  bool reportsReady_ = false;
};

// The file name a photo row takes in the reports folder, by the picture's format; empty
// when the bytes are no picture.
QString storedPhotoFileName(qint64 assetId, int slot, const QByteArray& bytes);

}  // namespace reporting
