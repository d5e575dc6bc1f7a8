// The report windows, each showing a report: every control a user can operate has a name a
// screen reader can announce.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "platform/ReportEngine.h"
#include "platform/TextFiles.h"
#include "reporting/BcReportWindow.h"
#include "reporting/BrowserPrintWindow.h"
#include "support/AccessibilityWalk.h"

namespace {

// Opens the two report windows with something to show, then walks the controls of each, collecting
// those without a spoken name. The browser print window gets a small HTML file written to a
// temporary folder, and the binder card preview gets a picture built in memory, so no database is
// needed. Both windows outlive the test body, so teardown destroys them and then delivers the
// deferred deletes, which no event loop would do here.
class ReportAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override {
    platform::destroyInstance<BrowserPrintWindow>();
    platform::destroyInstance<BcReportWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QTemporaryDir dir_;
  platform::FakeDialogs dialogs_;
};

TEST_F(ReportAccessibilityTest, EveryReportWindowNamesEveryControlAUserCanOperate) {
  const QString page = dir_.filePath("report.html");
  ASSERT_TRUE(platform::writeText(page, "<html><body><p>Grandfather clock</p></body></html>"));
  reporting::showReportFile(page);
  BrowserPrintWindow* print = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(print, nullptr);

  BcReportWindow* card = BcReportWindowInstance();
  QImage white(600, 500, QImage::Format_RGB32);
  white.fill(Qt::white);
  // One blank page at 72 dpi is enough, since only the controls around it are examined.
  card->setRptDoc(std::make_shared<const platform::report::Document>(std::vector<QImage>{white}, 72));
  card->Show();

  const struct {
    platform::Window* window;
    std::vector<const char*> reached;
  } cases[] = {
      {print, {"HTMLViewer1", "PrintButton1", "DoneButton"}},
      {card, {"ReportScrollbar2", "PrintButton", "DoneButton"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window->title().toStdString());
    QStringList checked;
    EXPECT_EQ(a11ywalk::unnamedControls(c.window, &checked).join("\n").toStdString(), "");
    // A walk that visited nothing would also report no unnamed controls, so these must be among
    // those checked.
    for (const char* name : c.reached) EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  }
  // The card's canvas is not in the lists above, so its spoken name is checked directly.
  EXPECT_EQ(a11ywalk::spokenNameOf(print, "HTMLViewer1"), "Report");
  EXPECT_EQ(a11ywalk::spokenNameOf(card, "ReportCanvas2"), "Binder card preview");
}

}  // namespace
