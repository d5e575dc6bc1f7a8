// A photo save's journal where the drive keeps locks otherwise than a local disk: on a network
// drive whose exclusive locks need a file open for writing, and on one that keeps none, a
// killed save's journal is settled by the next start and the save after it goes through.
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSaveJournal.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/SafeWrite.h"
#include "support/LockRules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <utility>

using namespace photostore;
using namespace phototest;
using testlocks::Rule;

namespace {

class PhotoSaveJournalLocksTest : public ::testing::Test {
 protected:
  void fresh() {
    temp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(temp->isValid());
    db = photoDatabase(temp->path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE tblAssets (iAssetID INTEGER PRIMARY KEY, cAsset TEXT)"));
    ASSERT_TRUE(QDir(temp->path()).mkpath("photos"));
    ASSERT_TRUE(writeFile(photo("42-1.jpg"), "USER ONE"));
    ASSERT_TRUE(writeFile(photo("42-5.jpg"), "USER FIVE"));
  }
  QString photo(const QString& name) const { return temp->filePath(QStringLiteral("photos/") + name); }
  QStringList photoNames() const {
    return QDir(photo("")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  // A save of asset 42 that sets aside the user's files at 42-1.jpg and 42-5.jpg, held.
  Result save(PhotoFilesWritten* done) {
    PhotoSet set;
    set.setPicture(1, solid(20, 20, Qt::red));
    set.setPicture(2, solid(20, 20, Qt::green));
    return savePhotoFiles(set, temp->path(), 42, done);
  }
  QString settle() {
    notes.clear();
    return settleCutShortPhotoSaves(temp->path(), *db, [this](const QString& note) { notes << note; });
  }
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> all;
    for (const QString& name : photoNames()) all.insert(name, readFile(photo(name)));
    return all;
  }
  // Every path a note names in the photos folder, that is not there.
  QStringList namedButMissing(const QString& note) const {
    QStringList missing;
    static const QRegularExpression path(QStringLiteral("(/\\S+\\.jpg)"));
    for (auto it = path.globalMatch(note); it.hasNext();)
      if (const QString p = it.next().captured(1); !QFileInfo::exists(p)) missing << p;
    return missing;
  }

  std::unique_ptr<QTemporaryDir> temp;
  std::unique_ptr<platform::Database> db;
  QStringList notes;
};

// A save cut short (its journal let go, as a kill lets it go), then the next start's settle
// and a save of the same asset, all on the same drive: the user's files come back under their
// own names, nothing of the save is left, and the next save is not stopped by the journal.
TEST_F(PhotoSaveJournalLocksTest, AKilledSavesJournalIsSettledAndTheNextSaveGoesThrough) {
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting, Rule::None}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    fresh();
    {
      PhotoFilesWritten done;
      const Result saved = save(&done);
      ASSERT_TRUE(saved.ok) << saved.error.toStdString();
      ASSERT_TRUE(QFileInfo::exists(photo(".stowbook-photo-save-42")));
      done.journal.letGo();
    }
    EXPECT_EQ(settle(), QString());
    EXPECT_EQ(photoNames().join(", ").toStdString(), "42-1.jpg, 42-5.jpg");
    EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");

    PhotoFilesWritten again;
    const Result next = save(&again);
    EXPECT_TRUE(next.ok) << next.error.toStdString();
    finishPhotoFiles(again);
    EXPECT_FALSE(QFileInfo::exists(photo(".stowbook-photo-save-42")));
  }
}

// A save still going on holds its journal wherever a file can be locked at all, though the
// photos folder cannot be there: a settle meanwhile leaves it and everything it set aside.
TEST_F(PhotoSaveJournalLocksTest, ASaveGoingOnKeepsItsJournalFromASettle) {
  for (const Rule r : {Rule::Local, Rule::ExclusiveNeedsWriting}) {
    SCOPED_TRACE(testlocks::ruleName(r));
    const testlocks::ScopedRule rule(r);
    fresh();
    PhotoFilesWritten done;
    ASSERT_TRUE(save(&done).ok);
    const QStringList during = photoNames();
    EXPECT_EQ(settle(), QString());
    EXPECT_EQ(photoNames().join(", ").toStdString(), during.join(", ").toStdString());
    EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
    finishPhotoFiles(done);
  }
}

// Where the drive keeps no locks, nothing tells a second run's start that a save is going on:
// it settles the save while the save writes a photo, putting the user's pictures back. The
// save then fails, and its undo removes only what proves to be a photo it wrote, puts back
// nothing it no longer has aside, and its note names no file that is not there.
TEST_F(PhotoSaveJournalLocksTest, AnUndoAfterAnotherRunsSettleRemovesNothingOfTheUsers) {
  const testlocks::ScopedRule rule(Rule::None);
  // The safe writer's second write is the first photo's, its third the second photo's.
  for (const int settleAtWrite : {2, 3}) {
    SCOPED_TRACE(settleAtWrite);
    fresh();
    ASSERT_TRUE(writeFile(photo("42-2.jpg"), "USER TWO"));
    int writes = 0;
    QString settled = "(not reached)";
    platform::setWholeFileWriteHook([&](platform::WriteStep step) {
      if (step == platform::WriteStep::Created && ++writes == settleAtWrite) settled = settle();
    });
    PhotoFilesWritten done;
    const Result r = save(&done);
    platform::setWholeFileWriteHook({});
    finishPhotoFiles(done);
    EXPECT_TRUE(settled.isEmpty()) << settled.toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo("42-2.jpg")), "USER TWO");
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
    EXPECT_EQ(photoNames().join(", ").toStdString(), "42-1.jpg, 42-2.jpg, 42-5.jpg");
    EXPECT_EQ(namedButMissing(r.error + "\n" + r.note), QStringList()) << r.note.toStdString();
  }
}

// Where the photos folder keeps no lock, a settle opens a journal; before it locks it, that
// save ends (its rows failed, its files taken back) and another save of the asset, writing the
// same photos, puts its own journal at the name. The settle takes nothing of the other save's.
TEST_F(PhotoSaveJournalLocksTest, AJournalReplacedBetweenTheSettlesOpenAndItsLockStays) {
  const testlocks::ScopedRule rule(Rule::None);
  fresh();
  PhotoFilesWritten first, second;
  ASSERT_TRUE(save(&first).ok);
  QMap<QString, QByteArray> replaced;
  bool fired = false;
  setJournalHook([&](JournalStep step) {
    if (step != JournalStep::Opened || std::exchange(fired, true)) return;
    takeBackPhotoFiles(first);
    finishPhotoFiles(first);
    const Result again = save(&second);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    replaced = snapshot();
  });
  const QString note = settle();
  setJournalHook({});
  ASSERT_TRUE(fired);
  EXPECT_TRUE(replaced.contains(".stowbook-photo-save-42"));
  EXPECT_EQ(snapshot(), replaced);
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();
  finishPhotoFiles(second);
  EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5-set-aside.jpg")), "USER FIVE");
}

}  // namespace
