// The asset form's text areas with the desktop's own clipboard (X11): a paste over a
// selection, by key, by Edit > Paste and by the middle button, whatever the clipboard holds:
// nothing at all (as right after login), another program's text or picture, or our own.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

constexpr auto kOwnerFlag = "--own-clipboard";
constexpr auto kOldText = "Oak chest, three drawers";

// Runs this program once more as another desktop client that owns the clipboard with
// text or a picture, until the test ends it.
class OtherProgram {
 public:
  explicit OtherProgram(const QString& kind) {
    // The desktop tells every program of a new clipboard owner by an event.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &context_, [this] { told_ = true; });
    process_.setProgram(QCoreApplication::applicationFilePath());
    process_.setArguments({QString::fromLatin1(kOwnerFlag), kind});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    started_ = process_.waitForStarted(10000) && process_.waitForReadyRead(10000) &&
               process_.readLine().trimmed() == "ready";
  }
  ~OtherProgram() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // Started, owning the clipboard, and known here as its owner.
  bool ready() {
    for (int waited = 0; started_ && !told_ && waited < 5000; waited += 20) QTest::qWait(20);
    return started_ && told_ && !QGuiApplication::clipboard()->ownsClipboard();
  }

 private:
  QObject context_;
  QProcess process_;
  bool started_ = false;
  bool told_ = false;
};

class DesktopClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display; test.sh runs these tests under Xvfb";
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
    {
      platform::Database db(Module1::dbFilePath());
      ASSERT_TRUE(db.open());
      ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Chest')"));
      const qint64 id = db.lastRowId();
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID, cDescription, cNotes) VALUES (?, ?, ?)",
                             {id, QString::fromLatin1(kOldText), QString::fromLatin1(kOldText)}));
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
    }
    window_ = AssetDefInstance();
    window_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    ASSERT_GT(window_->AssetList()->rowCount(), 0);
    window_->AssetList()->setListIndex(0);  // the asset opens in the form
    ASSERT_EQ(window_->description()->text(), kOldText);
  }
  void TearDown() override {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QGuiApplication::clipboard()->clear();
    window_ = nullptr;
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }

  // Focuses the area as a click would and selects all its text by key.
  void focusAndSelectAll(platform::TextArea* area) {
    window_->activateWindow();
    area->setFocus(Qt::MouseFocusReason);
    (void)QTest::qWaitForWindowActive(window_, 2000);  // the key click below tells whether it worked
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(area->textCursor().hasSelection());
  }
  void pasteEveryWay(platform::TextArea* area) {
    focusAndSelectAll(area);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    focusAndSelectAll(area);
    EXPECT_TRUE(app::runStandardEditCommand(QStringLiteral("EditPaste")));
  }

  platform::FakeDialogs dialogs_;
  QTemporaryDir dir_;
  AssetDef* window_ = nullptr;
};

}  // namespace

TEST_F(DesktopClipboardTest, APasteOverASelectionWithAnEmptyClipboardKeepsTheText) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear(QClipboard::Clipboard);
  clipboard->clear(QClipboard::Selection);
  QTest::qWait(50);
  ASSERT_TRUE(clipboard->mimeData()->formats().isEmpty()) << "the desktop clipboard is not empty";

  for (platform::TextArea* area : {static_cast<platform::TextArea*>(window_->description()),
                                   static_cast<platform::TextArea*>(window_->notes())}) {
    SCOPED_TRACE(area->objectName().toStdString());
    if (area == window_->notes()) window_->TabPanel1()->setValue(5);
    pasteEveryWay(area);
    EXPECT_EQ(area->text(), kOldText);
    // The middle button pastes the primary selection; selecting made it ours, so let it go.
    clipboard->clear(QClipboard::Selection);
    QTest::mouseClick(area->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(area->text(), kOldText);
  }
  EXPECT_FALSE(window_->bChangesMade);
}

TEST_F(DesktopClipboardTest, APasteOverASelectionTakesOnlyTextWhateverTheClipboardHolds) {
  platform::TextArea* area = window_->description();
  {
    OtherProgram picture(QStringLiteral("picture"));
    ASSERT_TRUE(picture.ready());
    pasteEveryWay(area);
    EXPECT_EQ(area->text(), kOldText);
  }
  {
    QImage ours(8, 8, QImage::Format_RGB32);
    ours.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(ours);
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    pasteEveryWay(area);
    EXPECT_EQ(area->text(), kOldText);
  }
  EXPECT_FALSE(window_->bChangesMade);
  {
    OtherProgram text(QStringLiteral("text"));
    ASSERT_TRUE(text.ready());
    focusAndSelectAll(area);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(area->text(), "Walnut desk from the other program");
  }
  EXPECT_TRUE(window_->bChangesMade);
  QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(area->text(), kOldText);
}

// The other program: owns the clipboard until it is ended (or after a minute).
int runClipboardOwner(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (kind == QLatin1String("picture")) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(picture);
  } else {
    QGuiApplication::clipboard()->setText(QStringLiteral("Walnut desk from the other program"));
  }
  QTest::qWait(100);
  fputs("ready\n", stdout);
  fflush(stdout);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  return app.exec();
}
