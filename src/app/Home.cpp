#include "app/Home.h"

#include "app/Module1.h"
#include "app/Navigation.h"
#include "app/Resources.h"
#include "app/PinCheck.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include <QPixmap>

Home::Home() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Welcome to Stowbook");
  design.width = 404;
  design.height = 164;
  design.frame = platform::FrameKind::Document;
  design.resizable = false;
  design.closeBox = true;
  design.minimizeButton = false;
  design.maximizeButton = false;
  design.visible = true;
  design.backColor = QColor(0xFF, 0xFF, 0xFF);
  applyDesign(design);
  CreateControls();
}

void Home::CreateControls() {
  logoCanvas_ = platform::create<platform::Canvas>(content(), QStringLiteral("logoCanvas"),
                                                   QRect(90, 14, 207, 62));
  logoCanvas_->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo()));
  logoCanvas_->setFocusPolicy(Qt::NoFocus);

  label1_ = platform::create<platform::Label>(content(), QStringLiteral("Label1"),
                                              QRect(40, 98, 174, 22));
  label1_->setText(QStringLiteral("Please enter your PIN:"));
  label1_->setTextAlign(2);
  label1_->setTextColor(Qt::black);
  label1_->setTransparent(true);
  Label1_Open();

  pin_ = platform::create<platform::TextField>(content(), QStringLiteral("PIN"),
                                               QRect(224, 97, 68, 24));
  pin_->setPassword(true);
  pin_->setMask(QStringLiteral("####"));
  pin_->setTextColor(Qt::black);
  pin_->setBackColor(QColor(0xFF, 0xFF, 0xFF));
  pin_->setTextAlign(0);

  okButton_ = platform::create<platform::BevelButton>(content(), QStringLiteral("okButton"),
                                                      QRect(304, 97, 64, 24));
  okButton_->setCaption(QStringLiteral("Submit"));
  okButton_->setCaptionSize(14);
  okButton_->setCaptionColor(Qt::black);
  okButton_->setBackColor(QColor(0xF2, 0xEB, 0xD0));
  okButton_->setAcceptFocus(false);
  connect(okButton_, &platform::BevelButton::mouseDown, this,
          [this] { platform::guarded([&] { okButton_MouseDown(0, 0); }); });
}

void Home::Label1_Open() { label1_->setTextSize(16); }

bool Home::okButton_MouseDown(int, int) {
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
