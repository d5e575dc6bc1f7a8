#pragma once
// The restore tool window: a backup archive and a folder are chosen, the archive is
// unpacked into that folder, and the folder becomes the data folder.
#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class Label;
class RectangleControl;
class TextField;
}  // namespace platform

class DataRestore : public platform::Window {
  Q_OBJECT
 public:
  DataRestore();

  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* RestoreDataButton() const { return restoreDataButton_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }
  platform::Label* Label3() const { return label3_; }
  platform::Label* Label2() const { return label2_; }
  platform::BevelButton* setFileButton() const { return setFileButton_; }
  platform::TextField* restoreLoc() const { return restoreLoc_; }
  platform::Label* Label4() const { return label4_; }
  platform::TextField* backupFile() const { return backupFile_; }
  platform::BevelButton* selectFolderButton() const { return selectFolderButton_; }
  platform::Label* currentDataLabel() const { return currentDataLabel_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle1() const { return windowTitle1_; }
  platform::Canvas* logoCanvas1() const { return logoCanvas1_; }

  void Event_Open() override;
  bool Event_Close() override;
  void RestoreDataButton_Action();
  void DoneButton_Action();
  bool setFileButton_MouseDown(int x, int y);
  bool selectFolderButton_MouseDown(int x, int y);

 private:
  void showCurrentDataLocation();
  void CreateControls();

  platform::Label* label1_ = nullptr;
  platform::BevelButton* restoreDataButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::Label* label2_ = nullptr;
  platform::BevelButton* setFileButton_ = nullptr;
  platform::TextField* restoreLoc_ = nullptr;
  platform::Label* label4_ = nullptr;
  platform::TextField* backupFile_ = nullptr;
  platform::BevelButton* selectFolderButton_ = nullptr;
  platform::Label* currentDataLabel_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle1_ = nullptr;
  platform::Canvas* logoCanvas1_ = nullptr;
  bool busy_ = false;
};

// The one restore window, created (opened and shown) at the first call.
DataRestore* DataRestoreInstance();

namespace datatools {
// The restore's diagnostics: one line to the system debug log (category "stowbook.restore").
void restoreDebugLog(const QString& line);
}  // namespace datatools
