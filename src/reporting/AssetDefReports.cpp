// The main window's HTML report commands: the details of the asset in the form and the
// summary of the assets the list selects, written into the reports folder and shown in
// the print window.
#include "app/Module1.h"
#include "assets/AssetFilter.h"
#include "mainwindow/AssetDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reporting/BinderCard.h"
#include "reporting/BrowserPrintWindow.h"
#include "reporting/ReportData.h"
#include "reporting/ReportFile.h"
#include "reporting/ReportPages.h"
#include "settings/FieldCaptions.h"

namespace {

const QString kSelectAsset = QStringLiteral("Please select an asset to print.");
const QString kNoRecords = QStringLiteral("No records found to print.");
const QString kDetailsFile = QStringLiteral("asset.html");
const QString kSummaryFile = QStringLiteral("assets.html");

// A fresh connection, as every database operation makes; false when there is none (the
// connection's own message has been shown). With no data folder there is nothing to open
// and the command's selection has nothing to run on: the user gets the command's refusal.
bool openReportDatabase(AssetDef* w, const QString& refusal) {
  if (Module1::gDataFolder.isEmpty()) {
    platform::dialogs().notice(refusal);
    return false;
  }
  return w->openDatabase();
}

void writeAndShow(const QString& page, const QString& fileName) {
  const reporting::ReportFileResult written = Module1::writeReportFile(page, fileName);
  if (!written) {
    platform::dialogs().notice(reporting::reportWriteFailureMessage(written, fileName));
    return;
  }
  reporting::showReportFile(written.path);
}

}  // namespace

void AssetDef::printSummaryReportHTML() {
  if (!openReportDatabase(this, kNoRecords)) return;
  auto rows = reporting::querySummaryRows(*mDB, currentAssetFilter());
  if (!rows) {
    platform::dialogs().notice(kNoRecords);
    return;
  }
  reporting::ReportPhotos photos(Module1::gDataFolder, Module1::gImagesInDatabase, mDB.get());
  for (reporting::SummaryRow& row : *rows) row.photoAddress = photos.address(row.id, 1);
  writeAndShow(reporting::assetsSummaryPage(reporting::reportBasePath(Module1::gDataFolder), *rows), kSummaryFile);
}

void AssetDef::printAssetDetailsHTML() {
  if (!openReportDatabase(this, kSelectAsset)) return;
  const std::optional<qint64> id = reporting::binderCardAssetId(assetID()->text());
  const auto asset = id ? reporting::queryAssetDetails(*mDB, *id) : std::nullopt;
  if (!asset) {
    platform::dialogs().notice(kSelectAsset);
    return;
  }
  reporting::ReportPhotos photos(Module1::gDataFolder, Module1::gImagesInDatabase, mDB.get());
  QStringList addresses;
  for (int slot = 1; slot <= reporting::kDetailsPhotoCount; ++slot) addresses << photos.address(asset->id, slot);
  writeAndShow(reporting::assetDetailsPage(*asset, Module1::currentFieldCaptions(),
                                           reporting::reportBasePath(Module1::gDataFolder), addresses),
               kDetailsFile);
}
