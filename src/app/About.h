#pragma once
// The splash window: the logo and the version, and on its timer's first tick the
// start-up decision.
#include "platform/Window.h"

#include <memory>

class QTimer;
namespace platform {
class Canvas;
class Database;
class Label;
}

class About : public platform::Window {
  Q_OBJECT
 public:
  About();
  ~About() override;

  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::Label* Label1() const { return label1_; }
  platform::Label* Label2() const { return label2_; }
  QTimer* Timer1() const { return timer1_; }
  platform::Database* mDB() const { return mDB_.get(); }

  void Event_Open() override;
  bool Event_MouseDown(int x, int y) override;
  bool Event_Close() override;
  bool logoCanvas_MouseDown(int x, int y);
  void Label1_Open();
  // Runs the start-up decision; the timer is switched off before anything else, so a
  // message shown on the way cannot let the timer run the decision again.
  void Timer1_Action();

 private:
  void CreateControls();
  platform::Canvas* logoCanvas_ = nullptr;
  platform::Label* label1_ = nullptr;
  platform::Label* label2_ = nullptr;
  QTimer* timer1_ = nullptr;
  std::unique_ptr<platform::Database> mDB_;
};

About* AboutInstance();

inline const QString kVersionText = QStringLiteral("v4.07");
