// What killed writes and moves leave where the drive keeps locks otherwise than a local disk
// (tests/support/LockRules): the clean-up that proves a leftover the program's locks it first,
// and a lock that cannot be had there is no run still going on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/FileMoves.h"
#include "platform/SafeWrite.h"
#include "support/KilledMove.h"
#include "support/KilledWrite.h"
#include "support/LockRules.h"

namespace {

using testlocks::Rule;

// What a killed write and a killed move left goes with the next clean-up under every drive's
// locks: the leftover, opened for reading to be proven, is locked all the same, and where the
// drive keeps no locks nothing stands for a move or a write going on.
TEST(LeftoverLocks, AKilledWritesAndAKilledMovesLeftoversGoWhateverTheDrivesLocks) {
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting, Rule::None}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!killedwrite::userAttributesWork(dir.path()))
      GTEST_SKIP() << "the temporary folder takes no attributes of users: leftovers there are kept";
    const QString file = dir.filePath("notes.txt");
    const QString temporary = killedwrite::leftoverOf(file);
    ASSERT_FALSE(temporary.isEmpty());
    platform::removeWholeFileLeftovers(file);
    EXPECT_EQ(killedwrite::entriesOf(dir.path()), QStringList());

    for (const bool folder : {false, true}) {
      SCOPED_TRACE(folder ? "a folder" : "a file");
      const QString from = dir.filePath("from"), there = dir.filePath("there");
      ASSERT_TRUE(QDir().mkpath(there));
      if (folder) {
        ASSERT_TRUE(QDir().mkpath(from + "/inside"));
        QFile f(from + "/inside/page.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("page") == 4);
      } else {
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("whole") == 5);
      }
      ASSERT_TRUE(killedmove::moveKilledAt(from, there + "/entry", platform::MoveStep::Copied, true, true));
      ASSERT_EQ(killedwrite::entriesOf(there).size(), 1);  // the copy, whole, not at its name
      EXPECT_TRUE(platform::removeMoveLeftovers(there));
      EXPECT_EQ(killedwrite::entriesOf(there), QStringList());
      QDir(from).removeRecursively();
      QFile::remove(from);
    }
  }
}

}  // namespace
