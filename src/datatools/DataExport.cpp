/*
 * Runs the export window: a press asks for a target file, opens the database, writes the assets
 * that pass the main list's filter and reports the outcome. The target is checked before the
 * database is opened, so a cancelled or refused choice touches neither. mDB is filled by OpenDB
 * and emptied again after the export, so the window holds no connection between presses.
 */
#include "datatools/DataExport.h"

#include "app/Module1.h"
#include "datatools/AssetExport.h"
#include "datatools/BackupRestoreControls.h"
#include "datatools/ProgramFileGuard.h"
#include "datatools/ToolDatabase.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Paths.h"

namespace {

// Holds the date source for all export windows. It starts as an empty function, which the export
// takes to mean the current date.
std::function<QDate()>& todayFunction() {
  static std::function<QDate()> today;
  return today;
}

// The tool's paragraphs: wrapped, opaque, in the editors' text size.
constexpr platform::LabelLook kParagraph{
    .textSize = 14, .multiline = true, .opaque = true, .spoken = platform::LabelSpoken::TrimmedText};

}  // namespace

DataExport::DataExport() {
  applyDesign(platform::toolWindowDesign(QStringLiteral("Data Export"), 600, 214));
  CreateControls();
  platform::centreOnScreen(this);
}

// Defined here because the header only declares platform::Database, and the unique_ptr needs the
// complete type to delete it.
DataExport::~DataExport() = default;

void DataExport::CreateControls() {
  QWidget* c = content();
  label1_ =
      platform::makeTextLabel(c, QStringLiteral("Label1"), QRect(13, 59, 574, 78),
                              QStringLiteral("This tool exports the current list of assets to a text file for use "
                                             "in another application. Each field of data is separated by a TAB "
                                             "and each asset separated by a return. "),
                              kParagraph);
  exportNowButton_ = platform::makeCreamButton(c, QStringLiteral("ExportNowButton"), QRect(61, 167, 153, 25),
                                               QStringLiteral("Export Now"));
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("DoneButton"), QRect(473, 167, 63, 25), QStringLiteral("Close"));
  // Label1 reaches from y 59 down to 137 and this label starts at 106. It has to be created after
  // Label1 so that it lies on top where they overlap.
  label3_ = platform::makeTextLabel(c, QStringLiteral("Label3"), QRect(13, 106, 560, 46),
                                    QStringLiteral("To begin the export, please select the Export Now button begin the "
                                                   "process. You will be asked to specify the location of the file. "),
                                    kParagraph);

  const platform::HeaderBand made = datatools::createToolHeader(c, QStringLiteral("Data Export"));
  rectangle1_ = made.rectangle;
  windowTitle1_ = made.title;
  logoCanvas1_ = made.logo;

  platform::onPress(exportNowButton_, this, [this] { ExportNowButton_Action(); });
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(); });
}

// The replacement stays in force until the next call; passing an empty function brings back the
// current date.
void DataExport::setTodayForTests(std::function<QDate()> today) { todayFunction() = std::move(today); }

bool DataExport::OpenDB() {
  // Drops the old connection before the new one is opened; the assignment alone would keep both
  // open for a moment.
  mDB.reset();
  mDB = datatools::openToolDatabase();
  return mDB != nullptr;
}

void DataExport::ExportNowButton_Action() {
  // Without a data folder there is nothing to export: say so before asking for a file.
  if (Module1::gDataFolder.isEmpty()) {
    // Called only for the message it shows when it fails, so its result is not used.
    OpenDB();
    return;
  }
  const QDate today = todayFunction() ? todayFunction()() : QDate::currentDate();
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Where do you want to save your export");
  request.prompt = QStringLiteral("Select the location for your export:");
  request.initialFolder = platform::desktopFolder();
  request.suggestedName = datatools::exportFileName(today);
  const QString path = platform::dialogs().saveFile(request);
  if (path.isEmpty()) return;
  // The dialog lets the user pick any file, so the choice is checked before anything can be
  // written to it.
  if (const QString refusal = datatools::programFileRefusal(path); !refusal.isEmpty()) {
    platform::dialogs().notice(refusal);
    return;
  }

  if (!OpenDB()) return;
  // The filter is asked for at this point and not when the window opened, so a change made in the
  // main list in between counts.
  const datatools::ExportResult result = datatools::exportAssets(*mDB, mainListFilter(), path);
  // The connection is released before the message, so it is not held while the user reads it.
  mDB.reset();
  platform::dialogs().notice(datatools::exportMessage(result, path));
}

void DataExport::DoneButton_Action() { platform::destroyInstance<DataExport>(); }

DataExport* DataExportInstance() { return platform::instance<DataExport>(); }

assets::AssetFilter mainListFilter() { return AssetDefInstance()->currentAssetFilter(); }
