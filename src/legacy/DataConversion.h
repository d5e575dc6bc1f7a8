#pragma once
// The conversion window: explains the conversion of the previous version's data, shows the
// data location and a progress log, and runs the conversion from "Convert Data Now".
#include <QElapsedTimer>
#include <QStringList>
#include <memory>

#include "legacy/Conversion.h"
#include "platform/Controls.h"
#include "platform/Window.h"

class DataConversion : public platform::Window, private legacy::ConversionSink {
  Q_OBJECT
 public:
  DataConversion();
  ~DataConversion() override;

  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* ConvertDataButton() const { return convertDataButton_; }
  platform::TextArea* statusText() const { return statusText_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }
  platform::Label* statusSubText() const { return statusSubText_; }
  platform::Label* Label2() const { return label2_; }
  platform::ProgressBar* ProgressBar1() const { return progressBar1_; }
  platform::Label* doneLabel() const { return doneLabel_; }
  platform::Label* Label3() const { return label3_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }

  void Event_Activate() override;
  // A running conversion keeps its window.
  bool Event_Close() override;
  void ConvertDataButton_Action();
  void DoneButton_Action();

  // The window's connection, as the last run left it (closed after a completed run).
  platform::Database* mDB() const { return mDB_.get(); }
  bool isRunning() const { return running_; }

 private:
  void CreateControls();
  // ConversionSink: log lines gather and reach the text area in pieces, so a long run pays
  // for the control's bookkeeping a few times a second rather than once per line.
  void log(const QString& line, bool redraw) override;
  void subStatus(const QString& text) override;
  void showProgress(int value, int maximum) override;
  void setProgress(int value) override;
  void flush() override;
  void committed() override;
  void show(bool force);

  platform::Label* label1_ = nullptr;
  platform::BevelButton* convertDataButton_ = nullptr;
  platform::TextArea* statusText_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::Label* statusSubText_ = nullptr;
  platform::Label* label2_ = nullptr;
  platform::ProgressBar* progressBar1_ = nullptr;
  platform::Label* doneLabel_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;

  std::unique_ptr<platform::Database> mDB_;
  bool running_ = false;
  bool committed_ = false;  // the current run's rows are in the database
  QStringList pendingLines_;
  bool redrawDue_ = false;
  QElapsedTimer lastShown_;
};

// The one conversion window, created (and shown) at the first call.
DataConversion* DataConversionInstance();

namespace legacy {
// After a completed run: the reference-list editors and the main window show the new data.
void refreshAfterConversion();
}  // namespace legacy
