/*
 * Checks the program's message boxes, file choosers and open-with calls in two ways: through a
 * scripted fake that records what was asked, and through the real Qt dialogs fed with simulated
 * input. Callers reach either through platform::dialogs(), which gives the FakeDialogs object
 * while one lives and a QtDialogs once it is gone. A fake test therefore creates its fake first,
 * scripts answers or paths where it needs them, calls through platform::dialogs() and reads the
 * record back. Tests of real modal dialogs must arrange their input before the call, because the
 * call blocks until the dialog closes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <functional>
#include <vector>

#include "platform/Dialogs.h"
#include "support/FolderChooser.h"

using platform::FakeDialogs;

TEST(FakeDialogs, InstallsItselfAndRestoresTheRealDialogsWhenGone) {
  {
    // The inner block ends the fake's life before the second check, which looks at the type
    // because the real object has no name here to compare with.
    FakeDialogs fake;
    EXPECT_EQ(&platform::dialogs(), &fake);
  }
  EXPECT_NE(dynamic_cast<platform::QtDialogs*>(&platform::dialogs()), nullptr);
}

TEST(FakeDialogs, QuestionsAreRecordedAndAnsweredFromTheQueueThenNo) {
  FakeDialogs fake;
  fake.queueAnswer(true);
  fake.queueAnswer(false);
  EXPECT_TRUE(platform::dialogs().askYesNo("Save it?"));
  EXPECT_FALSE(platform::dialogs().askYesNo("Delete it?"));
  EXPECT_FALSE(platform::dialogs().askYesNo("Unscripted?"));  // nothing queued: No
  EXPECT_EQ(fake.questions(), QStringList({"Save it?", "Delete it?", "Unscripted?"}));
  EXPECT_TRUE(fake.notices().isEmpty());
}

// Each box records the button Enter would press in the real one, which is given it.
TEST(FakeDialogs, EachBoxRecordsItsDefaultButtonAsTheRealOneGetsIt) {
  FakeDialogs fake;
  platform::dialogs().askYesNo("Delete it?");
  platform::dialogs().askYesNo("Save your edits?", platform::Answer::Yes);
  platform::dialogs().askSaveDiscardCancel("Save before quitting?");
  platform::dialogs().askOkCancel("Switch the storage?");
  platform::dialogs().notice("Done.");
  std::vector<QMessageBox::StandardButton> recorded;
  for (const auto& s : fake.shown()) recorded.push_back(s.defaultButton);
  // Entries come in call order. The two yes/no questions differ only in the Answer argument: left
  // out, the default is No; with Answer::Yes it is Yes.
  EXPECT_EQ(recorded, (std::vector<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::Yes, QMessageBox::Save,
                                                                  QMessageBox::Cancel, QMessageBox::Ok}));
}

// The real boxes, answered with Enter as a user would: the default button answers.
TEST(QtDialogs, EnterPressesTheDefaultButtonOfEachQuestion) {
  struct Case {
    const char* name;
    std::function<int(platform::QtDialogs&)> ask;
    // The answer as an int, so that questions with different return types fit one table: 0 for No
    // or Cancel, 1 for Yes, or a SaveChoice value.
    int enterGives;
  };
  const Case cases[] = {
      {"yes/no", [](platform::QtDialogs& d) { return int(d.askYesNo("Delete it?")); }, 0},
      {"yes/no keeping work",
       [](platform::QtDialogs& d) { return int(d.askYesNo("Save your edits?", platform::Answer::Yes)); }, 1},
      {"save/discard/cancel",
       [](platform::QtDialogs& d) { return int(d.askSaveDiscardCancel("Save before quitting?")); },
       int(platform::SaveChoice::Save)},
      {"ok/cancel", [](platform::QtDialogs& d) { return int(d.askOkCancel("Switch the storage?")); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that a box really came up and got the key. Without it, the cases expecting 0 could
    // pass on a box that was never answered.
    bool pressed = false;
    QTimer poll;  // until the box is up
    poll.setInterval(10);
    // Runs inside the modal box's own event loop while ask() blocks below. A tick that comes
    // before the box is visible does nothing, and the next one 10 ms later looks again. The
    // captured locals outlive the blocking call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      // Stopped before the key goes out, so that no later tick presses Return a second time.
      poll.stop();
      QTest::keyClick(box, Qt::Key_Return);
      pressed = true;
    });
    poll.start();
    platform::QtDialogs real;
    EXPECT_EQ(c.ask(real), c.enterGives);
    EXPECT_TRUE(pressed);
  }
}

TEST(FakeDialogs, NoticesKeepTheirOrderAndTheLastIsAtHand) {
  FakeDialogs fake;
  EXPECT_EQ(fake.lastNotice(), QString());
  platform::dialogs().notice("first");
  // A question between the two notices shows that notices() picks out its own kind while shown()
  // keeps all three in call order.
  platform::dialogs().askYesNo("between");
  platform::dialogs().notice("second");
  EXPECT_EQ(fake.notices(), QStringList({"first", "second"}));
  EXPECT_EQ(fake.lastNotice(), "second");
  ASSERT_EQ(fake.shown().size(), 3u);
  EXPECT_EQ(fake.shown()[1].kind, FakeDialogs::Kind::Question);
  fake.clear();
  EXPECT_TRUE(fake.shown().empty());
}

TEST(FakeDialogs, FileDialogsTakeQueuedPathsAndRecordTheRequest) {
  FakeDialogs fake;
  fake.queuePath("/tmp/a.jpg");
  fake.queuePath("");  // the user cancels the second
  platform::FileDialogRequest req;
  req.title = "Choose";
  req.prompt = "Pick a picture";
  req.actionCaption = "Use";
  req.initialFolder = "/tmp";
  req.filter = "JPEG (*.jpg)";

  // One queue serves all three file dialogs: openFile takes "/tmp/a.jpg", saveFile takes the empty
  // path, and chooseFolder finds nothing left.
  EXPECT_EQ(platform::dialogs().openFile(req), "/tmp/a.jpg");
  EXPECT_EQ(platform::dialogs().saveFile(req), QString());
  EXPECT_EQ(platform::dialogs().chooseFolder(req), QString());  // queue empty: cancelled

  ASSERT_EQ(fake.shown().size(), 3u);
  EXPECT_EQ(fake.shown()[0].kind, FakeDialogs::Kind::OpenFile);
  EXPECT_EQ(fake.shown()[1].kind, FakeDialogs::Kind::SaveFile);
  EXPECT_EQ(fake.shown()[2].kind, FakeDialogs::Kind::ChooseFolder);
  EXPECT_EQ(fake.shown()[0].request.prompt, "Pick a picture");
  EXPECT_EQ(fake.shown()[0].request.actionCaption, "Use");
  EXPECT_EQ(fake.shown()[2].request.filter, "JPEG (*.jpg)");
  EXPECT_EQ(fake.texts(FakeDialogs::Kind::OpenFile), QStringList({"/tmp/a.jpg"}));
}

TEST(FakeDialogs, OpenWithAndQuitAreRecordedNotPerformed) {
  FakeDialogs fake;
  // With no result set, the fake reports Opened; setOpenWithResult(false) turns the next call into
  // Failed. Both targets are recorded whatever the result.
  EXPECT_EQ(platform::dialogs().openWithDefaultApp("https://example.org/help/Stowbook.pdf"),
            platform::OpenResult::Opened);
  fake.setOpenWithResult(false);
  EXPECT_EQ(platform::dialogs().openWithDefaultApp("/tmp/doc.pdf"), platform::OpenResult::Failed);
  platform::dialogs().quit();
  platform::dialogs().quit();
  EXPECT_EQ(fake.texts(FakeDialogs::Kind::OpenWithDefaultApp),
            QStringList({"https://example.org/help/Stowbook.pdf", "/tmp/doc.pdf"}));
  EXPECT_EQ(fake.quitCount(), 2);
}

// The real folder chooser, driven as a user would: a name typed into its field, then its
// accept button. Every folder chooser takes the name of a folder not there yet inside one
// that is; the caller makes it.
TEST(QtDialogs, TheFolderChooserTakesATypedNewName) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("there"));
  struct Case {
    const char* typed;
    QString chosen;  // empty: the dialog did not take it
  };
  const Case cases[] = {
      {"fresh", dir.filePath("fresh")},
      {"there", dir.filePath("there")},
      {"missing/fresh", ""},  // its folder does not exist either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::FileDialogRequest request;
    request.title = "Select a location";
    request.actionCaption = "Select";
    request.initialFolder = dir.path();
    bool driven = false;
    // Set up before chooseFolder(), which blocks until its dialog is done. The flag then tells a
    // refused name from a dialog that was never driven, since both could give an empty path.
    typeIntoNextFolderChooser(QString::fromUtf8(c.typed), &driven);
    platform::QtDialogs real;
    EXPECT_EQ(real.chooseFolder(request), c.chosen);
    EXPECT_TRUE(driven);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("fresh"))) << "the chooser itself makes no folder";
  }
}

TEST(QtDialogs, OpeningTellsUrlsFromLocalPaths) {
  struct Case {
    QString given;
    QString url;
  };
  const QString cwd = QDir::currentPath();
  const Case cases[] = {
      {"https://example.org/help/Stowbook.pdf", "https://example.org/help/Stowbook.pdf"},
      {"file:///tmp/report.html", "file:///tmp/report.html"},
      {"/tmp/My Docs/a.pdf", "file:///tmp/My%20Docs/a.pdf"},
      {"C:/docs/a.pdf", QUrl::fromLocalFile(cwd + "/C:/docs/a.pdf").toString(QUrl::FullyEncoded)},
      {"docs/a.pdf", QUrl::fromLocalFile(cwd + "/docs/a.pdf").toString(QUrl::FullyEncoded)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::urlForOpening(c.given).toString(QUrl::FullyEncoded), c.url)
        << c.given.toStdString();
  // An empty string must stay an empty URL and not turn into the current folder.
  EXPECT_TRUE(platform::urlForOpening("").isEmpty());
}

// The desktop's opener is asked for its verdict: a file or address nothing can open is
// reported as not opened, not as a success because the opener started.
TEST(QtDialogs, OpeningReportsWhatTheDesktopsOpenerSays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath("guide.html");
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
  }
  const QByteArray oldPath = qgetenv("PATH");
  // PATH holds the temporary folder alone, so the xdg-open found there is the script written
  // below. That is why the scripts name /bin/sh and /bin/sleep by their full paths; exit, exec and
  // kill are built into the shell.
  qputenv("PATH", dir.path().toUtf8());
  const auto opener = [&](const QByteArray& body) {
    QFile script(dir.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    // Without the execute permission the script could not be started as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  struct Case {
    const char* name;
    QByteArray script;
    QString what;
    platform::OpenResult opened;
  };
  using platform::OpenResult;
  // Exit codes 0, 3 and 4 must come out as Opened, NoProgram and Failed. An opener still running
  // after the wait counts as Opened, and one ended by a signal as Failed. For the missing file the
  // script would exit 0, so Failed there cannot come from the opener's exit code.
  const Case cases[] = {
      {"no program for the kind", "exit 3", target, OpenResult::NoProgram},
      {"the program failed", "exit 4", "https://example.invalid/", OpenResult::Failed},
      {"opened and returned", "exit 0", target, OpenResult::Opened},
      {"the opened program still runs", "exec /bin/sleep 4", target, OpenResult::Opened},
      {"a file that is not there", "exit 0", dir.filePath("gone.html"), OpenResult::Failed},
      {"killed", "kill -9 $$", target, OpenResult::Failed},
  };
  platform::QtDialogs real;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opener(c.script);
    EXPECT_EQ(real.openWithDefaultApp(c.what), c.opened);
  }
  // The environment belongs to the whole process, so later tests would otherwise search the
  // temporary folder. The assertions after the change sit in the lambda and leave only that, so a
  // failed one still lets control reach this line.
  qputenv("PATH", oldPath);
}
