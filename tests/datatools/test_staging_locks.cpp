// The backup's and the restore's staging folders where the drive keeps locks otherwise than a
// local disk (tests/support/LockRules): a folder that cannot be locked is used as it is, and a
// stale one goes, instead of every backup and restore failing or a leftover staying for good.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include "BackupTestSupport.h"
#include "datatools/BackupArchive.h"
#include "datatools/RestoreArchive.h"
#include "datatools/StagingFolder.h"
#include "support/LockRules.h"
#include "support/SelfChild.h"

using namespace backuptest;
using testlocks::Rule;

namespace {

QStringList stagingLeft(const QString& folder) {
  return QDir(folder).entryList({".stowbook-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A backup, a restore, and a restore killed half way and retried, under each drive's locks:
// the same folders come out as on a local disk, and no staging folder stays.
TEST(StagingLocks, BackupRestoreAndARetryWorkWhereFoldersKeepNoLocks) {
  Sandbox box;
  const QString reference = box.root() + "/reference";
  {
    const QString archive = backUp(box);
    ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
    QFile::remove(archive);
  }
  for (const Rule r : {Rule::ExclusiveNeedsWriting, Rule::None}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    const QString archive = backUp(box);
    const QString target = box.root() + "/restored-" + testlocks::ruleName(r);
    const datatools::RestoreResult restored = datatools::restoreArchive(restoreOf(box, archive, target));
    ASSERT_TRUE(restored.ok) << restored.message.toStdString();
    EXPECT_EQ(snapshot(target), snapshot(reference));

    const QString retried = target + "-retried";
    const datatools::RestoreRequest request = restoreOf(box, archive, retried);
    ASSERT_EQ(testchild::inChild([&] {
                datatools::setRestoreMoveHook([](int at) {
                  if (at == 3) ::raise(SIGKILL);
                  return true;
                });
                datatools::restoreArchive(request);
                return 1;
              }),
              128 + SIGKILL);
    const datatools::RestoreResult again = datatools::restoreArchive(request);
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_EQ(snapshot(retried), snapshot(reference));
    EXPECT_EQ(stagingLeft(box.root()), QStringList());
    EXPECT_EQ(stagingLeft(box.out()), QStringList());
    QFile::remove(archive);
  }
}

// A staging folder a run left (kept, as a kill keeps it) goes with the next clean-up under
// every drive's locks; one another run holds stays where the drive can tell.
TEST(StagingLocks, AStaleFolderGoesWhateverTheDrivesLocks) {
  QTemporaryDir parent;
  ASSERT_TRUE(parent.isValid());
  const QString prefix = QStringLiteral(".test-staging-");
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting, Rule::None}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    {
      datatools::StagingFolder left(parent.path(), prefix);
      ASSERT_TRUE(left.isValid()) << left.errorString().toStdString();
      left.keep();
    }
    QStringList busy;
    EXPECT_EQ(datatools::removeStaleStaging(parent.path(), prefix, {}, &busy), 1);
    EXPECT_EQ(busy, QStringList());
    EXPECT_EQ(datatools::stagingCandidates(parent.path(), prefix), QStringList());
  }
  datatools::StagingFolder running(parent.path(), prefix);
  ASSERT_TRUE(running.isValid());
  QStringList busy;
  EXPECT_EQ(datatools::removeStaleStaging(parent.path(), prefix, {}, &busy), 0);
  EXPECT_EQ(busy, QStringList({running.path()}));
}

}  // namespace
