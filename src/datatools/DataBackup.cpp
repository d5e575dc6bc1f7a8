/*
 * Runs the backup window: it asks for a target file, hands a filled request to makeBackup and
 * reports the result. makeBackup runs inside the button's handler and calls showProgress, which
 * moves the bar and lets the window repaint. While it runs, busy_ blocks a second backup, keeps
 * the labels from being refreshed and is what Event_Close answers with. Every way out of the run
 * has to clear busy_ and enable both buttons again.
 */
#include "datatools/DataBackup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

#include "app/Module1.h"
#include "datatools/BackupArchive.h"
#include "datatools/BackupRestoreControls.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Paths.h"

namespace {

const QString kIntro = QStringLiteral(
    "This tool combines your data into a single archive (zip) file. Click \"Create Backup Now\" to begin the "
    "process. The archive includes your preferences but not a copy of the software.");

// Milliseconds since the first call, which itself returns about 0. An elapsed timer is used rather
// than the time of day, so that setting the system clock does not normally disturb the repaint
// interval.
qint64 monotonicMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

}  // namespace

DataBackup::DataBackup() {
  applyDesign(platform::toolWindowDesign(QStringLiteral("Backup"), 600, 276));
  CreateControls();
  platform::centreOnScreen(this);
}

void DataBackup::CreateControls() {
  QWidget* c = content();
  label1_ = platform::makeTextLabel(c, QStringLiteral("Label1"), QRect(25, 59, 560, 60), kIntro,
                                    {.textSize = 14, .multiline = true});
  backupDataButton_ = platform::makeCreamButton(c, QStringLiteral("BackupDataButton"), QRect(230, 237, 136, 25),
                                                QStringLiteral("Create Backup Now"));
  label2_ = platform::makeTextLabel(c, QStringLiteral("Label2"), QRect(25, 126, 549, 20), QString());
  progressBar1_ = platform::create<platform::ProgressBar>(c, QStringLiteral("ProgressBar1"), QRect(47, 191, 503, 20));
  progressBar1_->setRange(0, 100);
  // Only a starting value: the bar is hidden here, and a backup sets it to 0 before showing it.
  progressBar1_->setValue(50);
  progressBar1_->setAccessibleName(QStringLiteral("Backup progress"));
  progressBar1_->setVisible(false);
  lastBackupLabel_ = platform::makeTextLabel(c, QStringLiteral("lastBackupLabel"), QRect(25, 153, 549, 20), QString());
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("DoneButton"), QRect(517, 237, 63, 25), QStringLiteral("Close"));
  const platform::HeaderBand band = datatools::createToolHeader(c, QStringLiteral("Data Backup"));
  rectangle1_ = band.rectangle;
  windowTitle1_ = band.title;
  logoCanvas1_ = band.logo;

  platform::onPress(backupDataButton_, this, [this] { BackupDataButton_Action(); });
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(); });
}

// Reads the data folder anew at each call, so both labels speak of the same folder. The accessible
// names are set again with the texts, or a screen reader would go on reading the old ones.
void DataBackup::Event_Open() {
  const QString folder = Module1::gDataFolder;
  label2_->setText(datatools::dataLocationText(folder));
  label2_->setAccessibleName(label2_->text());
  lastBackupLabel_->setText(QStringLiteral("Last Backup: ") + datatools::lastBackupText(folder));
  lastBackupLabel_->setAccessibleName(lastBackupLabel_->text());
}

void DataBackup::Event_Activate() {
  // The data folder may have changed in the preferences meanwhile: the window names the
  // folder that its button backs up.
  if (!busy_) Event_Open();
}

bool DataBackup::Event_Close() {
  // The backup paints its progress as it goes; the window must outlive it.
  return busy_;
}

void DataBackup::showProgress(int percent) {
  progressBar1_->setValue(percent);
  // The backup runs inside the button's handler: let the window repaint now and then, but
  // take no input, so nothing else can start meanwhile.
  const qint64 now = monotonicMs();
  // At most one repaint every 40 ms, so that frequent reports do not slow the backup. After a
  // repaint at 100, reports at 120 and 139 only set the bar's value, and one at 140 repaints.
  if (now - lastPaint_ >= 40) {
    lastPaint_ = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void DataBackup::BackupDataButton_Action() {
  // The disabled button is not enough, since this method is public and can be called directly.
  if (busy_) return;
  // Taken once, before the dialog: the suggested file name and the recorded date agree even if the
  // dialog stays open past midnight.
  const QDateTime now = QDateTime::currentDateTime();
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Where do you want to store your backup?");
  request.prompt = QStringLiteral("Select the location of your backup file:");
  request.initialFolder = platform::desktopFolder();
  request.suggestedName = datatools::suggestedBackupName(now.date());
  request.filter = QStringLiteral("Zip archives (*.zip)");
  const QString chosen = platform::dialogs().saveFile(request);
  // An empty name means that no file was chosen; nothing has been changed yet, so there is nothing
  // to undo.
  if (chosen.isEmpty()) return;

  datatools::BackupRequest backup;
  backup.dataFolder = Module1::gDataFolder;
  // Without a preferences path the request's prefsFile keeps its default value.
  if (!Module1::gPrefsFilePath.isEmpty())
    backup.prefsFile = platform::child(Module1::gPrefsFilePath, Module1::gPrefsFileName);
  backup.archivePath = chosen;
  backup.dateText = datatools::backupDateText(now);

  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);
  progressBar1_->setVisible(true);
  // Must be set before makeBackup, whose progress calls process events: an activation of the
  // window arriving there would otherwise run Event_Open.
  busy_ = true;
  backupDataButton_->setEnabled(false);
  doneButton_->setEnabled(false);
  // The clock keeps running between backups, so the first report of a later backup usually
  // repaints at once.
  lastPaint_ = 0;
  datatools::BackupResult result;
  // An exception must not leave the window busy, with both buttons disabled and Event_Close still
  // answering true. It is passed on once the state is restored.
  try {
    result = datatools::makeBackup(backup, [this](int percent) { showProgress(percent); });
  } catch (...) {
    busy_ = false;
    backupDataButton_->setEnabled(true);
    doneButton_->setEnabled(true);
    throw;
  }
  busy_ = false;
  backupDataButton_->setEnabled(true);
  doneButton_->setEnabled(true);

  // After a failure the last backup label keeps its earlier date.
  if (!result.ok) {
    platform::dialogs().notice(result.message);
    return;
  }
  // Uses the date text given to makeBackup instead of reading the last backup again, so the label
  // is right even when result.logProblem is set.
  lastBackupLabel_->setText(QStringLiteral("Last Backup: ") + backup.dateText);
  lastBackupLabel_->setAccessibleName(lastBackupLabel_->text());
  platform::dialogs().notice(QStringLiteral("Your backup file has been saved to: ") + QDir::toNativeSeparators(chosen));
  // A successful backup can still carry these two remarks; they follow the success message, each
  // in its own notice.
  if (!result.logProblem.isEmpty()) platform::dialogs().notice(result.logProblem);
  if (!result.leftoversNote.isEmpty()) platform::dialogs().notice(result.leftoversNote);
}

void DataBackup::DoneButton_Action() {
  if (busy_) return;
  DataBackupInstance()->close();
}

DataBackup* DataBackupInstance() { return platform::instance<DataBackup>(); }
