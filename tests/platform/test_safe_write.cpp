// Whole-file writes: what a write stopped dead at any step leaves (the file old or new, whole),
// that the file's next write removes what it left, and that nothing the writer did not make
// goes, whatever its name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "support/KilledWrite.h"
#include "support/SelfChild.h"
#include "support/SyscallKill.h"

namespace {

using platform::WriteStep;
using killedwrite::entriesOf;
using killedwrite::leftoverOf;

void putBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The names of the attributes of users a file carries.
QByteArrayList userAttributesOf(const QString& path) {
  QByteArray names(4096, '\0');
  const ssize_t n = ::llistxattr(QFile::encodeName(path).constData(), names.data(), names.size());
  QByteArrayList found;
  if (n <= 0) return found;
  for (const QByteArray& name : names.left(n).split('\0'))
    if (name.startsWith("user.")) found << name;
  return found;
}

// The temporary's name, as a user or another program might write it without the mark.
QString shapedLike(const QString& file, const char* token) { return "." + file + ".stowbook-partial-" + token; }

class SafeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    if (!killedwrite::userAttributesWork(dir_.path()))
      GTEST_SKIP() << "the temporary folder takes no attributes of users: leftovers there are kept";
  }
  void TearDown() override {
    platform::setWholeFileWriteHook({});
    platform::setUnnamedTemporariesAllowed(true);
  }
  // A folder of its own for each case: a folder's names are listed once a run.
  QString folder(const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
  }
  QTemporaryDir dir_;
};

// Killed at each step, with and without an unnamed start: the file is its old or its new bytes,
// whole; an unnamed temporary leaves nothing until it is linked; the next write takes what is
// left, except a named temporary killed before its mark, which nothing proves ours.
TEST_F(SafeWrite, AKillAtEachStepLeavesTheFileWholeAndItsNextWriteTakesWhatIsLeft) {
  const QByteArray oldBytes = "old preferences\n";
  const QByteArray newBytes = QByteArray("new preferences, long enough to be written in two pieces\n").repeated(50);
  const std::vector<std::pair<WriteStep, const char*>> steps = {
      {WriteStep::Created, "created"}, {WriteStep::Marked, "marked"},   {WriteStep::Wrote, "half written"},
      {WriteStep::Synced, "synced"},   {WriteStep::Linked, "linked"},   {WriteStep::Renamed, "renamed"},
      {WriteStep::Unmarking, "before unmarking"},
  };
  int place = 0;
  for (const bool named : {false, true}) {
    for (const auto& [step, what] : steps) {
      SCOPED_TRACE(std::string(what) + (named ? ", named from the start" : ", unnamed at first"));
      const QString here = folder(QString::number(place++));
      const QString file = here + "/stowbook.pref";
      putBytes(file, oldBytes);
      const bool killed = killedwrite::writeKilledAt(file, newBytes, step, named);
      if (named && step == WriteStep::Linked) {
        EXPECT_FALSE(killed);  // a named temporary is never linked
        continue;
      }
      ASSERT_TRUE(killed);
      const QByteArray now = bytesOf(file);
      EXPECT_TRUE(now == oldBytes || now == newBytes) << now.left(40).toStdString();
      EXPECT_EQ(now == newBytes, step == WriteStep::Renamed || step == WriteStep::Unmarking);
      const QStringList left = entriesOf(here);
      if (!named && (step == WriteStep::Created || step == WriteStep::Marked || step == WriteStep::Wrote ||
                     step == WriteStep::Synced)) {
        EXPECT_EQ(left, QStringList({"stowbook.pref"}));
      }

      ASSERT_TRUE(platform::writeWholeFile(file, "next\n", nullptr));
      EXPECT_EQ(bytesOf(file), "next\n");
      EXPECT_TRUE(userAttributesOf(file).isEmpty()) << userAttributesOf(file).join(' ').toStdString();
      const QStringList after = entriesOf(here);
      if (named && step == WriteStep::Created) {
        ASSERT_EQ(after.size(), 2) << after.join(" | ").toStdString();  // unmarked: kept
        EXPECT_TRUE(platform::isWholeFileTemporary(QFile::encodeName(after[0]), "stowbook.pref"));
        EXPECT_EQ(bytesOf(here + "/" + after[0]), "");
      } else {
        EXPECT_EQ(after, QStringList({"stowbook.pref"})) << "left before: " << left.join(" | ").toStdString();
      }
    }
  }
}

// Beside each kind of file the program writes, the user's files that look like temporaries
// of it (of this writer's shape or of an earlier one's) stay with their bytes; only the
// leftover a killed write of that same file left goes.
TEST_F(SafeWrite, ANextWriteTakesItsOwnLeftoverAndLeavesEveryLookAlike) {
  struct Kind {
    const char* file;
  };
  // The program's own files and a document whose name the user chose.
  const std::vector<Kind> kinds = {{"stowbook.pref"}, {"customization.pref"}, {"backup.log"},
                                   {"5-1.jpg"},       {"assets.html"},        {"contract.pdf"}};
  const bool root = ::geteuid() == 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file);
    const QString here = folder(kind.file + QStringLiteral("-folder"));
    const QString elsewhere = folder(kind.file + QStringLiteral("-elsewhere"));
    const QString name = kind.file;
    const QString file = here + "/" + name;
    putBytes(file, "old");
    putBytes(here + "/letter.txt", "Dear ...");

    std::vector<QString> users;  // each holds its own name as its bytes
    for (const QString& end : QStringList{".BackUp", ".MyCopy", ".OldOne", ".AbCdEf", ".backup", ".qOgTEs"}) users.push_back(name + end);
    users.push_back(shapedLike(name, "0123456789abcdef"));  // the shape without the mark
    users.push_back(shapedLike(name, "0123456789ABCDEF"));
    for (const QString& user : users) putBytes(here + "/" + user, QFile::encodeName(user));
    putBytes(here + "/" + name + ".aBcDeF", "the user's own text");
    putBytes(here + "/" + name + ".ReAdOn", "read-only copy");
    ASSERT_TRUE(QFile::setPermissions(here + "/" + name + ".ReAdOn", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ASSERT_EQ(::link(QFile::encodeName(here + "/letter.txt").constData(),
                     QFile::encodeName(here + "/" + name + ".LeTTeR").constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(here + "/" + shapedLike(name, "00000000000000aa")));
    putBytes(here + "/" + shapedLike(name, "00000000000000aa") + "/inside", "inside");

    // Real leftovers that are no longer what the writer left: one the user linked elsewhere,
    // one renamed to another temporary's name, and one of another file.
    const QString linked = leftoverOf(file);
    ASSERT_FALSE(linked.isEmpty());
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(elsewhere + "/kept").constData()), 0);
    const QString renamed = leftoverOf(file);
    ASSERT_FALSE(renamed.isEmpty());
    ASSERT_TRUE(QFile::rename(renamed, here + "/" + shapedLike(name, "fedcba9876543210")));
    const QString ofAnother = leftoverOf(here + "/letter.txt");
    ASSERT_FALSE(ofAnother.isEmpty());
    // One in another folder, and a link to it of the temporary's shape.
    const QString away = leftoverOf(elsewhere + "/" + name);
    ASSERT_FALSE(away.isEmpty());
    ASSERT_TRUE(QFile::link(away, here + "/" + shapedLike(name, "1111111111111111")));
    QString othersOwn;  // another user's, only where a test may give a file away
    if (root) {
      othersOwn = leftoverOf(file);
      ASSERT_FALSE(othersOwn.isEmpty());
      ASSERT_EQ(::chown(QFile::encodeName(othersOwn).constData(), 65534, 65534), 0);
    }
    // And the one that goes.
    const QString leftover = leftoverOf(file);
    ASSERT_FALSE(leftover.isEmpty());
    const QStringList beforeElsewhere = entriesOf(elsewhere);

    ASSERT_TRUE(platform::writeWholeFile(file, "new", nullptr));
    // Named one by one: the killed writes above removed what they could as well.
    QStringList expected = {name, "letter.txt", name + ".aBcDeF", name + ".ReAdOn", name + ".LeTTeR",
                            shapedLike(name, "00000000000000aa"), shapedLike(name, "fedcba9876543210"),
                            shapedLike(name, "1111111111111111"), QFileInfo(linked).fileName(),
                            QFileInfo(ofAnother).fileName()};
    for (const QString& user : users) expected << user;
    if (root) expected << QFileInfo(othersOwn).fileName();
    expected.sort();
    EXPECT_EQ(entriesOf(here).join(" | ").toStdString(), expected.join(" | ").toStdString());
    EXPECT_EQ(entriesOf(elsewhere), beforeElsewhere);
    EXPECT_EQ(bytesOf(file), "new");
    for (const QString& user : users) EXPECT_EQ(bytesOf(here + "/" + user), QFile::encodeName(user)) << user.toStdString();
    EXPECT_EQ(bytesOf(here + "/" + name + ".aBcDeF"), "the user's own text");
    EXPECT_EQ(bytesOf(here + "/" + name + ".ReAdOn"), "read-only copy");
    EXPECT_EQ(bytesOf(here + "/" + name + ".LeTTeR"), "Dear ...");
    EXPECT_EQ(bytesOf(here + "/letter.txt"), "Dear ...");
    EXPECT_EQ(bytesOf(here + "/" + shapedLike(name, "00000000000000aa") + "/inside"), "inside");
    EXPECT_EQ(bytesOf(away), "written whole, never renamed");
  }
}

// A write in progress in another run of the program holds its temporary: a write of the same
// file meanwhile leaves it, and the other write still lands.
TEST_F(SafeWrite, AWriteInProgressElsewhereKeepsItsTemporary) {
  const QString here = folder("shared");
  const QString file = here + "/stowbook.pref";
  putBytes(file, "old");
  int started[2];
  int goOn[2];
  ASSERT_EQ(::pipe(started), 0);
  ASSERT_EQ(::pipe(goOn), 0);
  std::fflush(nullptr);
  const pid_t other = ::fork();
  if (other == 0) {
    platform::setUnnamedTemporariesAllowed(false);
    platform::setWholeFileWriteHook([&](WriteStep at) {
      if (at != WriteStep::Wrote) return;
      char c = 's';
      (void)!::write(started[1], &c, 1);
      (void)!::read(goOn[0], &c, 1);
    });
    ::_exit(platform::writeWholeFile(file, "the other run's", nullptr) ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(started[0], &c, 1), 1);
  const QStringList during = entriesOf(here);
  EXPECT_EQ(during.size(), 2) << during.join(" | ").toStdString();
  const bool wrote = platform::writeWholeFile(file, "this run's", nullptr);
  const QStringList after = entriesOf(here);
  (void)!::write(goOn[1], &c, 1);
  int status = 0;
  ::waitpid(other, &status, 0);
  for (const int fd : {started[0], started[1], goOn[0], goOn[1]}) ::close(fd);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(after, during);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bytesOf(file), "the other run's");
  EXPECT_EQ(entriesOf(here), QStringList({"stowbook.pref"}));
}

// Names as long as a name may be: the temporary's name is cut to fit, and a leftover of
// another file whose name starts alike stays until that file is written.
TEST_F(SafeWrite, LongNamesWriteAndTheirLeftoversGoWithTheirOwnFileOnly) {
  const QString here = folder("long");
  const QString first = here + "/" + QString(250, 'a') + ".txt";
  const QString second = here + "/" + QString(250, 'a') + ".log";
  const QString leftFirst = leftoverOf(first);
  const QString leftSecond = leftoverOf(second);
  ASSERT_FALSE(leftFirst.isEmpty());
  ASSERT_FALSE(leftSecond.isEmpty());
  ASSERT_TRUE(platform::writeWholeFile(first, "first again", nullptr));
  EXPECT_FALSE(QFileInfo::exists(leftFirst));
  EXPECT_TRUE(QFileInfo::exists(leftSecond));
  ASSERT_TRUE(platform::writeWholeFile(second, "second", nullptr));
  EXPECT_FALSE(QFileInfo::exists(leftSecond));
  EXPECT_EQ(entriesOf(here).join(" | "), QFileInfo(second).fileName() + " | " + QFileInfo(first).fileName());
}

// Replacing a file keeps what the user set on it: its permissions, a link to it stays a link.
// A file that may not be written, and a folder, are refused and stay.
TEST_F(SafeWrite, ReplacingKeepsPermissionsAndLinksAndRefusesWhatMayNotBeWritten) {
  const QString here = folder("kept");
  const QString shared = here + "/shared.txt";
  putBytes(shared, "old");
  ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
  ASSERT_TRUE(platform::writeWholeFile(shared, "new", nullptr));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  const QString link = here + "/link.txt";
  ASSERT_TRUE(QFile::link(shared, link));
  ASSERT_TRUE(platform::writeWholeFile(link, "through the link", nullptr));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(bytesOf(shared), "through the link");

  const mode_t mask = ::umask(022);
  ASSERT_TRUE(platform::writeWholeFile(here + "/fresh.txt", "fresh", nullptr));
  ::umask(mask);
  ASSERT_EQ(::stat(QFile::encodeName(here + "/fresh.txt").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  if (::geteuid() != 0) {
    const QString locked = here + "/locked.txt";
    putBytes(locked, "locked");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    QString why;
    EXPECT_FALSE(platform::writeWholeFile(locked, "new", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(bytesOf(locked), "locked");
  }
  QString why;
  ASSERT_TRUE(QDir().mkpath(here + "/folder.txt"));
  EXPECT_FALSE(platform::writeWholeFile(here + "/folder.txt", "new", &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_TRUE(QFileInfo(here + "/folder.txt").isDir());
  QStringList expected = {"folder.txt", "fresh.txt", "link.txt", "shared.txt"};
  if (::geteuid() != 0) expected.insert(3, "locked.txt");
  EXPECT_EQ(entriesOf(here), expected);
}

// A folder made at the file's name after the write began (by the user, or another program):
// the final rename fails, and the write says so with the system's reason, leaves the folder as
// it is and no temporary beside it, whether the temporary had a name from the start or not,
// and by each way in.
TEST_F(SafeWrite, AFolderMadeAtTheNameMeanwhileFailsTheWriteAndLeavesNoTemporary) {
  int place = 0;
  for (const bool named : {false, true}) {
    for (const bool holding : {false, true}) {
      for (const bool whole : {false, true}) {
        SCOPED_TRACE(std::string(named ? "named from the start" : "unnamed at first") +
                     (holding ? ", the folder holds a file" : ", an empty folder") +
                     (whole ? ", written whole" : ", written in pieces"));
        platform::setUnnamedTemporariesAllowed(!named);
        const QString here = folder("meanwhile" + QString::number(place++));
        const QString file = here + "/stowbook.pref";
        const auto makeFolder = [&] {
          ASSERT_TRUE(QDir().mkdir(file));
          if (holding) putBytes(file + "/inside", "the user's");
        };
        QString why;
        bool wrote = false;
        if (whole) {
          platform::setWholeFileWriteHook([&](WriteStep at) {
            if (at == WriteStep::Synced) makeFolder();
          });
          wrote = platform::writeWholeFile(file, "new preferences\n", &why);
          platform::setWholeFileWriteHook({});
        } else {
          platform::WholeFileWriter writer(file);
          ASSERT_TRUE(writer.open());
          ASSERT_TRUE(writer.write("new preferences\n"));
          makeFolder();
          wrote = writer.commit();
          why = writer.error();
        }
        EXPECT_FALSE(wrote);
        EXPECT_EQ(why.toStdString(), platform::systemError(EISDIR).toStdString());
        EXPECT_EQ(entriesOf(here).join(" | ").toStdString(), "stowbook.pref");
        EXPECT_TRUE(QFileInfo(file).isDir());
        EXPECT_EQ(entriesOf(file).join(" | ").toStdString(), holding ? "inside" : "");
      }
    }
  }
}

// Where the folder's file system refuses unnamed files (EOPNOTSUPP), a write lands through a
// temporary named from the start; either way the folder is synced after the rename, so the
// new name is on the disk when the write says it is done.
TEST_F(SafeWrite, WithoutUnnamedFilesTheWriteLandsThroughANamedTemporaryAndSyncsTheFolder) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "unnamed files refused" : "unnamed files allowed");
    const QString here = folder(refused ? "refused" : "allowed");
    const QString file = here + "/stowbook.pref";
    putBytes(file, "old");
    const std::string canonical = QFile::encodeName(QFileInfo(here).canonicalFilePath()).toStdString();
    const std::string target = canonical + "/stowbook.pref";
    std::vector<testchild::Change> seen;
    const int exit = testchild::tracedChanges(
        [&] {
          if (refused) testchild::failCalls(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE);
          testchild::startCounting();
          return platform::writeWholeFile(file, "new preferences\n", nullptr) ? 0 : 1;
        },
        [&](const testchild::Change& change) {
          if (change.path.rfind(canonical, 0) == 0 || change.target.rfind(canonical, 0) == 0) seen.push_back(change);
        });
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(bytesOf(file), "new preferences\n");
    EXPECT_EQ(entriesOf(here), QStringList{"stowbook.pref"});

    std::string calls;  // for the failure's message
    for (const testchild::Change& c : seen) calls += std::string(testchild::callName(c.call)) + " " + c.path + " -> " + c.target + "\n";
    SCOPED_TRACE(calls);
    const auto temporary = [&](const std::string& path) {
      const QFileInfo info(QString::fromStdString(path));
      return info.path().toStdString() == canonical &&
             platform::isWholeFileTemporary(QFile::encodeName(info.fileName()), "stowbook.pref");
    };
    bool createdNamed = false, createdUnnamed = false;
    std::optional<size_t> renamed;
    std::optional<size_t> synced;
    for (size_t i = 0; i < seen.size(); ++i) {
      const testchild::Change& c = seen[i];
      if (c.call == SYS_openat && (c.flags & O_CREAT) && temporary(c.path)) createdNamed = true;
      if (c.call == SYS_openat && (c.flags & O_TMPFILE) == O_TMPFILE) createdUnnamed = true;
      if ((c.call == SYS_renameat || c.call == SYS_renameat2 || c.call == SYS_rename) && temporary(c.path) &&
          c.target == target)
        renamed = i;
      if (c.call == SYS_fsync && c.path == canonical && renamed && !synced) synced = i;
    }
    EXPECT_EQ(createdNamed, refused);
    EXPECT_EQ(createdUnnamed, !refused);
    EXPECT_TRUE(renamed) << "no rename of a temporary over the file";
    EXPECT_TRUE(synced) << "the folder is not synced after the rename";
  }
}

}  // namespace

namespace {

// The drive takes no attributes of users (FAT, exFAT): every attempt to put one says ENOTSUP.
void refuseAttributes() {
  for (const long call : {SYS_setxattr, SYS_lsetxattr, SYS_fsetxattr}) testchild::failCalls(call, ENOTSUP);
}

}  // namespace

// Where the drive keeps no marks, the record the writer leaves beside its temporary proves what
// a kill at any step left: the file's next write there takes the temporary and the record, and
// a temporary killed before its record was written is named, not taken. The user's files shaped
// like either stay, whatever their bytes.
TEST(SafeWriteWithoutAttributes, WhatAKilledWriteLeftGoesByItsRecordAndTheRestIsNamed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray oldBytes = "old preferences\n";
  const QByteArray newBytes = QByteArray("new preferences, in two pieces\n").repeated(50);
  const std::vector<std::pair<WriteStep, const char*>> steps = {
      {WriteStep::Created, "created"}, {WriteStep::Marked, "recorded"}, {WriteStep::Wrote, "half written"},
      {WriteStep::Synced, "synced"},   {WriteStep::Linked, "linked"},   {WriteStep::Renamed, "renamed"},
      {WriteStep::Unmarking, "before its record went"},
  };
  const QStringList users = {".stowbook-partial-0123456789abcdef", shapedLike("stowbook.pref", "fedcba9876543210"),
                             ".stowbook-partial-00000000000000ab"};
  int place = 0;
  for (const bool named : {false, true}) {
    for (const auto& [step, what] : steps) {
      SCOPED_TRACE(std::string(what) + (named ? ", named from the start" : ", unnamed at first"));
      const QString here = dir.path() + "/" + QString::number(place++);
      ASSERT_TRUE(QDir().mkpath(here));
      const QString file = here + "/stowbook.pref";
      putBytes(file, oldBytes);
      // The user's: a note under a record's name, a file of the temporary's shape with no
      // record, and a record's bytes under another token's name.
      putBytes(here + "/" + users[0], "my notes");
      putBytes(here + "/" + users[1], "mine");
      putBytes(here + "/" + users[2], "Stowbook partial write 1\n0123456789abcdef\nstowbook.pref\n");
      const int killed = testchild::inChild([&] {
        refuseAttributes();
        platform::setUnnamedTemporariesAllowed(!named);
        platform::setWholeFileWriteHook([step = step](WriteStep at) {
          if (at == step) ::raise(SIGKILL);
        });
        platform::WholeFileWriter writer(file);
        const qsizetype half = newBytes.size() / 2;
        return writer.open() && writer.write(QByteArrayView(newBytes).first(half)) &&
                       writer.write(QByteArrayView(newBytes).sliced(half)) && writer.commit()
                   ? 0
                   : 1;
      });
      if (named && step == WriteStep::Linked) {
        EXPECT_EQ(killed, 0);  // a named temporary is never linked
        continue;
      }
      ASSERT_EQ(killed, 128 + SIGKILL);
      const QStringList left = entriesOf(here);
      const int next = testchild::inChild([&] {
        refuseAttributes();
        if (!platform::writeWholeFile(file, "next\n", nullptr)) return 1;
        const QStringList unproven = platform::unprovenWholeFileLeftovers(file);
        for (const QString& path : unproven) std::fprintf(stderr, "unproven: %s\n", qPrintable(path));
        const int expected = named && step == WriteStep::Created ? 2 : 1;
        return unproven.size() == expected && unproven.contains(here + "/" + users[1]) ? 0 : 2;
      });
      EXPECT_EQ(next, 0);
      EXPECT_EQ(bytesOf(file), "next\n");
      QStringList expected = users;
      expected << "stowbook.pref";
      const QStringList after = entriesOf(here);
      if (named && step == WriteStep::Created) {
        // Killed before its record: nothing proves it, so it stays, 0 bytes, and is named.
        ASSERT_EQ(after.size(), expected.size() + 1) << after.join(" | ").toStdString();
      } else {
        expected.sort();
        EXPECT_EQ(after, expected) << "left before: " << left.join(" | ").toStdString();
      }
      EXPECT_EQ(bytesOf(here + "/" + users[0]), "my notes");
      EXPECT_EQ(bytesOf(here + "/" + users[1]), "mine");
    }
  }
}
