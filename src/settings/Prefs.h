#pragma once
// The preferences window. Minimal for now: it shows the data location and lets the user
// leave; choosing a data folder, the PIN and the storage mode come with its full form.
#include "platform/Window.h"

namespace platform { class TextField; }

class Prefs : public platform::Window {
  Q_OBJECT
 public:
  Prefs();

  platform::TextField* dataLocFld() const { return dataLocFld_; }

  bool Event_Close() override;

 private:
  platform::TextField* dataLocFld_ = nullptr;
};

Prefs* PrefsInstance();
