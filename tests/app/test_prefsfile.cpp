/*
 * Checks how the preferences file is parsed, written and searched for: its first line is the data
 * folder's path, its second says whether photos are kept in the database. The tests build small
 * folder trees below a temporary folder and pass them as candidates in search order. Results are
 * read from return values and from the Module1 globals, which the search sets and the module-level
 * writer uses as its target and storage mode. Those globals and the working directory belong to
 * the whole process, so the fixture resets them around each test.
 */
#include "app/Module1.h"
#include "app/PrefsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Returns a marker text for a file that cannot be opened, so a missing file never compares equal
// to an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

// The bytes are flushed when f is closed at the end of the scope. A failed open ends only this
// helper, not the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class PrefsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(tmp.isValid());
    savedCwd = QDir::currentPath();
    // Working inside the temporary folder means that a file written to a relative path lands where
    // a test can see it.
    QDir::setCurrent(tmp.path());
  }
  void TearDown() override {
    // The working directory moves back before the temporary folder is removed with the fixture.
    QDir::setCurrent(savedCwd);
    app::setPrefsCandidateProvider({});
    Module1::initModule();
  }
  // A folder below the temporary folder, created.
  QString folder(const QString& name) {
    QDir(tmp.path()).mkpath(name);
    return tmp.filePath(name);
  }
  // An empty database file is enough, since the search accepts the folder by the file's presence.
  QString dataFolderWithDb(const QString& name) {
    const QString f = folder(name);
    writeBytes(f + "/stowbook.sqlite", "");
    return f;
  }
  void putPrefs(const QString& inFolder, const QByteArray& bytes) {
    writeBytes(inFolder + "/stowbook.pref", bytes);
  }
  QTemporaryDir tmp;
  QString savedCwd;
};

TEST(PrefsText, ParsesBothLinesWhateverTheLineEnds) {
  // The path is trimmed but the flag is not. A missing second line means false, lines from the
  // third on have no effect, and an empty text gives an empty path.
  struct Case {
    const char* text;
    const char* path;
    bool images;
  } cases[] = {
      {"/data\n1\n", "/data", true},
      {"/data\r\n1\r\n", "/data", true},   // CR LF
      {"/data\r1\r", "/data", true},       // lone CR
      {"/data\n0\n", "/data", false},
      {"/data", "/data", false},           // one line: photos as files
      {"  /my data \t\n1\n", "/my data", true},
      {"/data\n1 \n", "/data", false},     // only an exact "1" counts
      {"/data\n 1\n", "/data", false},
      {"/data\n1\n0\nmore\n", "/data", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const app::PrefsFileContent got = app::parsePrefsText(QString::fromUtf8(c.text));
    EXPECT_EQ(got.dataPath, QString::fromUtf8(c.path)) << c.text;
    EXPECT_EQ(got.imagesInDatabase, c.images) << c.text;
  }
}

TEST_F(PrefsFileTest, WriterWritesTwoLinesAndReplacesTheOldFile) {
  const QString dir = folder("prefs");
  // The blank and the accented letter show that the path is written as plain UTF-8, without
  // quoting.
  const QString data = QStringLiteral("/home/me/Stowbook Daten \u00e9");
  ASSERT_TRUE(app::writePrefsFileAt(dir, data, true));
  EXPECT_EQ(readAll(dir + "/stowbook.pref"), data.toUtf8() + "\n1\n");

  // A trailing slash on the folder must lead to the same file, whose old flag line has to be gone
  // afterwards.
  ASSERT_TRUE(app::writePrefsFileAt(dir + "/", data, false));
  EXPECT_EQ(readAll(dir + "/stowbook.pref"), data.toUtf8() + "\n0\n");

  const auto back = app::readPrefsFile(dir + "/stowbook.pref");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->dataPath, data);
  EXPECT_FALSE(back->imagesInDatabase);
}

TEST_F(PrefsFileTest, WriterRefusesEmptyPathsAndMissingFolders) {
  const QString dir = folder("prefs");
  EXPECT_FALSE(app::writePrefsFileAt(QString(), dir, true));
  EXPECT_FALSE(app::writePrefsFileAt(dir, QString(), true));
  EXPECT_FALSE(app::writePrefsFileAt(dir, QStringLiteral("   "), true));
  EXPECT_FALSE(app::writePrefsFileAt(tmp.filePath("no/such/folder"), dir, true));
  // A path with a line end in it would come back as another path and another storage mode.
  EXPECT_FALSE(app::writePrefsFileAt(dir, QStringLiteral("/data\n1"), false));
  // Written as it stands, "/data\n1" with false would give the lines /data, 1 and 0, read back as
  // /data with photos in the database. The CR of "/data\r" would join the line feed after it as
  // one line end and be lost.
  EXPECT_FALSE(app::writePrefsFileAt(dir, QStringLiteral("/data\r"), false));
  // Nothing landed in the working directory or the folder.
  EXPECT_FALSE(QFile::exists(tmp.filePath("stowbook.pref")));
  EXPECT_FALSE(QFile::exists(dir + "/stowbook.pref"));

  // The module-level writer goes to gPrefsFilePath and refuses while it is empty.
  Module1::gImagesInDatabase = true;
  EXPECT_FALSE(app::writePrefsFile(dir));
  // The global holds the folder, not the file's own path. The "1" expected below comes from
  // gImagesInDatabase, which the writer reads for itself.
  Module1::gPrefsFilePath = dir;
  ASSERT_TRUE(app::writePrefsFile(QStringLiteral("/elsewhere")));
  EXPECT_EQ(readAll(dir + "/stowbook.pref"), QByteArray("/elsewhere\n1\n"));
}

TEST_F(PrefsFileTest, FailedWriteLeavesTheOldFileWhole) {
  const QString dir = folder("prefs");
  putPrefs(dir, "/old/data\n0\n");

  // A file-size limit makes the write itself fail part-way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process. When it is ignored, the write returns an error
  // instead, which is the case wanted here.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = saved;
  // Only the soft limit drops, so it can be raised again afterwards. Eight bytes are far fewer
  // than the 200-character path needs.
  tiny.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool ok = app::writePrefsFileAt(dir, QString(200, QLatin1Char('x')), true);
  // Restored before any result is checked, because the limit holds for each file the process
  // writes, including a test log.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(readAll(dir + "/stowbook.pref"), QByteArray("/old/data\n0\n"));
  // No temporary or half-written file may stay beside the old one.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("stowbook.pref")});
}

TEST_F(PrefsFileTest, FirstCandidateHoldingTheFileWins) {
  QStringList six;
  for (int i = 1; i <= 6; ++i) six << folder(QStringLiteral("c%1").arg(i));
  const QString data = dataFolderWithDb("data");

  struct Case {
    QList<int> holding;  // 1-based candidates that hold a preferences file
    int winner;
  } cases[] = {{{1, 4}, 1}, {{4, 6}, 4}, {{2, 3, 5}, 2}, {{6}, 6}, {{3, 4}, 3}};
  for (const Case& c : cases) {
    // Clears what the previous case left, so that only the listed candidates hold a file.
    for (const QString& f : six) QFile::remove(f + "/stowbook.pref");
    // The flag follows the candidate's number, odd for 1 and even for 0, so it shows whose file
    // was read. With 3 and 4 holding files, a true flag can only come from 3.
    for (int i : c.holding) putPrefs(six[i - 1], data.toUtf8() + "\n" + QByteArray::number(i % 2) + "\n");
    Module1::initModule();
    EXPECT_EQ(app::locatePrefsAndData(six), data);
    EXPECT_EQ(Module1::gPrefsFilePath, six[c.winner - 1]) << c.winner;
    EXPECT_EQ(Module1::gImagesInDatabase, c.winner % 2 == 1) << "line 2 comes from the winner";

    // findPrefsFile keeps a file already in use, so the path is emptied to make it search.
    Module1::gPrefsFilePath.clear();
    EXPECT_TRUE(app::findPrefsFile(six));
    EXPECT_EQ(Module1::gPrefsFilePath, six[c.winner - 1]);
  }
}

TEST_F(PrefsFileTest, CandidatesThatAreNoneOrHoldNoRegularFileArePassedOver) {
  const QString data = dataFolderWithDb("data");
  const QString withDir = folder("a");
  QDir(withDir).mkdir("stowbook.pref");  // a folder of that name is no preferences file
  const QString real = folder("b");
  putPrefs(real, data.toUtf8() + "\n");

  // Empty entries stand for places that do not exist and must not be read as the working directory
  // or the root.
  const QStringList candidates = {QString(), withDir, QString(), real, QString(), QString()};
  EXPECT_EQ(app::locatePrefsAndData(candidates), data);
  EXPECT_EQ(Module1::gPrefsFilePath, real);
  Module1::gPrefsFilePath.clear();
  EXPECT_TRUE(app::findPrefsFile(candidates));
  EXPECT_EQ(Module1::gPrefsFilePath, real);
}

TEST_F(PrefsFileTest, SearchResultsAndTheStateTheyLeave) {
  const QString prefsDir = folder("prefs");
  const QStringList candidates = {prefsDir};

  // Nothing anywhere: the earlier gPrefsFilePath stays.
  Module1::gPrefsFilePath = QStringLiteral("/earlier");
  // Stale values are planted to tell clearing from keeping: a failed search empties the data
  // folder but leaves the preferences path.
  Module1::gDataFolder = QStringLiteral("/was/set");
  EXPECT_EQ(app::locatePrefsAndData(candidates), app::kPrefsFileNotFound);
  EXPECT_FALSE(Module1::gPrefsFileFound);
  EXPECT_FALSE(Module1::gDataPathFound);
  EXPECT_FALSE(Module1::gImagesInDatabase);
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_EQ(Module1::gPrefsFilePath, QStringLiteral("/earlier"));
  EXPECT_FALSE(app::findPrefsFile(candidates));
  EXPECT_EQ(Module1::gPrefsFilePath, QStringLiteral("/earlier"));

  // A folder without the database, a folder that is not there, an empty line 1.
  const QString noDb = folder("nodb");
  // In these three cases the file is found but its folder is not usable, so the file's flag is
  // true while the data flag stays false.
  for (const QByteArray& line1 : {noDb.toUtf8(), tmp.filePath("gone").toUtf8(), QByteArray()}) {
    putPrefs(prefsDir, line1 + "\n1\n");
    Module1::gDataFolder = QStringLiteral("/was/set");
    EXPECT_EQ(app::locatePrefsAndData(candidates), app::kDataPathNotFound) << line1.constData();
    EXPECT_TRUE(Module1::gPrefsFileFound);
    EXPECT_EQ(Module1::gPrefsFilePath, prefsDir);
    EXPECT_FALSE(Module1::gDataPathFound);
    EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  }

  // A valid data folder, written with CR LF and blanks around the path.
  const QString data = dataFolderWithDb("data");
  putPrefs(prefsDir, "  " + data.toUtf8() + "  \r\n1\r\n");
  EXPECT_EQ(app::locatePrefsAndData(candidates), data);
  EXPECT_TRUE(Module1::gPrefsFileFound);
  EXPECT_TRUE(Module1::gDataPathFound);
  EXPECT_TRUE(Module1::gImagesInDatabase);
  EXPECT_EQ(Module1::gDataFolder, data);
  EXPECT_TRUE(app::dataFolderHasDatabase());
  // dataFolderHasDatabase looks at the global folder, so emptying it is enough to turn the answer
  // to false.
  Module1::gDataFolder.clear();
  EXPECT_FALSE(app::dataFolderHasDatabase());
}

TEST_F(PrefsFileTest, SixCandidateFoldersInSearchOrder) {
  // These two globals lead the list and appear as they are set. The other four places come from
  // the working directory, Qt's standard paths and the executable's folder.
  Module1::gPrefsSearchFolder = QStringLiteral("/first");
  Module1::gDataFolder = QStringLiteral("/data");
  const QStringList got = app::prefsCandidateFolders();
  ASSERT_EQ(got.size(), 6);
  EXPECT_EQ(got[0], QStringLiteral("/first"));
  EXPECT_EQ(got[1], QStringLiteral("/data"));
  EXPECT_EQ(got[2], QDir::currentPath());
  EXPECT_EQ(got[3], QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  EXPECT_EQ(got[4], QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  EXPECT_EQ(got[5], QCoreApplication::applicationDirPath());

  app::setPrefsSearchFolder();
  EXPECT_EQ(Module1::gPrefsSearchFolder, QDir::currentPath());
}

// For a macOS bundle the result is the folder that holds the bundle: the program name, MacOS,
// Contents and the .app folder are dropped, leaving /Apps. Otherwise only the program name goes.
TEST(ApplicationFolder, BundleOrExecutableFolder) {
  EXPECT_EQ(app::applicationFolderFrom("/Apps/Stowbook.app/Contents/MacOS/Stowbook"), "/Apps");
  EXPECT_EQ(app::applicationFolderFrom("/opt/stowbook/bin/stowbook"), "/opt/stowbook/bin");
  EXPECT_EQ(app::applicationFolderFrom(QString()), QString());
}

}  // namespace

namespace {

TEST_F(PrefsFileTest, TheFileInUseKeepsItsPlaceWhenTheDataFolderHoldsAnotherCopy) {
  // A restore unpacks the archive's preferences file into the new data folder, which the
  // search looks at before the user's application-data folder that the running program
  // read and rewrote. A later save must go on writing the file in use.
  const QString work = folder("work");
  const QString oldData = dataFolderWithDb("old");
  const QString restored = dataFolderWithDb("restored");
  const QString home = folder("home");
  putPrefs(home, restored.toUtf8() + "\n0\n");
  putPrefs(restored, oldData.toUtf8() + "\n0\n");  // the copy from the archive
  // The restored folder stands second and home fifth, so a plain search in order would take the
  // archive's copy.
  const QStringList candidates = {work, restored, work, QString(), home, QString()};

  // Sets the state of a running program that has read its preferences from home and now uses the
  // restored data folder.
  Module1::gPrefsFilePath = home;
  Module1::gDataFolder = restored;
  Module1::gImagesInDatabase = false;
  EXPECT_TRUE(app::findPrefsFile(candidates));
  EXPECT_EQ(Module1::gPrefsFilePath, home);

  ASSERT_TRUE(app::writePrefsFile(oldData));
  EXPECT_EQ(readAll(home + "/stowbook.pref"), oldData.toUtf8() + "\n0\n");
  // Acts as a new start: with the globals reset, the choice has to come from the file alone.
  Module1::initModule();
  EXPECT_EQ(app::locatePrefsAndData({work, QString(), work, QString(), home, QString()}), oldData)
      << "a start from another folder finds the choice";

  // Once the file in use is gone, the search picks the first candidate again.
  QFile::remove(home + "/stowbook.pref");
  Module1::gPrefsFilePath = home;
  EXPECT_TRUE(app::findPrefsFile(candidates));
  EXPECT_EQ(Module1::gPrefsFilePath, restored);
}

}  // namespace
