#pragma once
// The preferences window: the data folder, the PIN and the photo storage mode, and the
// window in which the first-run set-up happens. What it shows at each activation and what
// its save does live in PrefsRules and PrefsSave; the handlers here only move values
// between those and the controls.
#include <QString>

#include "platform/Window.h"
#include "settings/PrefsRules.h"
#include "settings/PrefsSave.h"

class QEvent;

namespace platform {
class BevelButton;
class Canvas;
class CheckBox;
class Label;
class RectangleControl;
class TextField;
}  // namespace platform

class Prefs : public platform::Window {
  Q_OBJECT
 public:
  Prefs();

  // ---- Properties ---------------------------------------------------------------------
  QString origDataPath;   // the folder shown at the last activation
  QString newDataPath;    // the folder to become the data folder
  bool bCreateDB = false; // the user agreed to a new database in the chosen folder
  bool makeDataFolder = false;  // newDataPath is a folder the save makes when it is not there

  // ---- Controls, in creation order ----------------------------------------------------
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Canvas* logoCanvas1() const { return logoCanvas1_; }
  platform::Label* windowTitle1() const { return windowTitle1_; }
  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* changeButton() const { return changeButton_; }
  platform::BevelButton* saveButton() const { return saveButton_; }
  platform::TextField* dataLocFld() const { return dataLocFld_; }
  platform::CheckBox* pinCheckbox() const { return pinCheckbox_; }
  platform::BevelButton* cancelButton() const { return cancelButton_; }
  platform::Label* Label3() const { return label3_; }
  platform::TextField* pinFld() const { return pinFld_; }
  platform::Label* Label4() const { return label4_; }
  platform::CheckBox* imagesCheckbox1() const { return imagesCheckbox1_; }
  platform::Label* prefsLocLabel() const { return prefsLocLabel_; }
  platform::Label* lblPrefPath() const { return lblPrefPath_; }
  platform::BevelButton* quitButton() const { return quitButton_; }
  platform::Label* prefLabel() const { return prefLabel_; }
  // Says which photos of the folder shown the storage chosen leaves unshown; hidden when none.
  platform::Label* storageNote() const { return storageNote_; }

  // ---- Handlers -----------------------------------------------------------------------
  bool windowTitle1_MouseDown(int x, int y);
  bool changeButton_MouseDown(int x, int y);
  bool saveButton_MouseDown(int x, int y);
  bool cancelButton_MouseDown(int x, int y);
  bool quitButton_MouseDown(int x, int y);

  void Event_Open() override;
  // Refills the window from the module state, except for an activation that only returns
  // from one of the window's own dialogs: that one keeps what the user just chose.
  void Event_Activate() override;
  bool Event_Close() override;

  // The outside world of the save (tests replace parts of it).
  void setSaveHooks(const settings::PrefsSaveHooks& hooks) { saveHooks_ = hooks; }
  // What the last press of "Save Changes" ended in.
  const settings::PrefsSaveResult& lastSaveResult() const { return lastSave_; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Marks the time a handler of this window runs, during which its own dialogs may take
  // and give back the activation.
  class OwnDialogs;
  void CreateControls();
  void refill();
  void requestQuit();
  void showStorageNote();

  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Canvas* logoCanvas1_ = nullptr;
  platform::Label* windowTitle1_ = nullptr;
  platform::Label* label1_ = nullptr;
  platform::BevelButton* changeButton_ = nullptr;
  platform::BevelButton* saveButton_ = nullptr;
  platform::TextField* dataLocFld_ = nullptr;
  platform::CheckBox* pinCheckbox_ = nullptr;
  platform::BevelButton* cancelButton_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::TextField* pinFld_ = nullptr;
  platform::Label* label4_ = nullptr;
  platform::CheckBox* imagesCheckbox1_ = nullptr;
  platform::Label* prefsLocLabel_ = nullptr;
  platform::Label* lblPrefPath_ = nullptr;
  platform::BevelButton* quitButton_ = nullptr;
  platform::Label* prefLabel_ = nullptr;
  platform::Label* storageNote_ = nullptr;

  int handlerDepth_ = 0;
  bool skipNextActivation_ = false;
  bool pinTouched_ = false;
  settings::PrefsState state_ = settings::PrefsState::FirstRun;
  settings::FolderDatabase shownDatabase_;  // of the folder dataLocFld names
  settings::PrefsSaveHooks saveHooks_;
  settings::PrefsSaveResult lastSave_;
};

Prefs* PrefsInstance();
