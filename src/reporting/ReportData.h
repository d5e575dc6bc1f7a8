#pragma once
// What the HTML reports read: the asset rows, and the photos in either storage mode.
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "assets/AssetFilter.h"
#include "reporting/ReportPages.h"
#include "reporting/ReportPhotoCopies.h"

namespace platform { class Database; }

namespace reporting {

// The asset's row (tblAssets joined with tblAssetDetails) for the details page; nullopt
// when the query fails or finds no such row.
std::optional<AssetDetails> queryAssetDetails(platform::Database& db, qint64 assetId);

// The assets the filter selects, in the asset list's order (photo addresses left empty);
// nullopt when the query fails.
std::optional<std::vector<SummaryRow>> querySummaryRows(platform::Database& db, const assets::AssetFilter& filter);

// Where the pages' photos come from. With photos as files, a slot's photo is its file in
// the "photos" folder. With photos in the database, it is a scaled JPEG copy in the
// "reports" folder, named "photo-<id>-<slot>-<drawn width>-<signature>.jpg" (see
// ReportPhotoCopies.h), so both modes give the same page.
class ReportPhotos {
 public:
  ReportPhotos(QString dataFolder, bool inDatabase, platform::Database* db);

  struct Cell {
    QString address;  // empty when the slot has no photo that opens as a picture
    int height = 0;   // page pixels at the drawn width when the page must give it (a copy
                      // written behind the shown page); 0 otherwise
  };
  // The slot's photo as the page draws it drawnWidth page pixels wide; label names the
  // picture in a message.
  Cell cell(qint64 assetId, int slot, int drawnWidth, const QString& label);

  // Photos in the database: removes copies of photos that are gone or changed, then writes
  // the copies the cells asked for that are missing, the first firstNow of them (in the
  // order asked) before returning, the rest behind the shown page. The messages of photos
  // the cells hold but do not show (refused from their header, in either mode) and of copies
  // that could not be written now.
  QStringList writeCopies(int firstNow);

 private:
  struct Row {
    qint64 rowId = 0;
    qint64 length = 0;
  };
  Cell fromFiles(qint64 assetId, int slot, const QString& label);
  Cell fromRows(qint64 assetId, int slot, int drawnWidth, const QString& label);
  void loadRows();
  void pruneCopies();
  QString dataFolder_;
  QString basePath_;
  bool inDatabase_;
  platform::Database* db_;
  bool rowsLoaded_ = false;
  bool reportsReady_ = false;
  QHash<QPair<qint64, int>, Row> rows_;           // the photo rows: (asset, slot) to its last row
  QSet<QString> wanted_;                          // the copies the cells name
  QSet<QString> asked_;                           // "photo-<id>-<slot>-<width>-" of every cell asked for
  std::vector<PhotoCopyJob> jobs_;
  QStringList notShown_;  // messages of photos held but not shown
};

}  // namespace reporting
