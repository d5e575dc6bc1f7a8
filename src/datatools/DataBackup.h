#pragma once
// The backup tool window: where the data live, when the last backup was made, and the
// button that packs the data folder into one zip archive at a place the user chooses.
#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class Label;
class ProgressBar;
class RectangleControl;
}  // namespace platform

class DataBackup : public platform::Window {
  Q_OBJECT
 public:
  DataBackup();

  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* BackupDataButton() const { return backupDataButton_; }
  platform::Label* Label2() const { return label2_; }
  platform::ProgressBar* ProgressBar1() const { return progressBar1_; }
  platform::Label* lastBackupLabel() const { return lastBackupLabel_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle1() const { return windowTitle1_; }
  platform::Canvas* logoCanvas1() const { return logoCanvas1_; }

  void Event_Open() override;
  void Event_Activate() override;
  bool Event_Close() override;
  void BackupDataButton_Action();
  void DoneButton_Action();

  bool isBusy() const { return busy_; }

 private:
  void CreateControls();
  void showProgress(int percent);

  platform::Label* label1_ = nullptr;
  platform::BevelButton* backupDataButton_ = nullptr;
  platform::Label* label2_ = nullptr;
  platform::ProgressBar* progressBar1_ = nullptr;
  platform::Label* lastBackupLabel_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle1_ = nullptr;
  platform::Canvas* logoCanvas1_ = nullptr;
  bool busy_ = false;
  qint64 lastPaint_ = 0;
};

// The one backup window, created (opened and shown) at the first call.
DataBackup* DataBackupInstance();
