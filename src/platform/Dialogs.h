#pragma once
// The one seam for everything modal or outside the process: message boxes, questions,
// file and folder dialogs, opening with the default application, quitting. The program
// calls platform::dialogs(); tests install a FakeDialogs that answers from a queue.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QPrinter;
class QWidget;
class QUrl;

namespace platform {

struct FileDialogRequest {
  QString title;
  QString prompt;
  QString actionCaption;   // the accept button's caption
  QString initialFolder;
  QString suggestedName;   // save dialogs
  QString filter;          // Qt name filter, e.g. "JPEG (*.jpg *.jpeg)"; empty = any file
};

// The answers to "save the unsaved changes first?" when leaving them for good.
enum class SaveChoice { Save, Discard, Cancel };

// The answer of a Yes/No question that Enter gives: Yes where No would drop the user's work.
enum class Answer { Yes, No };

// What became of handing a file to the desktop's program for its kind.
enum class OpenResult {
  Opened,
  NoProgram,  // nothing on this desktop opens that kind of file
  Failed,     // the file is not there, or the program for it refused it
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A plain notice with one button.
  virtual void notice(const QString& text) = 0;
  // A Yes/No question; true only for Yes. Enter gives the default answer.
  virtual bool askYesNo(const QString& text, Answer byDefault) = 0;
  bool askYesNo(const QString& text) { return askYesNo(text, Answer::No); }
  // Save, Discard or Cancel; closing the box is Cancel.
  virtual SaveChoice askSaveDiscardCancel(const QString& text) = 0;
  // A warning with OK and Cancel; true only for OK.
  virtual bool askOkCancel(const QString& text) = 0;
  // A warning with Retry and Quit; true only for Retry, which Enter gives. Closing the box
  // is Quit.
  virtual bool askRetryQuit(const QString& text) = 0;
  // Return the chosen path, or empty text when cancelled.
  virtual QString openFile(const FileDialogRequest& request) = 0;
  virtual QString saveFile(const FileDialogRequest& request) = 0;
  // Every folder dialog also takes the typed name of a folder not there yet inside one that
  // is: the caller makes it, or says that nothing is there.
  virtual QString chooseFolder(const FileDialogRequest& request) = 0;
  // A local path or a URL.
  virtual OpenResult openWithDefaultApp(const QString& pathOrUrl) = 0;
  // Ends the event loop.
  virtual void quit() = 0;
  // The page set-up and print dialogs for printer, shown without a parent window; true
  // when the user confirmed (the printer then holds the choices).
  virtual bool pageSetup(QPrinter& printer) = 0;
  virtual bool printSetup(QPrinter& printer) = 0;
};

// The message box of QtDialogs: the program's name as its title, over the active window,
// and wide enough for the desktop's title bar to show that title whole.
class MessageBox : public QMessageBox {
 public:
  MessageBox(Icon icon, const QString& text, StandardButtons buttons);

 private:
  void fitTitle();
};
// The least width a message box titled title needs beside the title bar's buttons.
int messageBoxMinimumWidth(const QString& title);

// What openWithDefaultApp hands to the system: a URL as given (it has a scheme longer than
// one letter and names no existing file), otherwise the absolute local file.
QUrl urlForOpening(const QString& pathOrUrl);

// The dialogs in force; a QtDialogs unless a test installed another.
Dialogs& dialogs();
// Installs d (not owned) in place of the default; nullptr restores the default.
void setDialogs(Dialogs* d);

// The real implementation, on Qt's modal dialogs.
class QtDialogs : public Dialogs {
 public:
  using Dialogs::askYesNo;
  void notice(const QString& text) override;
  bool askYesNo(const QString& text, Answer byDefault) override;
  SaveChoice askSaveDiscardCancel(const QString& text) override;
  bool askOkCancel(const QString& text) override;
  bool askRetryQuit(const QString& text) override;
  QString openFile(const FileDialogRequest& request) override;
  QString saveFile(const FileDialogRequest& request) override;
  QString chooseFolder(const FileDialogRequest& request) override;
  OpenResult openWithDefaultApp(const QString& pathOrUrl) override;
  void quit() override;
  bool pageSetup(QPrinter& printer) override;
  bool printSetup(QPrinter& printer) override;
};

// The button each kind of message box starts with as its default, the one Enter presses.
QMessageBox::StandardButton defaultButtonOf(Answer byDefault);
inline constexpr QMessageBox::StandardButton kSaveDiscardCancelDefault = QMessageBox::Save;
inline constexpr QMessageBox::StandardButton kOkCancelDefault = QMessageBox::Cancel;
inline constexpr QMessageBox::StandardButton kRetryQuitDefault = QMessageBox::Retry;

// The test double: answers are queued, everything shown is recorded, nothing blocks.
// An unanswered question gets No (Cancel for Save/Discard/Cancel and OK/Cancel, which are
// recorded as Questions too; OK/Cancel and Retry/Quit take queueAnswer's answers, and an
// unanswered Retry/Quit is Quit); an unanswered dialog is cancelled.
class FakeDialogs : public Dialogs {
 public:
  enum class Kind { Notice, Question, OpenFile, SaveFile, ChooseFolder, OpenWithDefaultApp, Quit,
                    PageSetup, Print };
  struct Shown {
    Kind kind;
    QString text;               // message, question or path/URL
    FileDialogRequest request;  // for the file and folder dialogs
    // The button Enter would press in the real box; NoButton for anything but a message box.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  };

  FakeDialogs();   // installs itself
  ~FakeDialogs() override;  // restores the default

  void queueAnswer(bool yes) { answers_.push_back(yes); }
  void queueSaveChoice(SaveChoice choice) { saveChoices_.push_back(choice); }
  void queuePath(const QString& path) { paths_.push_back(path); }  // empty = cancel
  void setOpenWithResult(OpenResult result) { openWithResult_ = result; }
  void setOpenWithResult(bool ok) { openWithResult_ = ok ? OpenResult::Opened : OpenResult::Failed; }
  // Answers of the page set-up and print dialogs, in order; an unanswered one is cancelled.
  void queuePrintAnswer(bool confirmed) { printAnswers_.push_back(confirmed); }
  // A confirmed print dialog sends the printer's output to this PDF file (empty: unchanged).
  void setPrintToPdf(const QString& path) { printPdf_ = path; }
  // A confirmed print dialog then makes these choices on the printer (pages, order, copies).
  void setPrintChoices(std::function<void(QPrinter&)> choose) { printChoices_ = std::move(choose); }

  const std::vector<Shown>& shown() const { return shown_; }
  QStringList texts(Kind kind) const;
  QStringList notices() const { return texts(Kind::Notice); }
  QStringList questions() const { return texts(Kind::Question); }
  QString lastNotice() const;
  int quitCount() const { return quits_; }
  void clear() { shown_.clear(); }

  using Dialogs::askYesNo;
  void notice(const QString& text) override;
  bool askYesNo(const QString& text, Answer byDefault) override;
  SaveChoice askSaveDiscardCancel(const QString& text) override;
  bool askOkCancel(const QString& text) override;
  bool askRetryQuit(const QString& text) override;
  QString openFile(const FileDialogRequest& request) override;
  QString saveFile(const FileDialogRequest& request) override;
  QString chooseFolder(const FileDialogRequest& request) override;
  OpenResult openWithDefaultApp(const QString& pathOrUrl) override;
  void quit() override;
  bool pageSetup(QPrinter& printer) override;
  bool printSetup(QPrinter& printer) override;

 private:
  bool nextAnswer();
  std::deque<SaveChoice> saveChoices_;
  QString nextPath(Kind kind, const FileDialogRequest& request);
  bool nextPrintAnswer(Kind kind);
  std::deque<bool> printAnswers_;
  QString printPdf_;
  std::function<void(QPrinter&)> printChoices_;
  std::deque<bool> answers_;
  std::deque<QString> paths_;
  std::vector<Shown> shown_;
  OpenResult openWithResult_ = OpenResult::Opened;
  int quits_ = 0;
};

}  // namespace platform
