#pragma once
// The PIN window, shown at start when the data set asks for a PIN.
#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class Label;
class TextField;
}

class Home : public platform::Window {
  Q_OBJECT
 public:
  Home();

  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::Label* Label1() const { return label1_; }
  platform::TextField* PIN() const { return pin_; }
  platform::BevelButton* okButton() const { return okButton_; }

  void Label1_Open();
  // Checks the entry against the stored PIN; runs on the mouse press on "Submit" only.
  bool okButton_MouseDown(int x, int y);
  bool Event_Close() override;

 private:
  void CreateControls();
  platform::Canvas* logoCanvas_ = nullptr;
  platform::Label* label1_ = nullptr;
  platform::TextField* pin_ = nullptr;
  platform::BevelButton* okButton_ = nullptr;
};

Home* HomeInstance();
