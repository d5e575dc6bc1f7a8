#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DiskEntries.h"
#include "platform/FileMoves.h"
#include "support/KilledMove.h"
#include "support/FatDriveRules.h"
#include "support/KilledWrite.h"
#include "support/OtherFileSystem.h"
#include "support/SelfChild.h"
#include "support/SyscallKill.h"

// A drive that keeps no times (a FAT drive through FUSE never moves them): while timesHeld is
// set, every lstat in this program shows one fixed time for every entry, so only content can
// tell a change. Set in a forked child, it stays there.
namespace {
bool timesHeld = false;
}  // namespace

extern "C" int lstat(const char* __restrict path, struct stat* __restrict st) noexcept {
  using Call = int (*)(const char*, struct stat*);
  static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "lstat"));
  const int result = real(path, st);
  if (result == 0 && timesHeld) st->st_atim = st->st_mtim = st->st_ctim = timespec{1'000'000'000, 0};
  return result;
}

namespace {

void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Everything below folder: each path with what it is (a file's bytes, a link's target, a
// folder), its permission bits and, for files, its modification time.
std::map<std::string, std::string> tree(const QString& folder) {
  std::map<std::string, std::string> out;
  QDir dir(folder);
  for (const QFileInfo& f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat st {};
    ::lstat(QFile::encodeName(f.filePath()).constData(), &st);
    QString what = QString::number(st.st_mode & 07777, 8) + ' ';
    if (f.isSymLink()) {
      char target[4096] = {};
      ::readlink(QFile::encodeName(f.filePath()).constData(), target, sizeof target - 1);
      what += "link " + QString::fromLocal8Bit(target);
    } else if (f.isDir()) {
      what += "folder";
      for (const auto& [path, below] : tree(f.filePath())) out[f.fileName().toStdString() + '/' + path] = below;
    } else if (!S_ISREG(st.st_mode)) {
      what += "special " + QString::number(st.st_mode & S_IFMT, 8);  // never opened: a pipe would block
    } else {
      QFile file(f.filePath());
      file.open(QIODevice::ReadOnly);
      what += "file " + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()) + ' ' + QString::number(file.size()) + ' ' + QString::number(st.st_mtim.tv_sec) + '.' +
              QString::number(st.st_mtim.tv_nsec);
    }
    out[f.fileName().toStdString()] = what.toStdString();
  }
  return out;
}

QStringList names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A folder with a file, a hidden file with other permissions, a link and a folder below it.
void makeFolder(const QString& at) {
  put(at + "/1-1.jpg", QByteArray(300000, 'j'));
  put(at + "/.hidden", "h");
  ::chmod(QFile::encodeName(at + "/.hidden").constData(), 0640);
  ASSERT_TRUE(QDir().mkpath(at + "/inner/deeper"));
  put(at + "/inner/deeper/letter.pdf", "pdf");
  ASSERT_TRUE(QFile::link("1-1.jpg", at + "/inner/link"));
}

// The entry a move case moves: such a folder, or a file of 300 KB.
void makeEntry(const QString& at, bool folder) {
  if (folder)
    makeFolder(at);
  else
    put(at, QByteArray(300000, 'x') + "end");
}

enum class Way { Rename, Seam, OtherFileSystem };

struct MoveCase {
  const char* what;
  Way way;
  bool folder;
};

class FileMoves : public ::testing::TestWithParam<MoveCase> {};

// A move by any way puts the entry under its new name as it was (bytes, links, permissions,
// times), leaves nothing at the old name and no temporary anywhere.
TEST_P(FileMoves, TheEntryArrivesWholeAndNothingElseStays) {
  const MoveCase c = GetParam();
  QTemporaryDir here;
  std::unique_ptr<QTemporaryDir> other;
  QString there = here.path() + "/there";
  if (c.way == Way::OtherFileSystem) {
    QString why;
    other = testfs::otherFileSystemFolder(&why);
    if (!other) GTEST_SKIP() << why.toStdString();
    there = other->path();
  }
  ASSERT_TRUE(QDir().mkpath(there));
  const QString from = here.path() + "/from/entry";
  makeEntry(from, c.folder);
  ::chmod(QFile::encodeName(from).constData(), c.folder ? 0750 : 0604);
  const std::map<std::string, std::string> before = tree(here.path() + "/from");

  std::optional<platform::ScopedRenameCall> crossing;
  if (c.way == Way::Seam) crossing.emplace(testfs::crossingRename);
  EXPECT_EQ(platform::moveEntry(from, there + "/entry"), platform::MoveEnd::Moved);
  EXPECT_EQ(tree(there), before);
  EXPECT_TRUE(names(here.path() + "/from").isEmpty());
  EXPECT_EQ(names(there), QStringList{"entry"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FileMoves,
    ::testing::Values(MoveCase{"file renamed", Way::Rename, false}, MoveCase{"folder renamed", Way::Rename, true},
                      MoveCase{"file copied", Way::Seam, false}, MoveCase{"folder copied", Way::Seam, true},
                      MoveCase{"file to another file system", Way::OtherFileSystem, false},
                      MoveCase{"folder to another file system", Way::OtherFileSystem, true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// A taken name is never replaced, however the move goes; only a file with the source's very
// bytes, left by a move cut short, finishes the move when asked to.
TEST(FileMoveTaken, TheFileThereStaysUnlessItIsTheSourcesCopy) {
  struct Case {
    const char* what;
    bool crossing;
    QByteArray there;
    platform::WhenTaken when;
    platform::MoveEnd end;
    QByteArray source = "photo bytes";
  };
  const QByteArray mine = "photo bytes";
  QByteArray large(300000, 'p');
  QByteArray largeOther = large;
  largeOther[large.size() - 1] = 'q';  // past the first piece compared
  const std::vector<Case> cases = {
      {"other bytes, renamed", false, "MINE", platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Taken},
      {"other bytes, copied", true, "MINE", platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Taken},
      {"same size, other bytes, renamed", false, "PHOTO BYTES", platform::WhenTaken::FinishWhenSame,
       platform::MoveEnd::Taken},
      {"same size, other bytes, copied", true, "PHOTO BYTES", platform::WhenTaken::FinishWhenSame,
       platform::MoveEnd::Taken},
      {"same size, other last byte", true, largeOther, platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Taken,
       large},
      {"same bytes, refused", true, mine, platform::WhenTaken::Refuse, platform::MoveEnd::Taken},
      {"same bytes, renamed", false, mine, platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Moved},
      {"same bytes, copied", true, mine, platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Moved},
      {"longer bytes", true, mine + "!", platform::WhenTaken::FinishWhenSame, platform::MoveEnd::Taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    put(dir.path() + "/a/1-1.jpg", c.source);
    put(dir.path() + "/b/1-1.jpg", c.there);
    std::optional<platform::ScopedRenameCall> crossing;
    if (c.crossing) crossing.emplace(testfs::crossingRename);
    EXPECT_EQ(platform::moveEntry(dir.path() + "/a/1-1.jpg", dir.path() + "/b/1-1.jpg", c.when), c.end);
    QFile placed(dir.path() + "/b/1-1.jpg");
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), c.there);
    QFile source(dir.path() + "/a/1-1.jpg");
    EXPECT_EQ(source.open(QIODevice::ReadOnly), c.end == platform::MoveEnd::Taken);
    if (source.isOpen()) {
      EXPECT_EQ(source.readAll(), c.source);
    }
    EXPECT_EQ(names(dir.path() + "/b"), QStringList{"1-1.jpg"});
  }
}

// A copy that cannot be made whole (a pipe, alone or deep inside a folder; a target folder that
// is missing) fails the move with the reason, and leaves the source as it was and no temporary.
TEST(FileMoveFailed, TheSourceStaysAndNoTemporaryIsLeft) {
  QTemporaryDir dir;
  put(dir.path() + "/a/1-1.jpg", "bytes");
  put(dir.path() + "/b/2-1.jpg", "x");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/a/pipe").constData(), 0600), 0);
  makeFolder(dir.path() + "/a/docs");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/a/docs/inner/deeper/pipe").constData(), 0600), 0);
  put(dir.path() + "/a/docs/inner/deeper/z-after-the-pipe.pdf", "after");
  const std::map<std::string, std::string> before = tree(dir.path() + "/a");
  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  if (!other) std::printf("%s\n", qPrintable(why));

  struct Case {
    const char* what;
    QString from;
    QString to;
    int error;  // 0: any
    bool seam = true;  // the crossing is the rename seam's, not a real one
  };
  std::vector<Case> cases = {
      {"a file into a missing folder", dir.path() + "/a/1-1.jpg", dir.path() + "/missing/1-1.jpg", ENOENT},
      {"a pipe", dir.path() + "/a/pipe", dir.path() + "/b/pipe", 0},
      {"a folder holding a pipe", dir.path() + "/a/docs", dir.path() + "/b/docs", 0},
  };
  if (other) cases.push_back({"a folder holding a pipe, to another file system", dir.path() + "/a/docs",
                              other->path() + "/docs", 0, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<platform::ScopedRenameCall> crossing;
    if (c.seam) crossing.emplace(testfs::crossingRename);
    errno = 0;
    EXPECT_EQ(platform::moveEntry(c.from, c.to), platform::MoveEnd::Failed);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    } else {
      EXPECT_NE(errno, 0);
    }
    EXPECT_EQ(tree(dir.path() + "/a"), before);
    EXPECT_EQ(names(dir.path() + "/b"), QStringList{"2-1.jpg"});
    if (other) {
      EXPECT_TRUE(names(other->path()).isEmpty()) << names(other->path()).join(", ").toStdString();
    }
  }
}

// What removeMoveLeftovers may take is only what a killed move marked for its own name: a
// real leftover of each kind goes (a file's copy, a folder's copy, a folder source set aside),
// and every entry that merely looks like one stays as it was, whatever its name.
TEST(FileMoveLeftovers, OnlyEntriesAKilledMoveMarkedGo) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/photos", outside = dir.path() + "/outside";
  put(folder + "/1-1.jpg", "the user's photo");
  put(outside + "/keep.jpg", "kept");
  put(outside + "/src.jpg", QByteArray(100000, 's'));
  makeFolder(outside + "/docs");
  makeFolder(folder + "/olddocs");

  // Real leftovers, each made by a move killed at a step that leaves one in folder.
  auto killedLeaving = [&](const QString& from, const QString& to, platform::MoveStep step) {
    const QStringList before = names(folder);
    EXPECT_TRUE(killedmove::moveKilledAt(from, to, step, /*seam=*/true, /*named=*/true)) << to.toStdString();
    QStringList added = names(folder);
    for (const QString& name : before) added.removeAll(name);
    EXPECT_EQ(added.size(), 1) << added.join(", ").toStdString();
    return added.value(0);
  };
  const QStringList real = {
      killedLeaving(outside + "/src.jpg", folder + "/9-1.jpg", platform::MoveStep::Copied),
      killedLeaving(outside + "/docs", folder + "/docs", platform::MoveStep::Copied),
      killedLeaving(folder + "/olddocs", outside + "/olddocs", platform::MoveStep::SourceAside),
  };
  // A real leftover under another leftover's name carries no mark for that name.
  const QString renamed = killedLeaving(outside + "/src.jpg", folder + "/9-2.jpg", platform::MoveStep::Copied);
  ASSERT_TRUE(QFile::rename(folder + "/" + renamed, folder + "/.stowbook-move-Renam1"));
  // A real leftover the user linked elsewhere: two names, neither the one its mark stands for.
  const QString linkedAway = killedLeaving(outside + "/src.jpg", folder + "/9-4.jpg", platform::MoveStep::Copied);
  ASSERT_EQ(::link(QFile::encodeName(folder + "/" + linkedAway).constData(),
                   QFile::encodeName(outside + "/linked-away.jpg").constData()),
            0);
  // Another user's, for all its mark (only a test run as root can give a file away).
  if (::geteuid() == 0) {
    const QString given = killedLeaving(outside + "/src.jpg", folder + "/9-3.jpg", platform::MoveStep::Copied);
    ASSERT_EQ(::chown(QFile::encodeName(folder + "/" + given).constData(), 4242, 4242), 0);
  }

  put(folder + "/.stowbook-move-AbC123", "the user's own file");
  put(folder + "/.stowbook-move-AbC124/letter.pdf", "the user's letter");
  put(folder + "/.stowbook-move-AbC124/inner/2-1.jpg", "the user's picture");
  put(folder + "/.stowbook-move-RdOnly", "read only");
  ::chmod(QFile::encodeName(folder + "/.stowbook-move-RdOnly").constData(), 0400);
  ASSERT_EQ(::link(QFile::encodeName(folder + "/1-1.jpg").constData(),
                   QFile::encodeName(folder + "/.stowbook-move-Hard01").constData()), 0);
  ASSERT_TRUE(QFile::link(outside, folder + "/.stowbook-move-Link01"));
  ASSERT_TRUE(QFile::link(outside + "/keep.jpg", folder + "/.stowbook-move-Link02"));
  for (const char* name : {".stowbook-move-abc", ".stowbook-move-Ab3xY9Z", ".stowbook-move-Ab3-Y9", "stowbook-move-Ab3xY9",
                           ".stowbook-move-Ab3xY9.jpg"})
    put(folder + "/" + name, "the user's");
  std::map<std::string, std::string> kept = tree(folder);
  for (const QString& name : real)
    for (auto at = kept.begin(); at != kept.end();)
      at = at->first == name.toStdString() || at->first.starts_with(name.toStdString() + '/') ? kept.erase(at) : ++at;
  const std::map<std::string, std::string> outsideBefore = tree(outside);

  EXPECT_TRUE(platform::removeMoveLeftovers(folder));
  if (killedwrite::userAttributesWork(folder)) {
    EXPECT_EQ(tree(folder), kept);
  } else {
    std::printf("the file system takes no user attributes: every leftover is kept\n");
    for (const QString& name : real) EXPECT_TRUE(names(folder).contains(name)) << name.toStdString();
  }
  EXPECT_EQ(tree(outside), outsideBefore);
  EXPECT_TRUE(platform::removeMoveLeftovers(dir.path() + "/none"));
}

// The child side of the kill test: one move, announced before it starts.
TEST(FileMoveChild, MoveUntilKilled) {
  const QString from = qEnvironmentVariable("STOWBOOK_MOVE_FROM");
  if (from.isEmpty()) GTEST_SKIP() << "started by FileMoveKilled.AtAnyMomentLeavesTheSourceOrTheCopyOrBoth";
  std::optional<platform::ScopedRenameCall> crossing;
  if (qEnvironmentVariable("STOWBOOK_MOVE_SEAM") == "1") crossing.emplace(testfs::crossingRename);
  std::fputs("\nSTARTED\n", stdout);
  std::fflush(stdout);
  const bool moved = platform::moveEntry(from, qEnvironmentVariable("STOWBOOK_MOVE_TO")) == platform::MoveEnd::Moved;
  std::printf("\nFINISHED %d\n", moved ? 1 : 0);
  std::fflush(stdout);
}

// A process killed at any moment of a move across file systems leaves the source, the placed
// file or both the same, and at most a temporary of its own; removing the leftovers and
// moving again finishes the move.
TEST(FileMoveKilled, AtAnyMomentLeavesTheSourceOrTheCopyOrBoth) {
  QTemporaryDir here;
  QString why;
  std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  const QString there = seam ? here.path() + "/there" : other->path();
  ASSERT_TRUE(QDir().mkpath(there));
  QByteArray bytes(48 << 20, '\0');
  for (qsizetype i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
  const QString from = here.path() + "/1-1.jpg", to = there + "/1-1.jpg";
  int finished = 0;
  std::map<std::string, int> seen;  // what the kills left, for the log
  for (int delayMs = 0; delayMs <= 45; delayMs += 3) {
    SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
    QFile::remove(to);
    put(from, bytes);
    QProcess child;
    QByteArray output = testchild::startSelfUntil(
        child, "FileMoveChild.MoveUntilKilled",
        {{"STOWBOOK_MOVE_FROM", from}, {"STOWBOOK_MOVE_TO", to}, {"STOWBOOK_MOVE_SEAM", seam ? "1" : "0"}},
        {"\nSTARTED\n"}, 60000);
    ASSERT_TRUE(output.contains("\nSTARTED\n")) << output.toStdString();
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    child.kill();
    child.waitForFinished(30000);
    output += child.readAll();
    finished += output.contains("\nFINISHED 1");

    auto content = [](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(f.readAll()) : std::nullopt;
    };
    const std::optional<QByteArray> source = content(from), placed = content(to);
    EXPECT_TRUE(source || placed);
    if (source) {
      EXPECT_EQ(*source, bytes);
    }
    if (placed) {
      EXPECT_EQ(*placed, bytes);
    }
    const bool leftover = names(there).size() > (placed ? 1 : 0);
    ++seen[std::string(source ? "source" : "") + (source && placed ? "+" : "") + (placed ? "placed" : "") +
           (leftover ? "+temporary" : "")];
    for (const QString& name : names(there))
      EXPECT_TRUE(name == "1-1.jpg" || platform::isMoveLeftover(QFile::encodeName(name))) << name.toStdString();

    std::optional<platform::ScopedRenameCall> crossing;
    if (seam) crossing.emplace(testfs::crossingRename);
    EXPECT_TRUE(platform::removeMoveLeftovers(there));
    if (source) {
      EXPECT_EQ(platform::moveEntry(from, to, platform::WhenTaken::FinishWhenSame), platform::MoveEnd::Moved);
    }
    EXPECT_EQ(content(to), std::optional<QByteArray>(bytes));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(names(there), QStringList{"1-1.jpg"});
    if (HasFailure()) return;
  }
  for (const auto& [what, count] : seen) std::printf("killed leaving %s: %d\n", what.c_str(), count);
  EXPECT_LT(finished, 16) << "no kill came before the move ended";
}

}  // namespace

namespace {

// What tree() says of the entry name in folder alone, whatever lies beside it.
std::map<std::string, std::string> treeOf(const QString& folder, const QString& name) {
  std::map<std::string, std::string> out;
  const std::string key = name.toStdString();
  for (const auto& [path, what] : tree(folder))
    if (path == key || path.starts_with(key + '/')) out[path] = what;
  return out;
}

// After a kill: the entry stands whole at its source or placed (or both), never half; gives
// whether the source still stands.
bool expectWholeAtSourceOrPlaced(const QString& source, const QString& there, const QString& name,
                                 const std::map<std::string, std::string>& before) {
  const QString from = source + '/' + name, to = there + '/' + name;
  const bool hasSource = QFileInfo::exists(from) || QFileInfo(from).isSymLink();
  const bool placed = QFileInfo::exists(to);
  EXPECT_TRUE(hasSource || placed);
  if (hasSource) {
    const std::map<std::string, std::string> now = treeOf(source, name);
    EXPECT_TRUE(now == before) << "the source holds " << now.size() << " of its " << before.size() << " entries";
  }
  if (placed) {
    const std::map<std::string, std::string> now = treeOf(there, name);
    EXPECT_TRUE(now == before) << "the copy holds " << now.size() << " of the source's " << before.size() << " entries";
  }
  return hasSource;
}

// A folder move across file systems killed while its source goes: the source is renamed aside
// before it is removed, so its name holds the whole folder or nothing, never half of it; what
// the kill cut short is a leftover that removeMoveLeftovers takes.
TEST(FileMoveKilled, AFolderSourceIsWholeOrGoneNeverHalfRemoved) {
  QTemporaryDir here;
  QString why;
  std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  const QString there = seam ? here.path() + "/there" : other->path();
  const QString source = here.path() + "/from";
  ASSERT_TRUE(QDir().mkpath(there));
  const QString from = source + "/docs", to = there + "/docs";
  constexpr int kFiles = 1000;  // enough that removing them takes a while to kill into
  int caught = 0;
  std::map<std::string, int> seen;
  for (const int delayMs : {0, 0, 2}) {
    SCOPED_TRACE("killed " + std::to_string(delayMs) + " ms after the source began to go");
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(to).toStdString(), ec);
    std::filesystem::remove_all(QFile::encodeName(from).toStdString(), ec);
    makeFolder(from);
    for (int i = 0; i < kFiles; ++i) put(from + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i));
    const std::map<std::string, std::string> before = treeOf(source, "docs");
    // The removal has begun once the source's name is gone (renamed aside) or, for a removal
    // in place, once one of the entries the folder lists first is gone: they go first.
    const std::optional<std::vector<QByteArray>> listed = platform::namesIn(QFile::encodeName(from));
    ASSERT_TRUE(listed);
    const std::vector<QByteArray> first(listed->begin(), listed->begin() + 8);
    auto removalBegun = [&] {
      struct stat st {};
      if (::lstat(QFile::encodeName(to).constData(), &st) != 0) return false;
      if (::lstat(QFile::encodeName(from).constData(), &st) != 0) return true;
      for (const QByteArray& name : first)
        if (::lstat((QFile::encodeName(from) + '/' + name).constData(), &st) != 0) return true;
      return false;
    };

    QProcess child;
    const QByteArray output = testchild::startSelfUntil(
        child, "FileMoveChild.MoveUntilKilled",
        {{"STOWBOOK_MOVE_FROM", from}, {"STOWBOOK_MOVE_TO", to}, {"STOWBOOK_MOVE_SEAM", seam ? "1" : "0"}},
        {"\nSTARTED\n"}, 60000);
    ASSERT_TRUE(output.contains("\nSTARTED\n")) << output.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && child.state() == QProcess::Running && !removalBegun()) ::usleep(50);
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    child.kill();
    child.waitForFinished(30000);

    const bool hasSource = expectWholeAtSourceOrPlaced(source, there, "docs", before);
    const bool placed = QFileInfo::exists(to);
    bool leftover = false;
    for (const QString& folder : {source, there}) {
      for (const QString& name : names(folder)) {
        const bool ours = platform::isMoveLeftover(QFile::encodeName(name));
        leftover = leftover || ours;
        EXPECT_TRUE(name == "docs" || ours) << name.toStdString();
      }
      EXPECT_TRUE(platform::removeMoveLeftovers(folder));
    }
    caught += !hasSource && leftover;
    ++seen[std::string(hasSource ? "source" : "") + (hasSource && placed ? "+" : "") + (placed ? "placed" : "") +
           (leftover ? "+temporary" : "")];
    EXPECT_EQ(names(source), hasSource ? QStringList{"docs"} : QStringList{});
    EXPECT_EQ(names(there), placed ? QStringList{"docs"} : QStringList{});
    if (HasFailure()) return;
  }
  for (const auto& [what, n] : seen) std::printf("killed leaving %s: %d\n", what.c_str(), n);
  EXPECT_GT(caught, 0) << "no kill came while the source was being removed";
}

}  // namespace

namespace {

struct StepCase {
  const char* what;
  bool folder;
  bool named;  // a file copied under a name from the start
  platform::MoveStep step;
  bool keptUnmarked = false;  // the kill came before the mark: that entry is never taken
};

// A move across file systems killed at each of its steps leaves the source or the placed entry
// whole (or both the same), never neither; what it left beside them is removed by the next
// clean-up when it carries the mark, kept when the kill came before the mark; and the move
// done again finishes it.
TEST(FileMoveKilled, AtEachStepTheEntryIsWholeAndMarkedLeftoversGo) {
  using platform::MoveStep;
  const std::vector<StepCase> cases = {
      {"file, unnamed copy whole", false, false, MoveStep::Copied},
      {"file, unnamed copy placed", false, false, MoveStep::Placed},
      {"file, named copy created", false, true, MoveStep::CopyCreated, true},
      {"file, named copy marked", false, true, MoveStep::CopyMarked},
      {"file, named copy whole", false, true, MoveStep::Copied},
      {"file, named copy placed", false, true, MoveStep::Placed},
      {"file, source marked", false, false, MoveStep::SourceMarked},
      {"file, source set aside", false, false, MoveStep::SourceAside},
      {"folder, copy created", true, false, MoveStep::CopyCreated, true},
      {"folder, copy marked", true, false, MoveStep::CopyMarked},
      {"folder, copy whole", true, false, MoveStep::Copied},
      {"folder, copy placed", true, false, MoveStep::Placed},
      {"folder, source marked", true, false, MoveStep::SourceMarked},
      {"folder, source set aside", true, false, MoveStep::SourceAside},
  };
  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir here;
    std::unique_ptr<QTemporaryDir> otherSide;
    if (!seam) otherSide = std::make_unique<QTemporaryDir>(other->path() + "/step-XXXXXX");
    const QString source = here.path() + "/from", there = seam ? here.path() + "/there" : otherSide->path();
    ASSERT_TRUE(QDir().mkpath(there));
    const QString from = source + "/entry", to = there + "/entry";
    makeEntry(from, c.folder);
    const std::map<std::string, std::string> before = treeOf(source, "entry");
    const bool attributes = killedwrite::userAttributesWork(there) && killedwrite::userAttributesWork(source);

    ASSERT_TRUE(killedmove::moveKilledAt(from, to, c.step, seam, c.named));
    const bool hasSource = expectWholeAtSourceOrPlaced(source, there, "entry", before);
    const bool placed = QFileInfo::exists(to);

    EXPECT_TRUE(platform::removeMoveLeftovers(source));
    EXPECT_TRUE(platform::removeMoveLeftovers(there));
    QStringList left = names(source) + names(there);
    left.removeAll("entry");
    const bool leavesOne = c.step == MoveStep::CopyCreated || c.step == MoveStep::CopyMarked ||
                           c.step == MoveStep::SourceAside || (c.step == MoveStep::Copied && (c.named || c.folder));
    if (leavesOne && (c.keptUnmarked || !attributes)) {
      EXPECT_EQ(left.size(), 1) << left.join(", ").toStdString();
      for (const QString& name : left) EXPECT_TRUE(platform::isMoveLeftover(QFile::encodeName(name)));
    } else {
      EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }

    // Done again, the move finishes: a file left twice the same counts as placed.
    std::optional<platform::ScopedRenameCall> crossing;
    if (seam) crossing.emplace(testfs::crossingRename);
    if (hasSource && !(placed && c.folder)) {
      EXPECT_EQ(platform::moveEntry(from, to, platform::WhenTaken::FinishWhenSame), platform::MoveEnd::Moved);
      EXPECT_FALSE(QFileInfo::exists(from));
    }
    EXPECT_EQ(treeOf(there, "entry"), before);
  }
}

}  // namespace

namespace {

// A clean-up while a move is going on (another run of the program, or another thread) leaves
// the move's marked copy and set-aside source alone: the move finishes whole.
TEST(FileMoveLeftovers, AMoveGoingOnKeepsItsOwnEntries) {
  QTemporaryDir dir;
  const QString source = dir.path() + "/from", there = dir.path() + "/there";
  makeFolder(source + "/docs");
  ASSERT_TRUE(QDir().mkpath(there));
  const std::map<std::string, std::string> before = treeOf(source, "docs");
  std::vector<QStringList> seen;
  platform::setMoveHook([&](platform::MoveStep step) {
    if (step != platform::MoveStep::Copied && step != platform::MoveStep::SourceAside) return;
    EXPECT_TRUE(platform::removeMoveLeftovers(there));
    EXPECT_TRUE(platform::removeMoveLeftovers(source));
    seen.push_back(names(there) + names(source));
  });
  {
    const platform::ScopedRenameCall crossing(testfs::crossingRename);
    EXPECT_EQ(platform::moveEntry(source + "/docs", there + "/docs"), platform::MoveEnd::Moved);
  }
  platform::setMoveHook(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  for (const QStringList& left : seen) {
    EXPECT_EQ(left.size(), 2) << left.join(", ").toStdString();  // the docs folder and the move's own entry
  }
  EXPECT_EQ(treeOf(there, "docs"), before);
  EXPECT_TRUE(names(source).isEmpty());
}

}  // namespace

namespace {

// How a call puts an entry at a new name: "rename", "link", or empty for any other call.
std::string placingKind(long long call) {
  if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2) return "rename";
  if (call == SYS_link || call == SYS_linkat) return "link";
  return {};
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A move across file systems whose target name a file or folder of the user's takes while the
// copy is made (the child is held at the very call that would put the copy at its name) ends
// Taken: what the user put there stays as it is, the source stays whole, and no copy is left.
// The same where the file system cannot refuse a taken name in a rename itself (renameat2 says
// EINVAL, as on some network and user-space file systems), across file systems or within one,
// and where it has no links either (link says EPERM, as a FAT drive through FUSE): a file of the
// user's put at the name while the copy is made, or an empty folder at a folder's name before
// the move, stays.
TEST(FileMoveTaken, WhatTakesTheNameWhileTheCopyIsMadeStays) {
  enum class Where { Across, AcrossCannotRefuse, WithinCannotRefuse, WithinNoLinks };
  struct Case {
    const char* what;
    Where where;
    bool folder;       // the source is a folder
    bool named;        // a file is copied under a name from the start
    bool userFolder;   // the user puts an empty folder at the name, else a file
    // The kind of call the user's entry comes just before; "sync": as the copy is synced, a
    // moment before it takes its name; empty: before the move begins.
    const char* placing;
  };
  const std::vector<Case> cases = {
      {"file, named copy", Where::Across, false, true, false, "rename"},
      {"file, unnamed copy", Where::Across, false, false, false, "link"},
      {"file, unnamed copy, a folder takes the name", Where::Across, false, false, true, "link"},
      {"folder, a file takes the name", Where::Across, true, false, false, "rename"},
      {"folder, an empty folder takes the name", Where::Across, true, false, true, "rename"},
      {"file, named copy, no refusing rename", Where::AcrossCannotRefuse, false, true, false, "link"},
      {"file, unnamed copy, no refusing rename", Where::AcrossCannotRefuse, false, false, false, "link"},
      {"file on one file system, no refusing rename", Where::WithinCannotRefuse, false, false, false, "link"},
      {"file on one file system, named copy, no refusing rename", Where::WithinCannotRefuse, false, true, false,
       "link"},
      {"file on one file system, no refusing rename, no links", Where::WithinNoLinks, false, true, false, "sync"},
      {"folder on one file system, an empty folder at its name, no refusing rename", Where::WithinCannotRefuse, true,
       false, true, ""},
  };
  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool across = c.where == Where::Across || c.where == Where::AcrossCannotRefuse;
    QTemporaryDir here;
    std::unique_ptr<QTemporaryDir> otherSide;
    if (across && !seam) otherSide = std::make_unique<QTemporaryDir>(other->path() + "/taken-XXXXXX");
    const QString source = here.path() + "/from", there = otherSide ? otherSide->path() : here.path() + "/there";
    ASSERT_TRUE(QDir().mkpath(there));
    const QString from = source + "/entry", to = there + "/entry";
    makeEntry(from, c.folder);
    const std::map<std::string, std::string> before = treeOf(source, "entry");

    const auto userTakes = [&] {
      if (c.userFolder) {
        ASSERT_TRUE(QDir().mkdir(to));
      } else {
        put(to, "the user's own file");
      }
    };
    if (std::string(c.placing).empty()) userTakes();
    const std::string targetFolder = QFile::encodeName(QFileInfo(there).canonicalFilePath()).toStdString();
    std::string placedBefore;
    const int end = testchild::tracedChanges(
        [&] {
          platform::setUnnamedTemporariesAllowed(!c.named);
          if (c.where != Where::Across) testchild::failCalls(SYS_renameat2, EINVAL);
          if (c.where == Where::WithinNoLinks) {
            testchild::failCalls(SYS_link, EPERM);
            testchild::failCalls(SYS_linkat, EPERM);
          }
          std::optional<platform::ScopedRenameCall> crossing;
          if (across && seam) crossing.emplace(testfs::crossingRename);
          testchild::startCounting();
          return static_cast<int>(platform::moveEntry(from, to));
        },
        [&](const testchild::Change& change) {
          if (!placedBefore.empty() || std::string(c.placing).empty()) return;
          if (std::string(c.placing) == "sync") {
            if (change.call != SYS_fsync || change.path.rfind(targetFolder + "/", 0) != 0) return;
            placedBefore = "sync";
            userTakes();
            return;
          }
          // Across file systems the source's own rename cannot place it.
          if (change.target != QFile::encodeName(to).toStdString() ||
              (across && change.path == QFile::encodeName(from).toStdString()))
            return;
          placedBefore = placingKind(change.call);
          userTakes();
        });
    EXPECT_EQ(placedBefore, c.placing);
    EXPECT_EQ(end, static_cast<int>(platform::MoveEnd::Taken));
    if (c.userFolder) {
      EXPECT_TRUE(QFileInfo(to).isDir() && !QFileInfo(to).isSymLink());
      EXPECT_TRUE(names(to).isEmpty()) << names(to).join(", ").toStdString();
    } else {
      EXPECT_EQ(contentOf(to), "the user's own file");
    }
    EXPECT_EQ(treeOf(source, "entry"), before);
    EXPECT_EQ(names(source), QStringList{"entry"});
    EXPECT_EQ(names(there), QStringList{"entry"});
  }
}

// A source another program saves over while its copy is made (the mover held at the very call
// that would put the copy at its name), by a write in place of other bytes of the same size
// (its modification time put back or not, as cp -p and touch -r do) or by a new file renamed
// over it, is never removed. Saved over before the copy is synced, the stale copy never takes
// the name at all. Saved over once, the move copies it again and the target holds the new
// bytes; saved over at every try, the move fails (EBUSY), the source keeps the last bytes under
// its name and no copy is left at the target. A placed copy that another file has replaced
// since (as the target's folder is synced, or as the stale copy goes) stays that file.
// Saved over as it is set aside to be removed, the source no longer matches what was placed:
// the move fails (EBUSY) and both stay, the source with the new bytes and the placed copy;
// where times cannot tell (the time put back), its content does; and one whose modification
// time alone moves as it is set aside (a FAT drive through FUSE stamps a file it renames) is
// the same and goes.
TEST(FileMoveChanged, ASourceSavedOverWhileCopiedIsNeverLost) {
  enum class Save { InPlace, InPlaceTimeKept, RenamedOver, TimeOnly };
  // TargetTaken: as the target's folder is synced once the copy is placed, a file of the
  // user's is also renamed over the copy. StaleCopyGoing: saved over as the copy is placed, and
  // a file of the user's renamed over the copy as the stale copy is about to go.
  enum class When { CopySynced, Placing, SettingAside, TargetTaken, StaleCopyGoing };
  struct Case {
    const char* what;
    bool folder;    // the saved file lies in a folder that is moved
    bool named;     // a file is copied under a name from the start
    Save save;
    bool everyTry;  // saved over at each try, else at the first only
    When when = When::Placing;
    bool noTimes = false;  // on a drive that keeps no times
  };
  std::vector<Case> cases;
  const struct {
    const char* what;
    bool folder, named;
  } kinds[] = {{"file, unnamed copy", false, false}, {"file, named copy", false, true}, {"folder", true, false}};
  for (const auto& k : kinds) {
    for (const Save save : {Save::InPlace, Save::InPlaceTimeKept, Save::RenamedOver})
      for (const bool everyTry : {false, true}) cases.push_back({k.what, k.folder, k.named, save, everyTry});
    for (const Save save : {Save::InPlace, Save::InPlaceTimeKept, Save::RenamedOver})
      cases.push_back({k.what, k.folder, k.named, save, false, When::SettingAside});
    if (!k.folder) cases.push_back({k.what, k.folder, k.named, Save::TimeOnly, false, When::SettingAside});
  }
  for (const Save save : {Save::InPlace, Save::RenamedOver})
    for (const bool everyTry : {false, true})
      cases.push_back({"file, unnamed copy synced", false, false, save, everyTry, When::CopySynced});
  cases.push_back({"file, named copy synced", false, true, Save::RenamedOver, true, When::CopySynced});
  cases.push_back({"folder copy synced", true, false, Save::InPlace, true, When::CopySynced});
  cases.push_back({"file, unnamed copy, then the target taken", false, false, Save::InPlace, false, When::TargetTaken});
  cases.push_back({"file, named copy, then the target taken", false, true, Save::RenamedOver, false, When::TargetTaken});
  cases.push_back({"file, unnamed copy", false, false, Save::RenamedOver, false, When::StaleCopyGoing});
  cases.push_back({"file, named copy", false, true, Save::InPlace, false, When::StaleCopyGoing});
  // Where times never move, a same-size rewrite inside the folder set aside shows in its bytes
  // alone: compared with what was placed, it is never removed.
  cases.push_back({"folder on a drive that keeps no times", true, false, Save::InPlace, false, When::SettingAside, true});

  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  for (const Case& c : cases) {
    const char* saves_[] = {", written in place", ", written in place, its time put back", ", renamed over",
                            ", its time moved alone"};
    const char* whens[] = {", as the copy is synced", ", as it is placed", ", as the source is set aside",
                           ", then the target taken", ", then the target taken as the stale copy goes"};
    SCOPED_TRACE(std::string(c.what) + saves_[static_cast<int>(c.save)] + whens[static_cast<int>(c.when)] +
                 (c.everyTry ? ", at every try" : ", once"));
    QTemporaryDir here;
    std::unique_ptr<QTemporaryDir> otherSide;
    if (!seam) otherSide = std::make_unique<QTemporaryDir>(other->path() + "/changed-XXXXXX");
    const QString source = here.path() + "/from", there = otherSide ? otherSide->path() : here.path() + "/there";
    ASSERT_TRUE(QDir().mkpath(there));
    const QString from = source + "/entry", to = there + "/entry";
    makeEntry(from, c.folder);
    const QString inside = c.folder ? "/inner/deeper/letter.pdf" : "";
    const QString saved = from + inside;
    const QByteArray first = contentOf(saved);
    const qsizetype size = first.size();
    struct stat savedAt {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &savedAt), 0);

    const std::string targetFolder = QFile::encodeName(QFileInfo(there).canonicalFilePath()).toStdString();
    const std::string toPath = QFile::encodeName(to).toStdString();
    int saves = 0, placings = 0, copies = 0;
    bool taken = false;
    QByteArray last;
    const int end = testchild::tracedChanges(
        [&] {
          platform::setUnnamedTemporariesAllowed(!c.named);
          timesHeld = c.noTimes;
          std::optional<platform::ScopedRenameCall> crossing;
          if (seam) crossing.emplace(testfs::crossingRename);
          testchild::startCounting();
          const platform::MoveEnd moved = platform::moveEntry(from, to);
          if (moved == platform::MoveEnd::Failed) return errno == EBUSY ? 100 : 101;
          return static_cast<int>(moved);
        },
        [&](const testchild::Change& change) {
          const std::string fromPath = QFile::encodeName(from).toStdString();
          const bool settingAside = change.path == fromPath &&
                                    change.target.rfind(QFile::encodeName(source).toStdString() + "/", 0) == 0 &&
                                    platform::isMoveLeftover(QFileInfo(QString::fromStdString(change.target)).fileName().toUtf8());
          const bool placing = !placingKind(change.call).empty() && change.target == toPath && change.path != fromPath;
          if (placing) ++placings;
          // The stale copy's name goes: removed, or renamed away first.
          const bool unplacing = placings > 0 && change.path == toPath &&
                                 (change.call == SYS_unlink || change.call == SYS_unlinkat ||
                                  !placingKind(change.call).empty());
          if (c.when == When::StaleCopyGoing && unplacing && saves > 0 && !taken) {
            taken = true;
            put(there + "/user", "the user's own file");
            ASSERT_EQ(std::rename(QFile::encodeName(there + "/user").constData(), QFile::encodeName(to).constData()), 0);
          }
          // A copy begins: its top made in the target's folder (a file without a name: the folder).
          const bool opens = change.call == SYS_open || change.call == SYS_openat;
          const bool made = (opens && ((change.flags & O_TMPFILE) == O_TMPFILE || (change.flags & O_CREAT))) || change.call == SYS_mkdir ||
                            change.call == SYS_mkdirat;
          if (made && (change.path == targetFolder ||
                       QFileInfo(QString::fromStdString(change.path)).path().toStdString() == targetFolder))
            ++copies;
          const bool copySynced = change.call == SYS_fsync && change.path.rfind(targetFolder + "/", 0) == 0;
          const bool now = c.when == When::Placing || c.when == When::StaleCopyGoing ? placing
                           : c.when == When::SettingAside ? !placingKind(change.call).empty() && settingAside
                           : c.when == When::CopySynced   ? copySynced
                                                          : change.call == SYS_fsync && placings > 0 &&
                                                                change.path == targetFolder;
          // Once a try: a folder copy syncs many files, the first is enough.
          if (!now || (saves > 0 && !c.everyTry) || (copySynced && saves >= copies)) return;
          last = QByteArray(size, static_cast<char>('A' + saves));
          ++saves;
          if (c.save == Save::TimeOnly) {
            last = first;
            const struct timespec times[2] = {{0, UTIME_OMIT}, {savedAt.st_mtim.tv_sec + 7, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(saved).constData(), times, 0), 0);
          } else if (c.save == Save::RenamedOver) {
            put(saved + ".new", last);
            ASSERT_EQ(std::rename(QFile::encodeName(saved + ".new").constData(), QFile::encodeName(saved).constData()), 0);
          } else {
            QFile f(saved);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // no truncation: the same file, other bytes
            ASSERT_EQ(f.write(last), size);
            f.close();
            if (c.save == Save::InPlaceTimeKept) {
              const struct timespec times[2] = {savedAt.st_atim, savedAt.st_mtim};
              ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(saved).constData(), times, 0), 0);
            }
          }
          if (c.when == When::TargetTaken) {
            put(there + "/user", "the user's own file");
            ASSERT_EQ(std::rename(QFile::encodeName(there + "/user").constData(), QFile::encodeName(to).constData()), 0);
          }
        });
    if (c.when == When::TargetTaken || c.when == When::StaleCopyGoing) {
      EXPECT_EQ(end, 100) << "not a failure with EBUSY";
      EXPECT_EQ(contentOf(saved), last);
      EXPECT_EQ(contentOf(to), "the user's own file");
      EXPECT_EQ(names(source), QStringList{"entry"});
      EXPECT_EQ(names(there), QStringList{"entry"});
      if (c.when == When::StaleCopyGoing) {
        EXPECT_TRUE(taken) << "the stale copy never went";
      }
    } else if (c.when == When::SettingAside && c.save != Save::TimeOnly) {
      EXPECT_EQ(saves, 1);
      EXPECT_EQ(end, 100) << "not a failure with EBUSY";
      EXPECT_EQ(contentOf(saved), last);
      EXPECT_EQ(contentOf(to + inside), first);
      EXPECT_EQ(names(source), QStringList{"entry"});
      EXPECT_EQ(names(there), QStringList{"entry"});
    } else if (c.everyTry) {
      EXPECT_EQ(saves, 3);
      EXPECT_EQ(end, 100) << "not a failure with EBUSY";
      EXPECT_EQ(contentOf(saved), last);
      EXPECT_EQ(names(source), QStringList{"entry"});
      EXPECT_TRUE(names(there).isEmpty()) << names(there).join(", ").toStdString();
      if (c.when == When::CopySynced) {
        EXPECT_EQ(placings, 0);
      }
    } else {
      EXPECT_EQ(saves, 1);
      EXPECT_EQ(end, static_cast<int>(platform::MoveEnd::Moved));
      EXPECT_EQ(contentOf(to + inside), last);
      EXPECT_TRUE(names(source).isEmpty()) << names(source).join(", ").toStdString();
      EXPECT_EQ(names(there), QStringList{"entry"});
      if (c.when == When::CopySynced) {
        EXPECT_EQ(placings, 1);
      }
    }
  }
}

// Where the file system cannot refuse a taken name in a rename itself, a move killed at any of
// its changes leaves the source or the placed entry whole (or both the same); the clean-up
// takes what it left, a copy still under its own name beside the placed file included, and the
// move done again finishes it.
TEST(FileMoveKilled, WithoutARefusingRenameAKillAtEachChangeIsFinishedByTheNextMove) {
  struct Case {
    const char* what;
    bool crossing;  // through the rename seam, else within one file system
    bool named;
    bool folder = false;
  };
  const std::vector<Case> cases = {
      {"file within one file system", false, false},
      {"file within one file system, named copy", false, true},
      {"file across, unnamed copy", true, false},
      {"file across, named copy", true, true},
      {"folder within one file system", false, false, true},
      {"folder across", true, false, true},
  };
  for (const Case& c : cases) {
    QTemporaryDir here;
    const QString source = here.path() + "/from", there = here.path() + "/there";
    const QString from = source + "/entry", to = there + "/entry";
    const std::string folder = QFile::encodeName(QFileInfo(here.path()).canonicalFilePath()).toStdString();
    const auto move = [&](platform::WhenTaken when) {
      platform::setUnnamedTemporariesAllowed(!c.named);
      testchild::failCalls(SYS_renameat2, EINVAL);
      std::optional<platform::ScopedRenameCall> crossing;
      if (c.crossing) crossing.emplace(testfs::crossingRename);
      if (when == platform::WhenTaken::Refuse) testchild::startCounting();  // the first, traced run
      return static_cast<int>(platform::moveEntry(from, to, when));
    };
    int kills = 0;
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", killed at change " + std::to_string(n));
      std::error_code ec;
      std::filesystem::remove_all(QFile::encodeName(source).toStdString(), ec);
      std::filesystem::remove_all(QFile::encodeName(there).toStdString(), ec);
      ASSERT_TRUE(QDir().mkpath(there));
      makeEntry(from, c.folder);
      const std::map<std::string, std::string> before = treeOf(source, "entry");
      if (!testchild::killedAtChange(n, [&] { return move(platform::WhenTaken::Refuse); }, folder)) {
        EXPECT_FALSE(QFileInfo::exists(from));
        EXPECT_EQ(treeOf(there, "entry"), before);
        break;
      }
      ++kills;
      const bool hasSource = expectWholeAtSourceOrPlaced(source, there, "entry", before);
      const bool placed = QFileInfo::exists(to);
      EXPECT_TRUE(platform::removeMoveLeftovers(source));
      EXPECT_TRUE(platform::removeMoveLeftovers(there));
      // A folder placed whole beside its whole source is left to the caller, as everywhere.
      const bool bothFolders = hasSource && placed && c.folder;
      if (hasSource && !bothFolders) {
        EXPECT_EQ(testchild::inChild([&] { return move(platform::WhenTaken::FinishWhenSame); }),
                  static_cast<int>(platform::MoveEnd::Moved));
      }
      EXPECT_EQ(names(source), bothFolders ? QStringList{"entry"} : QStringList{});
      EXPECT_EQ(names(there), QStringList{"entry"});
      EXPECT_EQ(treeOf(there, "entry"), before);
      if (HasFailure()) return;
    }
    EXPECT_GT(kills, 0) << c.what;
  }
}

// A move onto another name of the very same file (a hard link of it, or its own path through
// a linked folder) is refused however the move goes, even when asked to finish a move that left
// the same bytes twice: the file is one, and stays.
TEST(FileMoveTaken, OntoAnotherNameOfItselfTheEntryStays) {
  enum class Other { HardLink, LinkedFolder, LinkedFolderOtherFileSystem };
  struct Case {
    const char* what;
    Other other;
    bool folder;
  };
  const std::vector<Case> cases = {
      {"a hard link of the file", Other::HardLink, false},
      {"the file's own path through a linked folder", Other::LinkedFolder, false},
      {"the folder's own path through a linked folder", Other::LinkedFolder, true},
      {"the file's own path through a linked folder on another file system", Other::LinkedFolderOtherFileSystem, false},
  };
  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  for (const Case& c : cases) {
    if (c.other == Other::LinkedFolderOtherFileSystem && !other) {
      std::printf("%s\n", qPrintable(why));
      continue;
    }
    for (const bool crossing : {false, true}) {
      for (const platform::WhenTaken when : {platform::WhenTaken::Refuse, platform::WhenTaken::FinishWhenSame}) {
        SCOPED_TRACE(std::string(c.what) + (crossing ? ", copied" : ", renamed") +
                     (when == platform::WhenTaken::Refuse ? ", refused" : ", finishing when the same"));
        QTemporaryDir dir;
        const QString from = dir.path() + "/a/entry";
        if (c.folder) {
          makeFolder(from);
        } else {
          put(from, "photo bytes");
        }
        QString to = dir.path() + "/b/entry";
        if (c.other == Other::HardLink) {
          ASSERT_TRUE(QDir().mkpath(dir.path() + "/b"));
          ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
        } else {
          const QString linkAt = c.other == Other::LinkedFolder ? dir.path() + "/b" : other->path() + "/b";
          QFile::remove(linkAt);
          ASSERT_TRUE(QFile::link(dir.path() + "/a", linkAt));
          to = linkAt + "/entry";
        }
        const std::map<std::string, std::string> before = tree(dir.path());
        std::optional<platform::ScopedRenameCall> seam;
        if (crossing) seam.emplace(testfs::crossingRename);
        EXPECT_EQ(platform::moveEntry(from, to, when), platform::MoveEnd::Taken);
        EXPECT_EQ(tree(dir.path()), before);
        if (!c.folder) {
          EXPECT_EQ(contentOf(from), "photo bytes");
          EXPECT_EQ(contentOf(to), "photo bytes");
        }
        if (c.other == Other::LinkedFolderOtherFileSystem) QFile::remove(other->path() + "/b");
      }
    }
  }
}

// Where the target's file system refuses unnamed files (EOPNOTSUPP), a file moved across file
// systems lands through a copy named from the start; either way the target's folder is synced
// once the copy has its name, before the source goes, and the source's folder once it is set aside.
TEST(FileMoveSync, WithoutUnnamedFilesAFileLandsThroughANamedCopyAndBothFoldersAreSynced) {
  QString why;
  const std::unique_ptr<QTemporaryDir> other = testfs::otherFileSystemFolder(&why);
  const bool seam = other == nullptr;
  if (seam) std::printf("%s\n", qPrintable(why));
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "unnamed files refused" : "unnamed files allowed");
    QTemporaryDir here;
    std::unique_ptr<QTemporaryDir> otherSide;
    if (!seam) otherSide = std::make_unique<QTemporaryDir>(other->path() + "/synced-XXXXXX");
    const QString source = here.path() + "/from", there = seam ? here.path() + "/there" : otherSide->path();
    ASSERT_TRUE(QDir().mkpath(there));
    const QString from = source + "/1-1.jpg", to = there + "/1-1.jpg";
    const QByteArray bytes = QByteArray(300000, 'x') + "end";
    put(from, bytes);
    const std::string sourceFolder = QFile::encodeName(QFileInfo(source).canonicalFilePath()).toStdString();
    const std::string targetFolder = QFile::encodeName(QFileInfo(there).canonicalFilePath()).toStdString();
    const std::string fromPath = sourceFolder + "/1-1.jpg", toPath = targetFolder + "/1-1.jpg";
    std::vector<testchild::Change> seen;
    const int end = testchild::tracedChanges(
        [&] {
          if (refused) testchild::failCalls(SYS_open, EOPNOTSUPP, 1, O_TMPFILE);
          if (refused) testchild::failCalls(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE);
          std::optional<platform::ScopedRenameCall> crossing;
          if (seam) crossing.emplace(testfs::crossingRename);
          testchild::startCounting();
          return static_cast<int>(platform::moveEntry(QFileInfo(from).canonicalFilePath(), QFileInfo(there).canonicalFilePath() + "/1-1.jpg"));
        },
        [&](const testchild::Change& change) { seen.push_back(change); });
    EXPECT_EQ(end, static_cast<int>(platform::MoveEnd::Moved));
    EXPECT_EQ(contentOf(to), bytes);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(names(there), QStringList{"1-1.jpg"});

    std::string calls;  // for the failure's message
    for (const testchild::Change& c : seen)
      calls += std::string(testchild::callName(c.call)) + " " + c.path + " -> " + c.target + "\n";
    SCOPED_TRACE(calls);
    const auto copyName = [&](const std::string& path) {
      const QFileInfo info(QString::fromStdString(path));
      return info.path().toStdString() == targetFolder && platform::isMoveLeftover(QFile::encodeName(info.fileName()));
    };
    bool createdNamed = false, createdUnnamed = false;
    std::optional<size_t> placedAt, targetSynced, removedAt, sourceSynced;
    for (size_t i = 0; i < seen.size(); ++i) {
      const testchild::Change& c = seen[i];
      const bool opens = c.call == SYS_openat || c.call == SYS_open;
      if (opens && (c.flags & O_CREAT) && copyName(c.path)) createdNamed = true;
      if (opens && (c.flags & O_TMPFILE) == O_TMPFILE && c.path.rfind(targetFolder, 0) == 0) createdUnnamed = true;
      if (!placingKind(c.call).empty() && c.target == toPath && c.path != fromPath && !placedAt) placedAt = i;
      if (c.call == SYS_fsync && c.path == targetFolder && placedAt && !targetSynced) targetSynced = i;
      // The source goes by a rename aside (a name of the move's own beside it), then a removal.
      const QFileInfo aside(QString::fromStdString(c.target));
      if (!placingKind(c.call).empty() && c.path == fromPath && aside.path().toStdString() == sourceFolder &&
          platform::isMoveLeftover(QFile::encodeName(aside.fileName())) && !removedAt)
        removedAt = i;
      if (c.call == SYS_fsync && c.path == sourceFolder && removedAt && !sourceSynced) sourceSynced = i;
    }
    EXPECT_EQ(createdNamed, refused);
    EXPECT_EQ(createdUnnamed, !refused);
    ASSERT_TRUE(placedAt) << "the copy never took its name";
    EXPECT_EQ(placingKind(seen[*placedAt].call), std::string(refused ? "rename" : "link"));
    ASSERT_TRUE(targetSynced) << "the target's folder is not synced after the copy took its name";
    ASSERT_TRUE(removedAt) << "the source was never removed";
    EXPECT_LT(*targetSynced, *removedAt);
    EXPECT_TRUE(sourceSynced) << "the source's folder is not synced after the source went";
  }
}

}  // namespace

namespace {

// What tree() says without the permissions: what a drive that keeps its own modes still holds.
std::map<std::string, std::string> withoutModes(const std::map<std::string, std::string>& entries) {
  std::map<std::string, std::string> out;
  for (const auto& [path, what] : entries) out[path] = what.substr(what.find(' ') + 1);
  return out;
}

// A drive that cannot hold a mode (a FAT drive through FUSE says ENOSYS to chmod, the kernel's
// FAT driver EPERM, others EOPNOTSUPP) takes every move: the file or folder arrives with its
// bytes, under the drive's own permissions, and the source goes. Within one such drive its
// other rules hold too: no refusing rename, no links, no unnamed files, no user attributes.
TEST(FileMoveWithoutModes, EveryMoveGoesOnUnderTheDrivesOwnModes) {
  struct Way {
    const char* what;
    bool folder;
    bool across;  // through the rename seam, else within one drive
    bool named;
  };
  const Way ways[] = {{"file within one drive", false, false, true},
                      {"file across, unnamed copy", false, true, false},
                      {"file across, named copy", false, true, true},
                      {"folder across", true, true, false}};
  for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(w.what) + ", modes refused with " + std::strerror(error));
      QTemporaryDir here;
      const QString source = here.path() + "/from", there = here.path() + "/there";
      ASSERT_TRUE(QDir().mkpath(there));
      const QString from = source + "/entry", to = there + "/entry";
      makeEntry(from, w.folder);
      ::chmod(QFile::encodeName(from).constData(), w.folder ? 0750 : 0604);
      const std::map<std::string, std::string> before = withoutModes(treeOf(source, "entry"));
      int why = 0;
      const int end = testchild::inChild([&] {
        platform::setUnnamedTemporariesAllowed(!w.named);
        if (w.across)
          testfs::refuseModes(error);
        else
          testfs::followFatDriveRules(error);
        std::optional<platform::ScopedRenameCall> crossing;
        if (w.across) crossing.emplace(testfs::crossingRename);
        const platform::MoveEnd moved = platform::moveEntry(from, to);
        return moved == platform::MoveEnd::Failed ? 100 + errno : static_cast<int>(moved);
      });
      why = end >= 100 ? end - 100 : 0;
      EXPECT_EQ(end, static_cast<int>(platform::MoveEnd::Moved)) << "failed: " << std::strerror(why);
      EXPECT_EQ(withoutModes(treeOf(there, "entry")), before);
      EXPECT_TRUE(names(source).isEmpty()) << names(source).join(", ").toStdString();
      EXPECT_EQ(names(there), QStringList{"entry"});
    }
  }
}

// A drive whose rename of a folder drops everything below it (a FAT drive through FUSE; here a
// tracer empties each folder as its plain rename begins, and renameat2 says EINVAL, as there)
// never costs a folder what it holds: a move that would rename a folder there fails (ENOTSUP)
// before it renames one of the user's, and the source stays whole; where the copy was already
// placed on another drive, it stays too. Where folders keep what they hold, the move goes on;
// where the look cannot be made (no room for its probe folder), the move fails untried.
TEST(FileMoveFolderRenameDrops, TheFolderKeepsWhatItHeldOrTheMoveSaysWhy) {
  enum class Drops { Nowhere, Everywhere, Target, Source };
  struct Case {
    const char* what;
    bool across;  // through the rename seam, else within one drive
    Drops drops;
    int end;      // a MoveEnd, or 100 + errno of a failure
    bool placed;  // the copy stays whole at the target
    bool full = false;  // no folder can be made there (ENOSPC)
  };
  const std::vector<Case> cases = {
      {"within one drive that keeps them", false, Drops::Nowhere, static_cast<int>(platform::MoveEnd::Moved), true},
      {"within one drive that drops them", false, Drops::Everywhere, 100 + ENOTSUP, false},
      {"within one full drive that drops them", false, Drops::Everywhere, 100 + ENOSPC, false, true},
      {"across, onto a drive that drops them", true, Drops::Target, 100 + ENOTSUP, false},
      {"across, off a drive that drops them", true, Drops::Source, 100 + ENOTSUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir here;
    const QString source = here.path() + "/from", there = here.path() + "/there";
    ASSERT_TRUE(QDir().mkpath(there));
    const QString from = source + "/entry", to = there + "/entry";
    makeFolder(from);
    const std::map<std::string, std::string> before = treeOf(source, "entry");
    const QString canonical = QFileInfo(here.path()).canonicalFilePath();
    const std::string dropping = QFile::encodeName(c.drops == Drops::Target   ? canonical + "/there/"
                                                   : c.drops == Drops::Source ? canonical + "/from/"
                                                                              : canonical + "/")
                                     .toStdString();
    int dropped = 0;
    const int end = testchild::tracedChanges(
        [&] {
          testchild::failCalls(SYS_renameat2, EINVAL);
          if (c.full) {
            testchild::failCalls(SYS_mkdir, ENOSPC);
            testchild::failCalls(SYS_mkdirat, ENOSPC);
          }
          std::optional<platform::ScopedRenameCall> crossing;
          if (c.across) crossing.emplace(testfs::crossingRename);
          testchild::startCounting();
          const platform::MoveEnd moved = platform::moveEntry(from, to);
          return moved == platform::MoveEnd::Failed ? 100 + errno : static_cast<int>(moved);
        },
        [&](const testchild::Change& change) {
          if (c.drops == Drops::Nowhere || placingKind(change.call) != "rename" ||
              change.path.rfind(dropping, 0) != 0 || !QFileInfo(QString::fromStdString(change.path)).isDir())
            return;
          ++dropped;
          for (const QString& name : names(QString::fromStdString(change.path))) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(QString::fromStdString(change.path) + '/' + name).toStdString(), ec);
          }
        });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(dropped > 0, c.drops != Drops::Nowhere && !c.full);
    if (c.drops == Drops::Nowhere) {
      EXPECT_TRUE(names(source).isEmpty()) << names(source).join(", ").toStdString();
    } else {
      EXPECT_EQ(treeOf(source, "entry"), before);
      EXPECT_EQ(names(source), QStringList{"entry"});
    }
    if (c.placed) {
      EXPECT_EQ(treeOf(there, "entry"), before);
      EXPECT_EQ(names(there), QStringList{"entry"});
    } else {
      EXPECT_TRUE(names(there).isEmpty()) << names(there).join(", ").toStdString();
    }
  }
}

}  // namespace
