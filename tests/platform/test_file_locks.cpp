// The one lock the program takes: taken, held by another, or not kept by the drive, told apart
// on a local disk and under the rules of drives that keep locks otherwise (tests/support/LockRules).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileLocks.h"
#include "support/Immutable.h"
#include "support/LockRules.h"

namespace {

using platform::LockEnd;
using testlocks::Rule;

enum class Entry { FileForReading, FileForWriting, Folder };

const char* entryName(Entry e) {
  switch (e) {
    case Entry::FileForReading: return "a file opened for reading";
    case Entry::FileForWriting: return "a file opened for writing";
    case Entry::Folder: return "a folder";
  }
  return "?";
}

class FileLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write("0123456789"), 10);
  }
  QString file() const { return temp.filePath("locked"); }
  int open(Entry e) const {
    switch (e) {
      case Entry::FileForReading:
        return ::open(QFile::encodeName(file()).constData(), O_RDONLY | O_CLOEXEC);
      case Entry::FileForWriting:
        return ::open(QFile::encodeName(file()).constData(), O_RDWR | O_CLOEXEC);
      case Entry::Folder:
        return ::open(QFile::encodeName(temp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return -1;
  }

  QTemporaryDir temp;
};

// Every entry under every rule: what the lock comes to, and whether another descriptor then
// finds it held. A file opened for reading is taken where exclusive locks need writing; only
// what the drive cannot lock at all is NotKept, never Held.
TEST_F(FileLocks, EachDriveGivesTakenHeldOrNotKept) {
  struct Row {
    Rule rule;
    Entry entry;
    LockEnd first;
  };
  const Row rows[] = {
      {Rule::Local, Entry::FileForReading, LockEnd::Taken},
      {Rule::Local, Entry::FileForWriting, LockEnd::Taken},
      {Rule::Local, Entry::Folder, LockEnd::Taken},
      {Rule::ExclusiveNeedsWriting, Entry::FileForReading, LockEnd::Taken},
      {Rule::ExclusiveNeedsWriting, Entry::FileForWriting, LockEnd::Taken},
      {Rule::ExclusiveNeedsWriting, Entry::Folder, LockEnd::NotKept},
      {Rule::None, Entry::FileForReading, LockEnd::NotKept},
      {Rule::None, Entry::FileForWriting, LockEnd::NotKept},
      {Rule::None, Entry::Folder, LockEnd::NotKept},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(testlocks::ruleName(row.rule)) + ", " + entryName(row.entry));
    const testlocks::ScopedRule rule(row.rule);
    const int fd = open(row.entry);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::lockExclusive(fd), row.first);
    const int other = open(row.entry);
    ASSERT_GE(other, 0);
    // A lock taken keeps every other holder out; one the drive does not keep keeps no one out.
    EXPECT_EQ(platform::lockExclusive(other), row.first == LockEnd::Taken ? LockEnd::Held : LockEnd::NotKept);
    EXPECT_EQ(platform::lockUnheld(other), row.first != LockEnd::Taken);
    ::close(other);
    ::close(fd);
  }
}

// A file opened for reading, locked where that needs writing, is still the same descriptor
// for its caller: the same number, the same file, read on from where it was, closed on exec.
TEST_F(FileLocks, AFileReopenedForItsLockReadsOnWhereItWas) {
  const testlocks::ScopedRule rule(Rule::ExclusiveNeedsWriting);
  const int fd = open(Entry::FileForReading);
  ASSERT_GE(fd, 0);
  char head[4] = {};
  ASSERT_EQ(::read(fd, head, sizeof head), 4);
  ASSERT_EQ(platform::lockExclusive(fd), LockEnd::Taken);
  char rest[16] = {};
  EXPECT_EQ(::read(fd, rest, sizeof rest), 6);
  EXPECT_EQ(QByteArray(rest, 6), "456789");
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
  // Closed, the lock is gone with it.
  const int again = open(Entry::FileForReading);
  EXPECT_EQ(platform::lockExclusive(again), LockEnd::Taken);
  ::close(again);
}

// A file that may not be opened for writing (immutable, as on a read-only drive): where an
// exclusive lock needs writing the drive cannot lock it, which is no holder.
TEST_F(FileLocks, AFileThatMayNotBeWrittenIsNotTakenForHeld) {
  if (!testsupport::setImmutable(file(), true)) GTEST_SKIP() << "the file system takes no immutable flag";
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    const int fd = open(Entry::FileForReading);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::lockExclusive(fd), r == Rule::Local ? LockEnd::Taken : LockEnd::NotKept);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    ::close(fd);
  }
  testsupport::setImmutable(file(), false);
}

// A wait ends once the holder lets go, also for a file reopened for its lock.
TEST_F(FileLocks, AWaitTakesTheLockOnceItsHolderLetsGo) {
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    const int holder = open(Entry::FileForWriting);
    ASSERT_EQ(platform::lockExclusive(holder), LockEnd::Taken);
    std::thread letGo([holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(holder);
    });
    const int fd = open(Entry::FileForReading);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::lockExclusive(fd, platform::LockWait::Yes), LockEnd::Taken);
    EXPECT_GE(clock.elapsed(), 150);
    letGo.join();
    ::close(fd);
  }
}

}  // namespace
