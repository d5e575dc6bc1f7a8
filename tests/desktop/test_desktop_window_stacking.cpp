// On the real X11 platform: the print window of the HTML reports and a movable modal (the
// binder card preview's frame) are transient for the main window, which is what keeps a
// window manager from putting them behind it when the main window is clicked.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "platform/TextFiles.h"
#include "platform/Window.h"
#include "reporting/BrowserPrintWindow.h"

namespace {

class MainLike : public platform::Window {
 public:
  MainLike() {
    platform::WindowDesign design;
    design.title = QStringLiteral("Main");
    design.frame = platform::FrameKind::Document;
    applyDesign(design);
  }
};

class ModalLike : public platform::Window {
 public:
  ModalLike() {
    platform::WindowDesign design;
    design.title = QStringLiteral("Binder Card");
    design.frame = platform::FrameKind::MovableModal;
    design.width = 542;
    design.height = 352;
    design.resizable = false;
    applyDesign(design);
  }
};

// The X window a window is transient for, as xprop reads it; 0 when unset or xprop is missing.
quint64 transientFor(const QWidget* w) {
  QProcess p;
  p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_TRANSIENT_FOR")});
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return 0;
  const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
  const int hash = out.lastIndexOf(QLatin1Char('#'));
  return hash < 0 ? 0 : out.mid(hash + 1).trimmed().toULongLong(nullptr, 16);
}

bool haveXprop() {
  QProcess p;
  p.start(QStringLiteral("xprop"), {QStringLiteral("-version")});
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit;
}

}  // namespace

TEST(DesktopStacking, PrintWindowAndModalPreviewAreTransientForTheMainWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the X11 platform";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString page = dir.filePath(QStringLiteral("assets.html"));
  ASSERT_TRUE(platform::writeText(page, QStringLiteral("<html><body>Summary</body></html>")));

  MainLike main;
  main.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

  reporting::showReportFile(page);
  BrowserPrintWindow* print = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(print));
  EXPECT_TRUE(print->isWindow());
  EXPECT_EQ(print->windowType(), Qt::Tool);
  ASSERT_NE(print->windowHandle(), nullptr);
  EXPECT_EQ(print->windowHandle()->transientParent(), main.windowHandle());
  if (haveXprop()) {
    EXPECT_EQ(transientFor(print), main.winId());
  }

  // Clicking the main window (raised and active) leaves the print window open over it.
  main.raise();
  main.activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(print->isVisible());
  EXPECT_EQ(print->windowHandle()->transientParent(), main.windowHandle());

  ModalLike modal;
  modal.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
  ASSERT_NE(modal.windowHandle(), nullptr);
  EXPECT_EQ(modal.windowHandle()->transientParent(), main.windowHandle());
  if (haveXprop()) {
    EXPECT_EQ(transientFor(&modal), main.winId());
  }
  modal.close();
  platform::destroyInstance<BrowserPrintWindow>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
