// The main window's HTML report commands: the details of the asset in the form and the
// summary of the assets the list selects, written into the reports folder and shown in
// the print window.
#include "app/DataFolderLoss.h"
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
// and the command's selection has nothing to run on: the user gets the command's refusal,
// or, when the data folder was given up while the program ran, which folder went and why.
bool openReportDatabase(AssetDef* w, const QString& refusal) {
  if (Module1::gDataFolder.isEmpty()) {
    platform::dialogs().notice(Module1::noDataFolderText(refusal));
    return false;
  }
  return w->openDatabase();
}

// Widths the pages draw the photos at, in page pixels.
constexpr int kSummaryPhotoWidth = 150;
constexpr int kPrimaryPhotoWidth = 400;
constexpr int kThumbnailWidth = 125;
// Copies written before the summary is shown: more than its first screen holds.
constexpr int kSummaryCopiesFirst = 8;

QString photoLabel(int slot, const QString& assetName) {
  return QStringLiteral("the photo of slot %1 of \u201C%2\u201D").arg(slot).arg(assetName);
}

// Shows the page, then names the pictures that could not be written for it.
void writeAndShow(const QString& page, const QString& fileName, const QStringList& pictureFailures) {
  const reporting::ReportFileResult written = Module1::writeReportFile(page, fileName);
  if (!written) {
    platform::dialogs().notice(reporting::reportWriteFailureMessage(written, fileName));
    return;
  }
  reporting::showReportFile(written.path);
  if (!pictureFailures.isEmpty()) platform::dialogs().notice(pictureFailures.join(QLatin1Char('\n')));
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
  for (reporting::SummaryRow& row : *rows) {
    const reporting::ReportPhotos::Cell cell = photos.cell(row.id, 1, kSummaryPhotoWidth, photoLabel(1, row.name));
    row.photoAddress = cell.address;
    row.photoHeight = cell.height;
  }
  const QStringList failures = photos.writeCopies(kSummaryCopiesFirst);
  writeAndShow(reporting::assetsSummaryPage(reporting::reportBasePath(Module1::gDataFolder), *rows), kSummaryFile,
               failures);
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
  for (int slot = 1; slot <= reporting::kDetailsPhotoCount; ++slot)
    addresses << photos.cell(asset->id, slot, slot == 1 ? kPrimaryPhotoWidth : kThumbnailWidth,
                             photoLabel(slot, asset->name))
                     .address;
  const QStringList failures = photos.writeCopies(reporting::kDetailsPhotoCount);
  writeAndShow(reporting::assetDetailsPage(*asset, Module1::currentFieldCaptions(),
                                           reporting::reportBasePath(Module1::gDataFolder), addresses),
               kDetailsFile, failures);
}
