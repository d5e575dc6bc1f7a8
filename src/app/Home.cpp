/*
 * Builds the PIN window and decides what a press of "Submit" leads to. The constructor applies the
 * frame design and then creates the controls, whose press handler passes the typed text and the
 * shared Module1 state to app::checkPin. A wrong PIN gives a notice and leaves the window open,
 * while a right one hides it and opens the main window or the preferences. Event_Close quits the
 * program, so a right PIN hides the window instead of closing it.
 */
#include "app/Home.h"

#include "app/Module1.h"
#include "app/Navigation.h"
#include "app/Resources.h"
#include "app/PinCheck.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"

#include <QPixmap>

Home::Home() {
  platform::WindowDesign design =
      platform::fixedDialogDesign(QStringLiteral("Welcome to Stowbook"), 404, 164, platform::FrameKind::Document);
  design.backColor = QColor(0xFF, 0xFF, 0xFF);
  applyDesign(design);
  CreateControls();
}

void Home::CreateControls() {
  logoCanvas_ = platform::create<platform::Canvas>(content(), QStringLiteral("logoCanvas"),
                                                   QRect(90, 14, 207, 62));
  logoCanvas_->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo()));
  logoCanvas_->setFocusPolicy(Qt::NoFocus);

  label1_ = platform::makeTextLabel(content(), QStringLiteral("Label1"), QRect(40, 98, 174, 22),
                                    QStringLiteral("Please enter your PIN:"),
                                    {.textSize = 14, .align = 2, .spoken = platform::LabelSpoken::Unset});
  // Must follow the creation of label1_, which it dereferences; it raises the text size from the
  // 14 given above to 16.
  Label1_Open();

  pin_ = platform::create<platform::TextField>(content(), QStringLiteral("PIN"),
                                               QRect(224, 97, 68, 24));
  pin_->setPassword(true);
  pin_->setMask(QStringLiteral("####"));
  pin_->setTextColor(Qt::black);
  pin_->setBackColor(QColor(0xFF, 0xFF, 0xFF));
  pin_->setTextAlign(0);

  okButton_ = platform::makeCreamButton(content(), QStringLiteral("okButton"), QRect(304, 97, 64, 24),
                                        QStringLiteral("Submit"));
  // The handler ignores its coordinates, so 0, 0 stands for any press position.
  platform::onPress(okButton_, this, [this] { okButton_MouseDown(0, 0); });
}

void Home::Label1_Open() { label1_->setTextSize(16); }

bool Home::okButton_MouseDown(int, int) {
  // The PIN and both flags are read from Module1 at each press, so a change made while the window
  // is open counts.
  const app::PinCheckResult result = app::checkPin(pin_->text(), Module1::gPIN,
                                                   Module1::gDataPathFound, Module1::gPrefsFileFound);
  switch (result) {
    case app::PinCheckResult::Wrong:
      platform::dialogs().notice(app::kWrongPinMessage);
      break;
    case app::PinCheckResult::ShowAssetDef:
      HomeInstance()->Hide();
      app::showMainWindow();
      break;
    case app::PinCheckResult::ShowPrefs:
      HomeInstance()->Hide();
      app::showPreferences();
      break;
  }
  return false;
}

bool Home::Event_Close() {
  platform::dialogs().quit();
  return false;
}

Home* HomeInstance() { return platform::instance<Home>(); }
