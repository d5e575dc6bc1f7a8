#include "legacy/DataConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollBar>
#include <QTextCursor>

#include "app/Module1.h"
#include "app/Resources.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/FormControls.h"
#include "platform/HeaderBand.h"

namespace {

// How often a running conversion brings its log, count and bar onto the screen.
constexpr qint64 kShowEveryMs = 40;
}  // namespace

DataConversion::DataConversion() {
  applyDesign(platform::toolWindowDesign(QStringLiteral("Import Data"), 600, 448));
  CreateControls();
  platform::centreOnScreen(this);
}

DataConversion::~DataConversion() = default;

void DataConversion::CreateControls() {
  QWidget* c = content();
  label1_ = platform::makeTextLabel(
      c, QStringLiteral("Label1"), QRect(6, 55, 587, 99),
      QStringLiteral("Version 4 of Stowbook uses a new data format to improve speed and flexibility. "
                     "The conversion of your existing data to this format is required to use this new "
                     "software. If you want to import into a different database, please change your "
                     "data location through the Settings menu first then return to this option. When "
                     "ready, click the Convert Data Now button at the bottom. You will then be asked "
                     "to locate the data to be imported. "),
      {.textSize = 13, .multiline = true});

  convertDataButton_ = platform::makeCreamButton(c, QStringLiteral("ConvertDataButton"), QRect(225, 411, 140, 25),
                                                 QStringLiteral("Convert Data Now"));

  statusText_ = platform::create<platform::TextArea>(c, QStringLiteral("statusText"), QRect(31, 219, 539, 119));
  statusText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  statusText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  statusText_->setTextColor(Qt::black);
  statusText_->setBackColor(Qt::white);
  statusText_->setAccessibleName(QStringLiteral("Progress Log:"));

  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("DoneButton"), QRect(466, 411, 63, 25), QStringLiteral("Close"));
  statusSubText_ =
      platform::makeTextLabel(c, QStringLiteral("statusSubText"), QRect(31, 340, 535, 20), QString(), {.align = 1});
  // A screen reader speaks the running count itself; what the label is for is its description.
  statusSubText_->setAccessibleDescription(QStringLiteral("Conversion status"));
  label2_ = platform::makeTextLabel(c, QStringLiteral("Label2"), QRect(31, 176, 549, 20),
                                    QStringLiteral("Current Data Location:"));

  progressBar1_ = platform::create<platform::ProgressBar>(c, QStringLiteral("ProgressBar1"), QRect(32, 378, 535, 20));
  progressBar1_->setMaximum(100);
  progressBar1_->setValue(50);
  progressBar1_->setAccessibleName(QStringLiteral("Conversion progress"));
  progressBar1_->hide();

  doneLabel_ = platform::makeTextLabel(c, QStringLiteral("doneLabel"), QRect(34, 356, 530, 20), QStringLiteral(" "));
  doneLabel_->setAccessibleDescription(QStringLiteral("Conversion outcome"));
  label3_ =
      platform::makeTextLabel(c, QStringLiteral("Label3"), QRect(32, 197, 149, 20), QStringLiteral("Progress Log:"));

  platform::HeaderBandDesign band;
  band.title = QStringLiteral("Data Conversion (from old versions)");
  band.bandRect = QRect(0, 0, 599, 48);
  band.titleRect = QRect(162, 8, 417, 29);
  band.logoRect = QRect(2, 2, 132, 41);
  band.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  const platform::HeaderBand header = platform::createHeaderBand(c, band);
  rectangle1_ = header.rectangle;
  windowTitle_ = header.title;
  logoCanvas_ = header.logo;
  rectangle1_->setAccessibleName(band.title);

  platform::onPress(convertDataButton_, this, [this] { ConvertDataButton_Action(); });
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(); });
}

void DataConversion::Event_Activate() {
  const QString folder = Module1::gDataFolder;
  label2_->setText(QStringLiteral("Current data location: ") +
                   (folder.isEmpty() ? QStringLiteral("(none set)") : QDir::toNativeSeparators(folder)));
  label2_->setAccessibleName(label2_->text());
}

void DataConversion::ConvertDataButton_Action() {
  // A message box shown by the run lets events through; a second press then does nothing.
  if (running_) return;
  running_ = true;
  struct Done {
    DataConversion* w;
    ~Done() {
      w->running_ = false;
      try {
        w->flush();
      } catch (...) {  // nothing may leave the handler; the log stays as it is
      }
    }
  } done{this};

  legacy::RunSettings settings;
  settings.dataFolder = Module1::gDataFolder;
  settings.imagesInDatabase = Module1::gImagesInDatabase;
  legacy::RunEnd end = legacy::RunEnd::Failed;
  committed_ = false;
  QString fault;
  try {
    end = legacy::runConversion(*this, mDB_, settings);
  } catch (const std::exception& e) {
    fault = QStringLiteral("Sorry, the conversion stopped: ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    fault = QStringLiteral("Sorry, the conversion stopped");
  }
  if (!fault.isEmpty()) {
    // Before its commit the run's rows and photo copies were undone on the way out.
    try {
      log(fault + (committed_ ? QStringLiteral(".") : QStringLiteral("; nothing was converted.")), true);
    } catch (...) {  // the window itself fails: the line waits for the next redraw
    }
    if (!committed_) return;
    // The rows are in: the photo copies the run left waiting get their names now.
    legacy::finishConversionPhotos(settings.dataFolder);
    end = legacy::RunEnd::Completed;
  }
  if (end != legacy::RunEnd::Completed) return;

  convertDataButton_->hide();
  doneButton_->show();
  doneLabel_->setText(QStringLiteral("Done!"));
  doneLabel_->setAccessibleName(doneLabel_->text());
  mDB_.reset();
  legacy::refreshAfterConversion();
}

void DataConversion::DoneButton_Action() { close(); }

void DataConversion::log(const QString& line, bool redraw) {
  pendingLines_ << line;
  if (redraw) show(false);
}

void DataConversion::subStatus(const QString& text) {
  statusSubText_->setText(text);
  statusSubText_->setAccessibleName(text);
  show(false);
}

void DataConversion::showProgress(int value, int maximum) {
  progressBar1_->setMaximum(maximum);
  progressBar1_->setValue(value);
  progressBar1_->show();
}

void DataConversion::setProgress(int value) { progressBar1_->setValue(value); }

void DataConversion::flush() { show(true); }

void DataConversion::committed() { committed_ = true; }

void DataConversion::show(bool force) {
  if (!force && lastShown_.isValid() && lastShown_.elapsed() < kShowEveryMs) return;
  lastShown_.start();
  if (!pendingLines_.isEmpty()) {
    // One insertion for all waiting lines: each line follows a line break of its own.
    QTextCursor cursor(statusText_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + pendingLines_.join(QLatin1Char('\n')));
    pendingLines_.clear();
    statusText_->verticalScrollBar()->setValue(statusText_->verticalScrollBar()->maximum());
  }
  // The run does not return to the event loop: the changed controls are painted now, and
  // the windows get their pending paints (a closed dialog leaves a hole to fill). Input
  // waits until the run ends.
  if (isVisible()) {
    statusText_->viewport()->repaint();
    statusSubText_->repaint();
    progressBar1_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

bool DataConversion::Event_Close() { return running_; }

DataConversion* DataConversionInstance() { return platform::instance<DataConversion>(); }
