/*
 * Takes a backup archive and a target folder from the user and makes the unpacked folder the data
 * folder of the running program. The two pickers only fill backupFile_ and restoreLoc_; the
 * restore action reads both fields back, checks the target again, asks for confirmation and
 * settles unsaved edits before it hands a request to restoreArchive. Only a successful result
 * changes Module1::gDataFolder, after which this window's label and the main window are brought up
 * to date. busy_ spans the restoreArchive call and keeps a second restore or a press of Close from
 * acting meanwhile.
 */
#include "datatools/DataRestore.h"

#include <QDir>
#include <QLoggingCategory>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "datatools/BackupRestoreControls.h"
#include "datatools/RestoreArchive.h"
#include "legacy/Conversion.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Paths.h"

Q_LOGGING_CATEGORY(lcRestore, "stowbook.restore")

namespace datatools {
// With noquote the line is logged as it stands; qCInfo would otherwise put a QString in quotes and
// escape special characters in it.
void restoreDebugLog(const QString& line) { qCInfo(lcRestore).noquote() << line; }
}  // namespace datatools

namespace {

const QString kIntro = QStringLiteral(
    "This tool restores the data (from a file created with the backup tool) into a location of your choice, then "
    "sets the Current Data Location to that path. This can be accomplished by manually unzipping the backup to a "
    "folder then setting the data location in the Preferences to it. ");
const QString kSteps = QStringLiteral(
    "Please select the file to restore then the location where it should be expanded. Then, click \"Restore From "
    "Backup Now\" to begin the process. ");

// The field has no caption of its own, so the text of the label beside it is passed as spoken and
// becomes its accessible name.
platform::TextField* makePathField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken) {
  auto* f = platform::create<platform::TextField>(parent, name, rect);
  f->setBackColor(Qt::white);
  f->setAccessibleName(spoken);
  return f;
}

// A failure is told to the user, and the debug log keeps its line too.
void reportFailure(const QString& message) {
  datatools::restoreDebugLog(message);
  platform::dialogs().notice(message);
}

}  // namespace

// The size is set before the controls are placed at fixed positions within it: the bottom row of
// buttons ends at y 291 + 25 = 316, inside the height of 324. Centring comes last, when the design
// has been applied.
DataRestore::DataRestore() {
  applyDesign(platform::toolWindowDesign(QStringLiteral("Restore"), 600, 324));
  CreateControls();
  platform::centreOnScreen(this);
}

void DataRestore::CreateControls() {
  QWidget* c = content();
  label1_ = platform::makeTextLabel(c, QStringLiteral("Label1"), QRect(13, 55, 574, 78), kIntro,
                                    {.textSize = 14, .multiline = true});
  restoreDataButton_ = platform::makeCreamButton(c, QStringLiteral("RestoreDataButton"), QRect(194, 291, 205, 25),
                                                 QStringLiteral("Restore From Backup Now"));
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("DoneButton"), QRect(515, 291, 63, 25), QStringLiteral("Close"));
  label3_ = platform::makeTextLabel(c, QStringLiteral("Label3"), QRect(13, 140, 574, 44), kSteps,
                                    {.textSize = 14, .multiline = true});
  // A little wider and smaller than designed: at the design size the caption was cut off.
  label2_ = platform::makeTextLabel(c, QStringLiteral("Label2"), QRect(17, 228, 144, 20),
                                    QStringLiteral("Restore To This Location:"), {.textSize = 12});
  setFileButton_ = platform::makeCreamButton(c, QStringLiteral("setFileButton"), QRect(499, 191, 81, 25),
                                             QStringLiteral("Select File"), 12);
  // label2_ has to exist by now, because its text is read for the accessible name; backupFile_
  // depends on label4_ in the same way.
  restoreLoc_ = makePathField(c, QStringLiteral("restoreLoc"), QRect(162, 227, 327, 22), label2_->text());
  label4_ = platform::makeTextLabel(c, QStringLiteral("Label4"), QRect(17, 194, 144, 20),
                                    QStringLiteral("Restore This File:"), {.textSize = 12});
  backupFile_ = makePathField(c, QStringLiteral("backupFile"), QRect(162, 193, 327, 22), label4_->text());
  selectFolderButton_ = platform::makeCreamButton(c, QStringLiteral("selectFolderButton"), QRect(499, 226, 81, 24),
                                                  QStringLiteral("Select Folder"), 12);
  currentDataLabel_ = platform::makeTextLabel(c, QStringLiteral("currentDataLabel"), QRect(17, 260, 549, 20),
                                              QStringLiteral("Current Data Location:"));
  const platform::HeaderBand band = datatools::createToolHeader(c, QStringLiteral("Data Restore"));
  rectangle1_ = band.rectangle;
  windowTitle1_ = band.title;
  logoCanvas1_ = band.logo;
  // Tab goes from the folder field to the file field, although the file field sits higher, at y
  // 193 against 227.
  QWidget::setTabOrder(restoreLoc_, backupFile_);

  platform::onPress(restoreDataButton_, this, [this] { RestoreDataButton_Action(); });
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(); });
  // The handlers ignore their coordinates, so a press passes zeros.
  platform::onPress(setFileButton_, this, [this] { setFileButton_MouseDown(0, 0); });
  platform::onPress(selectFolderButton_, this, [this] { selectFolderButton_MouseDown(0, 0); });
}

// Reads Module1::gDataFolder at the time of the call, so it has to run again after that changes,
// as the restore action does. The accessible name is copied from the label once its text is set,
// which keeps the two alike.
void DataRestore::showCurrentDataLocation() {
  currentDataLabel_->setText(datatools::dataLocationText(Module1::gDataFolder));
  currentDataLabel_->setAccessibleName(currentDataLabel_->text());
}

void DataRestore::Event_Open() {
  showCurrentDataLocation();
  restoreLoc_->setText(QString());
  backupFile_->setText(QString());
}

// True from just before restoreArchive is called until it returns or throws.
bool DataRestore::Event_Close() { return busy_; }

bool DataRestore::setFileButton_MouseDown(int, int) {
  platform::FileDialogRequest request;
  // The design's placeholder caption "Action Button" read as a fault on screen.
  request.actionCaption = QStringLiteral("Open");
  request.title = QStringLiteral("Where is the backup file?");
  request.prompt = QStringLiteral("Select the file");
  request.filter = QStringLiteral("Zip archives (*.zip)");
  const QString chosen = platform::dialogs().openFile(request);
  // A canceled dialog gives an empty path, and the file chosen earlier then stays in the field.
  if (!chosen.isEmpty()) backupFile_->setText(platform::nativePath(chosen));
  return false;
}

bool DataRestore::selectFolderButton_MouseDown(int, int) {
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Select a location");
  request.prompt = QStringLiteral("Select the folder where you want to store your data:");
  request.initialFolder = platform::desktopFolder();
  const QString chosen = platform::dialogs().chooseFolder(request);
  // Canceling keeps the earlier folder, whereas a refused folder clears the field below.
  if (chosen.isEmpty()) return false;
  const QString problem = datatools::restoreTargetProblem(chosen, Module1::gDataFolder);
  if (!problem.isEmpty()) {
    // The current data folder holds the database too: both get the same refusal.
    platform::dialogs().notice(problem == datatools::kRestoreIntoDataMessage &&
                                       app::folderHoldsDatabase(chosen)
                                   ? datatools::kHoldsDataMessage
                                   : problem);
    // With the field empty, RestoreDataButton_Action returns early, so a refused choice cannot
    // leave an older folder standing as the target.
    restoreLoc_->setText(QString());
    return false;
  }
  restoreLoc_->setText(platform::nativePath(chosen));
  return false;
}

// Every return before busy_ is set leaves the data folder and both fields as they were, so the
// user can correct a path and press again. Both paths are copied at the start, and the later steps
// use these copies whatever happens to the fields.
void DataRestore::RestoreDataButton_Action() {
  if (busy_) return;
  const QString archive = backupFile_->text();
  const QString target = restoreLoc_->text();
  if (archive.isEmpty() || target.isEmpty()) return;
  // The restore checks the target itself too; checking here spares the question.
  if (const QString problem = datatools::restoreTargetProblem(target, Module1::gDataFolder); !problem.isEmpty()) {
    reportFailure(problem);
    return;
  }
  if (!platform::dialogs().askYesNo(QStringLiteral(
          "Please confirm you want to restore the file selected and make it your current data location."))) {
    platform::dialogs().notice(QStringLiteral("Restore canceled."));
    return;
  }
  // The open asset's unsaved edits belong to the folder in use: they are settled there
  // before the restored folder takes its place; a failed save stops the restore.
  if (AssetDef* main = platform::existingInstance<AssetDef>(); main != nullptr && !main->checkForChanges()) return;

  datatools::RestoreRequest request;
  request.archivePath = archive;
  request.targetFolder = target;
  request.currentDataFolder = Module1::gDataFolder;
  // Written before the restore's journal goes, so a kill never leaves the folder restored
  // but unknown to both the preferences and a retry.
  request.adopt = [](const QString& folder) { return app::writePrefsFile(platform::nativePath(folder)); };
  // No return lies between setting and clearing the flag, and the catch clears it before
  // rethrowing. Left set, it would make both this action and DoneButton_Action return at once for
  // as long as the window exists.
  busy_ = true;
  datatools::RestoreResult result;
  try {
    result = datatools::restoreArchive(request);
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
  // On failure gDataFolder is not touched here and the window stays up with both paths filled in.
  if (!result.ok) {
    reportFailure(result.message);
    return;
  }
  datatools::restoreDebugLog(QStringLiteral("Success!"));

  // Has to come before showCurrentDataLocation, which reads it. The folder is the one the result
  // names, while the closing message repeats the target as it stood in the field.
  Module1::gDataFolder = result.dataFolder;
  legacy::finishConversionPhotos(result.dataFolder);
  // The window is hidden, not closed: shown again, it names the folder now in use.
  showCurrentDataLocation();
  // A failed preferences write does not undo the restore: this session goes on with the restored
  // folder, and the success message still follows.
  if (!result.adopted)
    reportFailure(QStringLiteral(
        "Sorry...the preferences file could not be written, so the restored data location will not be used at "
        "the next start."));
  // The main window reloads on the restored folder, as after a change in the preferences.
  AssetDefInstance()->handleDataLocChange();
  platform::dialogs().notice(QStringLiteral("Your backup file has been restored to: ") + target);
  DataRestoreInstance()->Hide();
}

void DataRestore::DoneButton_Action() {
  if (busy_) return;
  DataRestoreInstance()->close();
}

DataRestore* DataRestoreInstance() { return platform::instance<DataRestore>(); }
