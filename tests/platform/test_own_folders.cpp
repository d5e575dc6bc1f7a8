// A test program started by hand writes nothing outside folders of its own: it runs again as a
// child, as a user would start it, with a temporary folder and a home of this test's, and
// leaves both as empty as it found them, /dev/shm included, however its tests end.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "support/OtherFileSystem.h"

namespace {

// Every entry below folder, as paths relative to it, one a line.
std::string entriesBelow(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found.join('\n').toStdString();
}

bool put(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write("left") == 4;
}

}  // namespace

// The child side: writes into every folder a test may use, leaves it all there, and ends as
// STOWBOOK_OWN_FOLDERS_END says.
TEST(OwnFoldersChild, LeavesFilesEverywhereItMay) {
  const QString end = qEnvironmentVariable("STOWBOOK_OWN_FOLDERS_END");
  if (end.isEmpty()) GTEST_SKIP() << "started by OwnFolders.ATestProgramRunByHandLeavesNothingBehind";
  for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"})
    EXPECT_TRUE(put(qEnvironmentVariable(name) + "/stowbook/left.txt")) << name;
  QTemporaryDir kept;
  kept.setAutoRemove(false);
  EXPECT_TRUE(put(kept.filePath("left.txt")));
  // A folder a test made read-only to see a write refused.
  QTemporaryDir locked;
  locked.setAutoRemove(false);
  EXPECT_TRUE(put(locked.filePath("inner/left.txt")));
  ::chmod(QFile::encodeName(locked.filePath("inner")).constData(), 0500);
  ::chmod(QFile::encodeName(locked.path()).constData(), 0500);
  QString why;
  if (std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why)) {
    other->setAutoRemove(false);
    EXPECT_TRUE(put(other->filePath("left.txt")));
    std::printf("\nOTHER %s\n", qPrintable(other->path()));
  }
  std::fflush(stdout);
  if (end == "fail") ADD_FAILURE() << "failing on purpose";
  if (end == "throw") throw std::runtime_error("thrown on purpose");
  if (end == "skip") GTEST_SKIP() << "skipped on purpose";
}

TEST(OwnFolders, ATestProgramRunByHandLeavesNothingBehind) {
  QTemporaryDir caller;
  ASSERT_TRUE(caller.isValid());
  struct Case {
    const char* what;
    QStringList arguments;
    const char* end;
    bool succeeds;
  };
  const QString child = "--gtest_filter=OwnFoldersChild.LeavesFilesEverywhereItMay";
  const Case cases[] = {
      {"a passing test", {child}, "pass", true},
      {"a failing test", {child}, "fail", false},
      {"a test that throws", {child}, "throw", false},
      {"a skipped test", {child}, "skip", true},
      {"the listing CTest asks for", {"--gtest_list_tests"}, "pass", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString tmp = caller.filePath("tmp"), home = caller.filePath("home");
    ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(home));
    // As a user's shell has it: a TMPDIR and a HOME, no XDG folders, none of the test
    // program's own from this run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
      if (name.startsWith("XDG_") || name.startsWith("STOWBOOK_")) env.remove(name);
    env.insert("TMPDIR", tmp);
    env.insert("HOME", home);
    env.insert("STOWBOOK_OWN_FOLDERS_END", c.end);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QFileInfo("/proc/self/exe").canonicalFilePath(), c.arguments);
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, c.succeeds) << output.toStdString();

    EXPECT_EQ(entriesBelow(tmp), "") << output.toStdString();
    EXPECT_EQ(entriesBelow(home), "") << output.toStdString();
    // The folder on the other file system lay inside one of the program's own, gone with it.
    const qsizetype at = output.indexOf("\nOTHER ");
    if (at >= 0) {
      const QString other = output.mid(at + 7).section('\n', 0, 0);
      EXPECT_TRUE(other.startsWith("/dev/shm/stowbook-test-")) << other.toStdString();
      EXPECT_FALSE(QFileInfo::exists(other)) << other.toStdString();
      EXPECT_FALSE(QFileInfo::exists(QFileInfo(other).path())) << other.toStdString();
    }
    ASSERT_TRUE(QDir(tmp).removeRecursively() && QDir(home).removeRecursively());
  }
}
