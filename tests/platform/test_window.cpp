/*
 * Drives real windows through creation, showing, resizing, input and closing, and runs delayed
 * calls through the event loop. A class's window comes from platform::instance, which constructs
 * it on first use, runs Event_Open while it is hidden and then shows it if its design says so. The
 * instance is shared by every caller in the process, so tests that create one end it again, by
 * destroyInstance or an accepted close, and then call flushDeletes. Exceptions thrown in handlers
 * surface as notices, which a FakeDialogs object records.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <stdexcept>

#include "platform/DeferredCall.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"

namespace {

// processEvents does not deliver DeferredDelete events, so objects given to deleteLater would live
// on into the next test. Naming the event type explicitly sends them now, for all receivers.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs the event loop until pred holds, or gives up after ms.
template <class P>
bool waitFor(P pred, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asks once more, so a condition that came true in the last round still counts. With a predicate
  // that is never true, waitFor serves as a plain delay that keeps events running.
  return pred();
}

// Reaches its own instance from Event_Open, as the main window does.
class SelfReaching : public platform::Window {
 public:
  static inline int constructed = 0;
  SelfReaching() {
    ++constructed;
    platform::WindowDesign d;
    d.title = "Stowbook";
    d.width = 400;
    d.height = 300;
    applyDesign(d);
  }
  void Event_Open() override {
    ++opens;
    // Asks for the instance while it is still being opened. It must already be registered at this
    // point, or the call would construct a second window and open that one in turn.
    fromOpen = platform::instance<SelfReaching>();
    visibleDuringOpen = isVisible();
  }
  int opens = 0;
  SelfReaching* fromOpen = nullptr;
  bool visibleDuringOpen = true;
};

TEST(WindowInstance, CreatedOnceHiddenAndReachableFromItsOwnOpen) {
  // The counter is static and outlives the windows, so it starts from zero here whatever ran
  // before.
  SelfReaching::constructed = 0;
  EXPECT_FALSE(platform::hasInstance<SelfReaching>());
  SelfReaching* a = platform::instance<SelfReaching>();
  SelfReaching* b = platform::instance<SelfReaching>();
  EXPECT_EQ(a, b);
  EXPECT_EQ(SelfReaching::constructed, 1);
  // The second instance call returns the existing window without opening it again.
  EXPECT_EQ(a->opens, 1);
  EXPECT_EQ(a->fromOpen, a);
  EXPECT_FALSE(a->isVisible());
  EXPECT_EQ(a->windowTitle(), "Stowbook");
  platform::destroyInstance<SelfReaching>();
  EXPECT_FALSE(platform::hasInstance<SelfReaching>());
  flushDeletes();
}

// Asks to be visible in its design, with a fixed size and no close box, and records whether it was
// already on screen during Event_Open.
class VisibleAtCreation : public platform::Window {
 public:
  VisibleAtCreation() {
    platform::WindowDesign d;
    d.width = 336;
    d.height = 152;
    d.frame = platform::FrameKind::MovableModal;
    d.resizable = false;
    d.closeBox = false;
    d.visible = true;
    applyDesign(d);
  }
  void Event_Open() override { visibleDuringOpen = isVisible(); }
  // Starts as true, so the test's check for false passes only if Event_Open really ran and found
  // the window hidden.
  bool visibleDuringOpen = true;
};

TEST(WindowInstance, DesignVisibleShowsAfterOpen) {
  auto* w = platform::instance<VisibleAtCreation>();
  EXPECT_FALSE(w->visibleDuringOpen);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->contentWidth(), 336);
  EXPECT_EQ(w->contentHeight(), 152);
  platform::destroyInstance<VisibleAtCreation>();
  flushDeletes();
}

// Closing is refused while keepOpen is set; an accepted close ends the instance.
class Closable : public platform::Window {
 public:
  static inline int closes = 0;
  bool keepOpen = false;
  // Returning true refuses the close; false lets it go ahead.
  bool Event_Close() override {
    ++closes;
    return keepOpen;
  }
};

TEST(WindowInstance, CloseCanBeRefusedOtherwiseTheNextCallMakesANewWindow) {
  Closable::closes = 0;
  auto* first = platform::instance<Closable>();
  first->Show();
  first->keepOpen = true;
  EXPECT_FALSE(first->close());
  EXPECT_TRUE(platform::hasInstance<Closable>());
  EXPECT_TRUE(first->isVisible());

  // A QPointer becomes null when its object is destroyed, so the test can ask about the window
  // after the deletion without touching freed memory.
  QPointer<Closable> guard(first);
  first->keepOpen = false;
  EXPECT_TRUE(first->close());
  EXPECT_EQ(Closable::closes, 2);
  EXPECT_FALSE(platform::hasInstance<Closable>());
  flushDeletes();
  EXPECT_TRUE(guard.isNull());

  // The addresses of the two windows are not compared, because the allocator may give the new one
  // the place of the old.
  auto* second = platform::instance<Closable>();
  EXPECT_TRUE(second->isOpened());
  platform::destroyInstance<Closable>();
  flushDeletes();
}

TEST(WindowInstance, ClosingAWindowTheCallerOwnsOnlyHidesIt) {
  Closable own;  // on the stack: must not be scheduled for deletion
  own.Show();
  EXPECT_TRUE(own.close());
  flushDeletes();
  EXPECT_FALSE(own.isVisible());
}

// Throws both kinds of exception a guard has to handle: a std::exception with a message, and a
// bare int that carries none.
class Throwing : public platform::Window {
 public:
  void Event_Open() override { throw std::runtime_error("boom"); }
  bool Event_MouseDown(int, int) override { throw 42; }
};

TEST(WindowGuard, ExceptionsInHandlersBecomeAMessageNotACrash) {
  // Must exist before the window is created, since Event_Open already throws inside the instance
  // call.
  platform::FakeDialogs fake;
  auto* w = platform::instance<Throwing>();
  EXPECT_EQ(fake.lastNotice(), "Sorry, an error occurred: boom");
  EXPECT_EQ(platform::instance<Throwing>(), w);  // still the class's window

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w->content(), &press);
  // The second notice comes from the thrown int. It has no message of its own, so only the common
  // beginning is compared below.
  EXPECT_EQ(fake.notices().size(), 2);
  EXPECT_TRUE(fake.lastNotice().startsWith("Sorry, an error occurred: "));

  EXPECT_FALSE(platform::guarded([] { throw std::logic_error("bad"); }));
  EXPECT_EQ(fake.lastNotice(), "Sorry, an error occurred: bad");
  EXPECT_TRUE(platform::guarded([] {}));
  // The fallback 7 is returned only when the function throws; otherwise its own result comes
  // through. The lambda states its return type because a body that only throws would be deduced as
  // void.
  EXPECT_EQ(platform::guardedValue(7, []() -> int { throw std::runtime_error("x"); }), 7);
  EXPECT_EQ(platform::guardedValue(7, [] { return 3; }), 3);
  platform::destroyInstance<Throwing>();
  flushDeletes();
}

// A window with a menu bar, as the main window has, whose design fixes the content size.
class MainLike : public platform::Window {
 public:
  MainLike() {
    // The menu bar is in place before the design is applied, so the height of 750 has to be met
    // with the bar already taking its share.
    setMenuBar(new QMenuBar(this));
    menuBar()->addMenu("File");
    platform::WindowDesign d;
    d.title = "Stowbook";
    d.width = 1024;
    d.height = 750;
    d.minWidth = 1024;
    d.minHeight = 750;
    d.maxWidth = 5000;
    d.maxHeight = 4000;
    applyDesign(d);
  }
  // Reads the size during the event itself, which shows that the content already has its new size
  // when the handler runs.
  void Event_Resized() override {
    ++resizes;
    lastW = contentWidth();
    lastH = contentHeight();
  }
  bool Event_MouseDown(int x, int y) override {
    clickX = x;
    clickY = y;
    return true;
  }
  void Event_Activate() override { ++activations; }
  int resizes = 0, lastW = 0, lastH = 0, clickX = -1, clickY = -1, activations = 0;
};

TEST(WindowDesign, ContentKeepsTheDesignSizeBelowAMenuBarAndItsLimits) {
  auto* w = platform::instance<MainLike>();
  EXPECT_EQ(w->contentWidth(), 1024);
  EXPECT_EQ(w->contentHeight(), 750);
  w->Show();
  // Checked again because showing the window lays out the menu bar, which must not eat into the
  // content.
  EXPECT_EQ(w->contentWidth(), 1024);
  EXPECT_EQ(w->contentHeight(), 750);
  EXPECT_GT(w->height(), 750);  // the menu bar lies above the content

  // Each side is held within its own limits: 800 by 600 becomes 1024 by 750, and 9000 by 9000
  // below becomes 5000 by 4000.
  w->setContentSize(800, 600);  // below the minimum
  EXPECT_EQ(w->contentWidth(), 1024);
  EXPECT_EQ(w->contentHeight(), 750);
  w->setContentSize(9000, 9000);  // above the maximum
  EXPECT_EQ(w->contentWidth(), 5000);
  EXPECT_EQ(w->contentHeight(), 4000);

  w->setContentSize(1200, 900);
  QCoreApplication::processEvents();
  // Only some resize is required, not an exact number, as one change of size may arrive in several
  // steps.
  EXPECT_GT(w->resizes, 0);
  EXPECT_EQ(w->lastW, 1200);
  EXPECT_EQ(w->lastH, 900);
  platform::destroyInstance<MainLike>();
  flushDeletes();
}

// A resizable window shown at its creation, with no menu bar, as the data tools are.
class ToolLike : public platform::Window {
 public:
  ToolLike() {
    platform::WindowDesign d;
    d.title = "Tool";
    d.width = 600;
    d.height = 214;
    d.visible = true;
    applyDesign(d);
  }
};

TEST(WindowDesign, AResizableWindowShownAtCreationKeepsItsDesignSize) {
  auto* w = platform::instance<ToolLike>();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->contentWidth(), 600);
  EXPECT_EQ(w->contentHeight(), 214);
  // With no menu bar, the window's height equals the content's height.
  EXPECT_EQ(w->height(), 214);
  platform::destroyInstance<ToolLike>();
  flushDeletes();
}

TEST(WindowEvents, MouseDownInContentCoordinatesAndActivation) {
  auto* w = platform::instance<MainLike>();
  w->Show();
  // The point is relative to the content widget. The handler must get 12 and 34 unchanged, without
  // the height of the menu bar added.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), QPointF(12, 34), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w->content(), &press);
  EXPECT_EQ(w->clickX, 12);
  EXPECT_EQ(w->clickY, 34);

  // Show may already have activated the window, so the count is compared with its value just
  // before the event.
  const int before = w->activations;
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(w, &activate);
  EXPECT_EQ(w->activations, before + 1);
  platform::destroyInstance<MainLike>();
  flushDeletes();
}

struct FrameCase {
  platform::FrameKind frame;
  Qt::WindowType type;
  Qt::WindowModality modality;
};

TEST(WindowDesign, FrameKindsMapToWindowTypesAndModality) {
  // MovableModal and ModelessDialog share the type Qt::Dialog and differ only in modality, so both
  // columns are needed to tell the kinds apart.
  const FrameCase cases[] = {
      {platform::FrameKind::Document, Qt::Window, Qt::NonModal},
      {platform::FrameKind::MovableModal, Qt::Dialog, Qt::ApplicationModal},
      {platform::FrameKind::Floating, Qt::Tool, Qt::NonModal},
      {platform::FrameKind::Sheet, Qt::Sheet, Qt::ApplicationModal},
      {platform::FrameKind::ModelessDialog, Qt::Dialog, Qt::NonModal},
  };
  for (const FrameCase& c : cases) {
    // A new window for each case, so flags set by one design cannot carry over to the next.
    platform::Window w;
    platform::WindowDesign d;
    d.frame = c.frame;
    w.applyDesign(d);
    EXPECT_EQ(w.windowType(), c.type) << int(c.frame);
    EXPECT_EQ(w.windowModality(), c.modality) << int(c.frame);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  }
  platform::Window fixed;
  platform::WindowDesign d;
  d.width = 300;
  d.height = 200;
  d.resizable = false;
  d.closeBox = false;
  fixed.applyDesign(d);
  EXPECT_FALSE(fixed.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(fixed.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize());  // the user cannot resize it
  EXPECT_EQ(fixed.contentWidth(), 300);
  // Equal minimum and maximum would block this change, so both limits have to move with the new
  // size: wider from 300 to 320 and lower from 200 to 180.
  fixed.setContentSize(320, 180);  // the program still can
  EXPECT_EQ(fixed.contentWidth(), 320);
  EXPECT_EQ(fixed.contentHeight(), 180);
  EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize());
}

class Modal : public platform::Window {};

TEST(WindowModal, ShowModalReturnsWhenTheWindowHides) {
  auto* w = platform::instance<Modal>();
  platform::DeferredCall hideLater;
  // Scheduled before ShowModal, because that call does not return until the window hides. The
  // delayed call runs in the event loop inside it.
  hideLater.schedule(10, [w] { w->Hide(); }, w);
  w->ShowModal();
  EXPECT_FALSE(w->isVisible());
  platform::destroyInstance<Modal>();
  flushDeletes();
}

TEST(DeferredCall, RunsOnceAndCanBeReplacedOrCancelled) {
  int a = 0, b = 0;
  platform::DeferredCall call;
  call.schedule(5, [&] { ++a; });
  call.schedule(5, [&] { ++b; });  // replaces the first
  EXPECT_TRUE(call.isPending());
  EXPECT_TRUE(waitFor([&] { return b == 1; }));
  // Runs events for 30 ms, well beyond the 5 ms delay, so a replaced call that was still alive
  // would have had time to run.
  waitFor([] { return false; }, 30);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_FALSE(call.isPending());

  call.schedule(5, [&] { ++a; });
  call.cancel();
  waitFor([] { return false; }, 30);
  EXPECT_EQ(a, 0);

  auto* context = new QObject;
  call.schedule(5, [&] { ++a; }, context);
  delete context;  // the owner is gone: the call must not run
  waitFor([] { return false; }, 30);
  EXPECT_EQ(a, 0);
  // A deleted context also ends the pending state, not just the call.
  EXPECT_FALSE(call.isPending());
}

TEST(DeferredCall, AnExceptionInTheCallIsReported) {
  platform::FakeDialogs fake;
  platform::DeferredCall call;
  // Nothing around the call can catch this exception, and Qt does not support exceptions passing
  // through its event loop, so it has to be caught and reported where the call is run.
  call.schedule(0, [] { throw std::runtime_error("late"); });
  EXPECT_TRUE(waitFor([&] { return !fake.notices().isEmpty(); }));
  EXPECT_EQ(fake.lastNotice(), "Sorry, an error occurred: late");
}

}  // namespace
