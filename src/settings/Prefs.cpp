#include "settings/Prefs.h"

#include "app/Module1.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

Prefs::Prefs() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Preferences");
  design.width = 560;
  design.height = 120;
  design.resizable = false;
  design.maximizeButton = false;
  design.destroyOnClose = false;
  applyDesign(design);

  auto* label = platform::create<platform::Label>(content(), QStringLiteral("dataLocLabel"),
                                                  QRect(20, 20, 520, 20));
  label->setText(QStringLiteral("Data location:"));
  dataLocFld_ = platform::create<platform::TextField>(content(), QStringLiteral("dataLocFld"),
                                                      QRect(20, 46, 520, 24));
}

bool Prefs::Event_Close() {
  // Without a complete set-up there is nothing to go back to.
  if (!Module1::gDataPathFound || !Module1::gPrefsFileFound) {
    platform::dialogs().quit();
    return false;
  }
  hide();
  return true;
}

Prefs* PrefsInstance() { return platform::instance<Prefs>(); }
