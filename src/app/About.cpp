#include "app/About.h"

#include "app/Navigation.h"
#include "app/Resources.h"
#include "app/PrefsFile.h"
#include "app/Startup.h"
#include "platform/Controls.h"
#include "platform/Database.h"

#include <QPixmap>
#include <QTimer>

namespace {
constexpr int kReadAheadDelayMs = 100;
}  // namespace

About::About() : mDB_(std::make_unique<platform::Database>()) {
  platform::WindowDesign design;
  design.title = QStringLiteral("Stowbook");
  design.width = 336;
  design.height = 152;
  design.frame = platform::FrameKind::MovableModal;
  design.resizable = false;
  design.closeBox = false;
  design.minimizeButton = false;
  design.maximizeButton = false;
  design.visible = true;
  design.destroyOnClose = false;
  design.backColor = QColor(0xFF, 0xFF, 0xFF);
  applyDesign(design);
  CreateControls();
}

About::~About() = default;

void About::CreateControls() {
  logoCanvas_ = platform::create<platform::Canvas>(content(), QStringLiteral("logoCanvas"),
                                                   QRect(67, 11, 207, 62));
  logoCanvas_->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo()));
  logoCanvas_->setFocusPolicy(Qt::NoFocus);
  connect(logoCanvas_, &platform::Canvas::mouseDown, this,
          [this](QPoint pos, Qt::MouseButton, Qt::KeyboardModifiers) {
            platform::guarded([&] { logoCanvas_MouseDown(pos.x(), pos.y()); });
          });

  label1_ = platform::create<platform::Label>(content(), QStringLiteral("Label1"),
                                              QRect(0, 88, 336, 16));
  label1_->setText(kVersionText);
  label1_->setTextAlign(1);
  label1_->setTextColor(Qt::black);
  Label1_Open();

  label2_ = platform::create<platform::Label>(content(), QStringLiteral("Label2"),
                                              QRect(10, 116, 326, 16));
  label2_->setText(QStringLiteral("Home and business inventory"));
  label2_->setTextAlign(1);
  label2_->setTextSize(0);
  label2_->setTextColor(Qt::black);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setSingleShot(false);
  timer1_->setInterval(1000);
  // A coarse timer of a second fires up to 50 ms early or late: the splash stays its second.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, [this] { platform::guarded([&] { Timer1_Action(); }); });
}

void About::Label1_Open() { label1_->setTextSize(16); }

void About::Event_Open() {
  app::setPrefsSearchFolder();
  timer1_->start(1000);
  // The second is the splash's; the main window's rows are read meanwhile, once the splash
  // has had time to be drawn, so that the list shows soon after it. The decision still
  // waits for the tick.
  QTimer::singleShot(kReadAheadDelayMs, this, [] { platform::guarded([] { app::prepareStartupAhead(); }); });
}

void About::Timer1_Action() {
  timer1_->stop();
  const app::NextWindow next = app::runStartupDecision(*mDB_);
  Hide();
  app::showNextWindow(next);
}

bool About::logoCanvas_MouseDown(int, int) {
  AboutInstance()->Hide();
  return false;
}

bool About::Event_MouseDown(int, int) {
  AboutInstance()->Hide();
  return false;
}

bool About::Event_Close() {
  // The splash is only ever hidden: its timer must still run the start-up decision.
  Hide();
  return true;
}

About* AboutInstance() { return platform::instance<About>(); }
