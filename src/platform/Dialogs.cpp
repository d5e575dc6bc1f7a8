#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace platform {

namespace {

Dialogs* gInstalled = nullptr;

QWidget* parentWindow() { return QApplication::activeWindow(); }

// How long the desktop's opener may take to say that nothing can open a file.
constexpr int kOpenerVerdictMs = 2000;
// The opener's exit status when no program on the desktop takes the file's kind (its other
// failures: a bad argument, a missing file, a program that refused the file).
constexpr int kOpenerFoundNothing = 3;

QString appTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Stowbook") : name;
}

// "special/any;" is the any-file type's filter text; a dialog shows that as no filter.
QString dialogFilter(const QString& filter) {
  if (filter.isEmpty() || filter.startsWith(QStringLiteral("special/any"))) return QString();
  return filter;
}

// A folder dialog that also takes the typed name of a folder not there yet, inside one that
// is. Qt's own greys out its button for such a name and refuses it as "not found".
class NewFolderDialog : public QFileDialog {
 public:
  explicit NewFolderDialog(QWidget* parent) : QFileDialog(parent) {
    // Qt's own dialog, so that the typed name reaches the checks below on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (field == nullptr || buttons == nullptr) return;
    // Queued: Qt sets the button's state on the same change first.
    connect(field, &QLineEdit::textChanged, this, [this, buttons] {
      QTimer::singleShot(0, this, [this, buttons] {
        if (!newFolderPath().isEmpty())
          for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(true);
      });
    });
  }

  void accept() override {
    if (!newFolderPath().isEmpty()) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 private:
  // The typed path when nothing is there yet but its folder exists; otherwise empty.
  QString newFolderPath() const {
    const QStringList files = selectedFiles();
    if (files.size() != 1) return {};
    const QFileInfo info(files.first());
    if (info.exists() || info.isSymLink() || !QFileInfo(info.absolutePath()).isDir()) return {};
    return info.absoluteFilePath();
  }
};

QString runFileDialog(const FileDialogRequest& r, QFileDialog::AcceptMode accept,
                      QFileDialog::FileMode mode) {
  const bool newFolder = mode == QFileDialog::Directory;
  std::unique_ptr<QFileDialog> owned(newFolder ? new NewFolderDialog(parentWindow()) : new QFileDialog(parentWindow()));
  QFileDialog& dlg = *owned;
  dlg.setAcceptMode(accept);
  dlg.setFileMode(mode);
  if (mode == QFileDialog::Directory) dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setWindowTitle(r.title.isEmpty() ? r.prompt : r.title);
  if (!r.prompt.isEmpty() && !r.title.isEmpty()) dlg.setLabelText(QFileDialog::FileName, r.prompt);
  if (!r.actionCaption.isEmpty()) dlg.setLabelText(QFileDialog::Accept, r.actionCaption);
  if (!r.initialFolder.isEmpty() && QFileInfo(r.initialFolder).isDir())
    dlg.setDirectory(r.initialFolder);
  const QString filter = dialogFilter(r.filter);
  if (!filter.isEmpty()) dlg.setNameFilter(filter);
  if (!r.suggestedName.isEmpty()) dlg.selectFile(r.suggestedName);
  if (dlg.exec() != QDialog::Accepted) return QString();
  const QStringList files = dlg.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

Dialogs& dialogs() {
  if (gInstalled != nullptr) return *gInstalled;
  static QtDialogs real;
  return real;
}

void setDialogs(Dialogs* d) { gInstalled = d; }

// ---- QtDialogs

int messageBoxMinimumWidth(const QString& title) {
  // The window manager's title bar holds an icon and its buttons beside the title; a box
  // sized for its message alone cuts a short title to a few letters.
  constexpr int kTitleBarExtras = 160;
  return QFontMetrics(QApplication::font()).horizontalAdvance(title) + kTitleBarExtras;
}

void MessageBox::fitTitle() {
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addItem(new QSpacerItem(messageBoxMinimumWidth(windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

MessageBox::MessageBox(Icon icon, const QString& text, StandardButtons buttons)
    : QMessageBox(icon, appTitle(), text, buttons, parentWindow()) {
  fitTitle();
}

void QtDialogs::notice(const QString& text) {
  MessageBox box(QMessageBox::NoIcon, text, QMessageBox::Ok);
  box.exec();
}

QMessageBox::StandardButton defaultButtonOf(Answer byDefault) {
  return byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No;
}

bool QtDialogs::askYesNo(const QString& text, Answer byDefault) {
  MessageBox box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(defaultButtonOf(byDefault));
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice QtDialogs::askSaveDiscardCancel(const QString& text) {
  MessageBox box(QMessageBox::Question, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  box.setDefaultButton(kSaveDiscardCancelDefault);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
  }
}

bool QtDialogs::askOkCancel(const QString& text) {
  MessageBox box(QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(kOkCancelDefault);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

bool QtDialogs::askRetryQuit(const QString& text) {
  MessageBox box(QMessageBox::Warning, text, QMessageBox::NoButton);
  QAbstractButton* retry = box.addButton(QMessageBox::Retry);
  retry->setObjectName(QStringLiteral("retryButton"));
  QAbstractButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
  quit->setObjectName(QStringLiteral("quitButton"));
  quit->setAccessibleName(QStringLiteral("Quit"));
  box.setDefaultButton(kRetryQuitDefault);
  box.setEscapeButton(quit);
  box.exec();
  return box.clickedButton() == retry;
}

QString QtDialogs::openFile(const FileDialogRequest& request) {
  return runFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtDialogs::saveFile(const FileDialogRequest& request) {
  return runFileDialog(request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtDialogs::chooseFolder(const FileDialogRequest& request) {
  return runFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

QUrl urlForOpening(const QString& pathOrUrl) {
  if (pathOrUrl.isEmpty()) return QUrl();
  // A scheme of one letter is a drive ("C:/..."), not a URL.
  const QUrl url(pathOrUrl);
  if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(pathOrUrl)) return url;
  return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

OpenResult QtDialogs::openWithDefaultApp(const QString& pathOrUrl) {
  const QUrl url = urlForOpening(pathOrUrl);
  if (!url.isValid() || url.isEmpty()) return OpenResult::Failed;
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return OpenResult::Failed;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Qt starts the desktop's opener detached and reports success once it has started, not
  // whether anything could open the file. The opener says so in its exit status: it fails
  // at once when nothing can, and keeps running while it runs the program that opened it.
  if (const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !opener.isEmpty()) {
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (!process->waitForStarted(5000)) {
      process->deleteLater();
      return OpenResult::NoProgram;
    }
    // Left unparented while running so that quitting never takes the opened program along.
    if (!process->waitForFinished(kOpenerVerdictMs)) return OpenResult::Opened;  // the opened program runs
    if (process->exitStatus() != QProcess::NormalExit) return OpenResult::Failed;
    switch (process->exitCode()) {
      case 0: return OpenResult::Opened;
      case kOpenerFoundNothing: return OpenResult::NoProgram;
      default: return OpenResult::Failed;
    }
  }
#endif
  // Qt's own opener fails when the desktop has no launcher at all.
  return QDesktopServices::openUrl(url) ? OpenResult::Opened : OpenResult::NoProgram;
}

void QtDialogs::quit() {
  // Queued, so a quit asked for before the event loop runs still ends it.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool QtDialogs::pageSetup(QPrinter& printer) {
  QPageSetupDialog dlg(&printer, nullptr);
  return dlg.exec() == QDialog::Accepted;
}

bool QtDialogs::printSetup(QPrinter& printer) {
  QPrintDialog dlg(&printer, nullptr);
  return dlg.exec() == QDialog::Accepted;
}

// ---- FakeDialogs

FakeDialogs::FakeDialogs() { setDialogs(this); }

FakeDialogs::~FakeDialogs() {
  if (gInstalled == this) setDialogs(nullptr);
}

QStringList FakeDialogs::texts(Kind kind) const {
  QStringList out;
  for (const Shown& s : shown_)
    if (s.kind == kind) out << s.text;
  return out;
}

QString FakeDialogs::lastNotice() const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->kind == Kind::Notice) return it->text;
  return QString();
}

void FakeDialogs::notice(const QString& text) { shown_.push_back({Kind::Notice, text, {}, QMessageBox::Ok}); }

bool FakeDialogs::nextAnswer() {
  if (answers_.empty()) return false;
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

bool FakeDialogs::askYesNo(const QString& text, Answer byDefault) {
  shown_.push_back({Kind::Question, text, {}, defaultButtonOf(byDefault)});
  return nextAnswer();
}

SaveChoice FakeDialogs::askSaveDiscardCancel(const QString& text) {
  shown_.push_back({Kind::Question, text, {}, kSaveDiscardCancelDefault});
  if (saveChoices_.empty()) return SaveChoice::Cancel;
  const SaveChoice choice = saveChoices_.front();
  saveChoices_.pop_front();
  return choice;
}

bool FakeDialogs::askOkCancel(const QString& text) {
  shown_.push_back({Kind::Question, text, {}, kOkCancelDefault});
  return nextAnswer();
}

bool FakeDialogs::askRetryQuit(const QString& text) {
  shown_.push_back({Kind::Question, text, {}, kRetryQuitDefault});
  return nextAnswer();
}

QString FakeDialogs::nextPath(Kind kind, const FileDialogRequest& request) {
  QString path;
  if (!paths_.empty()) {
    path = paths_.front();
    paths_.pop_front();
  }
  shown_.push_back({kind, path, request});
  return path;
}

QString FakeDialogs::openFile(const FileDialogRequest& request) {
  return nextPath(Kind::OpenFile, request);
}

QString FakeDialogs::saveFile(const FileDialogRequest& request) {
  return nextPath(Kind::SaveFile, request);
}

QString FakeDialogs::chooseFolder(const FileDialogRequest& request) {
  return nextPath(Kind::ChooseFolder, request);
}

OpenResult FakeDialogs::openWithDefaultApp(const QString& pathOrUrl) {
  shown_.push_back({Kind::OpenWithDefaultApp, pathOrUrl, {}});
  return openWithResult_;
}

void FakeDialogs::quit() {
  shown_.push_back({Kind::Quit, QString(), {}});
  ++quits_;
}

bool FakeDialogs::nextPrintAnswer(Kind kind) {
  shown_.push_back({kind, QString(), {}});
  if (printAnswers_.empty()) return false;
  const bool ok = printAnswers_.front();
  printAnswers_.pop_front();
  return ok;
}

bool FakeDialogs::pageSetup(QPrinter& printer) {
  (void)printer;
  return nextPrintAnswer(Kind::PageSetup);
}

bool FakeDialogs::printSetup(QPrinter& printer) {
  const bool ok = nextPrintAnswer(Kind::Print);
  if (ok && !printPdf_.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printPdf_);
  }
  if (ok && printChoices_) printChoices_(printer);
  return ok;
}

}  // namespace platform
