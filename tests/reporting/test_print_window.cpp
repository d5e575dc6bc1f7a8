// The print window: one window reused while open, a fresh one after "Close", its layout
// on resize, a cancelled print, and the Edit menu reaching the report text.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/MenuBar1.h"
#include "assets/QtPrinters.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/TextFiles.h"
#include "reporting/BrowserPrintWindow.h"

namespace {

// Fixture for tests that share one window reachable through platform::existingInstance. Pages are
// written into a temporary folder that outlives the window, since TearDown destroys the window
// before the members go.
class PrintWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Without this, a window left open by one test would be reused by the next. The posted deferred
  // deletes are delivered here because no event loop runs between tests to do it.
  void TearDown() override {
    platform::destroyInstance<BrowserPrintWindow>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The body goes into the page unescaped, so it must be valid HTML text. EXPECT_TRUE is used
  // because a fatal ASSERT cannot return from a function with a result.
  QString pageFile(const QString& name, const QString& body) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(platform::writeText(path, "<html><body>" + body + "</body></html>"));
    return path;
  }
  // Deferred deletes are sent explicitly since processEvents alone does not deliver them when no
  // event loop is running.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  QTemporaryDir dir;
  platform::FakeDialogs dialogs;
};

}  // namespace

TEST_F(PrintWindowTest, DesignControlsAndOneWindowWhileOpen) {
  reporting::showReportFile(pageFile("a.html", "First"));
  BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>();
  // Fatal, because every later check dereferences w.
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title(), "Print");
  EXPECT_EQ(w->contentWidth(), 600);
  EXPECT_EQ(w->contentHeight(), 547);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(platform::windowGeometry(w->HTMLViewer1()), QRect(20, 20, 560, 470));
  // In the 600 x 547 content area this leaves 600 - 499 - 80 = 21 pixels on the right and 547 -
  // 503 - 25 = 19 below, the margins the resize check reuses.
  EXPECT_EQ(platform::windowGeometry(w->PrintButton1()), QRect(499, 503, 80, 25));
  EXPECT_EQ(platform::windowGeometry(w->DoneButton()), QRect(424, 503, 63, 25));
  EXPECT_EQ(w->PrintButton1()->caption(), "Print...");
  EXPECT_EQ(w->DoneButton()->caption(), "Close");
  EXPECT_EQ(w->PrintButton1()->captionSize(), platform::kDefaultTextSize);
  EXPECT_EQ(w->DoneButton()->captionSize(), 14);
  for (platform::BevelButton* b : {w->PrintButton1(), w->DoneButton()}) {
    EXPECT_EQ(b->backColor(), QColor(0xF2, 0xEB, 0xD0));
    EXPECT_EQ(b->captionColor(), QColor(Qt::black));
  }
  EXPECT_TRUE(w->design().resizable);
  EXPECT_TRUE(w->design().minimizeButton && w->design().maximizeButton && w->design().closeBox);
  for (QWidget* c : {static_cast<QWidget*>(w->HTMLViewer1()), static_cast<QWidget*>(w->PrintButton1()),
                     static_cast<QWidget*>(w->DoneButton())})
    EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();

  reporting::showReportFile(pageFile("b.html", "Second"));
  // The same pointer shows reuse; the text check after it shows that the page was replaced.
  EXPECT_EQ(platform::existingInstance<BrowserPrintWindow>(), w);
  EXPECT_TRUE(w->HTMLViewer1()->toPlainText().contains("Second"));

  // Enlarged: the view and "Close" stay, "Print..." keeps its margins to the corner.
  w->setContentSize(800, 700);
  // Pending resize events must run before the geometry is read.
  settle();
  EXPECT_EQ(platform::windowGeometry(w->HTMLViewer1()), QRect(20, 20, 560, 470));
  EXPECT_EQ(platform::windowGeometry(w->DoneButton()), QRect(424, 503, 63, 25));
  // With the margins of 21 and 19 kept, the button moves to (699, 656).
  EXPECT_EQ(platform::windowGeometry(w->PrintButton1()), QRect(800 - 21 - 80, 700 - 19 - 25, 80, 25));
}

TEST_F(PrintWindowTest, CloseDestroysTheWindowAndTheNextReportGetsAFreshOne) {
  reporting::showReportFile(pageFile("a.html", "First"));
  BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>();
  // A size other than the design's, so that 600 x 547 further down can only come from a new
  // window. Comparing pointers would not do, as a new object may get the freed address.
  w->setContentSize(700, 600);
  w->DoneButton()->press();
  // After this w dangles and must not be used.
  settle();
  EXPECT_FALSE(platform::hasInstance<BrowserPrintWindow>());

  reporting::showReportFile(pageFile("b.html", "Second"));
  BrowserPrintWindow* again = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->contentWidth(), 600);
  EXPECT_EQ(again->contentHeight(), 547);
  EXPECT_TRUE(again->HTMLViewer1()->toPlainText().contains("Second"));
}

TEST_F(PrintWindowTest, CancelledPrintLeavesTheWindowAsItWas) {
  reporting::showReportFile(pageFile("a.html", "Report"));
  BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>();
  const QString pdf = dir.filePath("out.pdf");
  // With a PDF target set, a print that went ahead despite the refusal would leave a file to find.
  dialogs.setPrintToPdf(pdf);
  dialogs.queuePrintAnswer(false);
  w->PrintButton1()->press();
  // Shows that the print question was asked, so the missing PDF is due to the answer and not to a
  // dead button.
  EXPECT_EQ(dialogs.texts(platform::FakeDialogs::Kind::Print).size(), 1);
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->HTMLViewer1()->toPlainText().contains("Report"));
}

TEST_F(PrintWindowTest, EditMenuCopyAndSelectAllReachTheReport) {
  reporting::showReportFile(pageFile("a.html", "Grandfather clock"));
  BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>();
  w->activateWindow();
  w->HTMLViewer1()->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != w->HTMLViewer1()) GTEST_SKIP() << "no keyboard focus on this platform";
  // Emptied first, so the text found later must come from EditCopy.
  QApplication::clipboard()->clear();
  MenuBar1Instance()->item("EditSelectAll")->trigger();
  MenuBar1Instance()->item("EditCopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Grandfather clock");
  // Nothing in a report is changed from the menu.
  MenuBar1Instance()->item("EditCut")->trigger();
  // The whole report is still selected, so a working cut or clear would empty it.
  MenuBar1Instance()->item("EditClear")->trigger();
  EXPECT_TRUE(w->HTMLViewer1()->toPlainText().contains("Grandfather clock"));
  releaseMenuBar();
}
