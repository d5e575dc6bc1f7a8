// A Save As Copy killed at every moment it changes the disk, followed by the next start or by
// the next Save As Copy: the user's own files that stood at the copy's photo names end under
// their own names with their own bytes, or are named wherever they are kept; what the killed
// save wrote there goes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <unistd.h>

#include "AssetFixture.h"
#include "app/PrefsFile.h"
#include "app/Startup.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/Dialogs.h"
#include "support/FatDriveRules.h"
#include "support/NoAttributesFileSystem.h"
#include "support/SyscallKill.h"

namespace {

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QImage pattern(int seed) {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * seed) & 255, (y * 7) & 255, seed * 40));
  return image;
}

class SaveAsCopyKillTest : public AssetDbTest {
 protected:
  void TearDown() override {
    closeWindow();
    AssetDbTest::TearDown();
  }

  QString photos() const { return QDir(Module1::gDataFolder).filePath("photos"); }
  QString at(qint64 id, int slot) const { return photostore::photoFilePath(Module1::gDataFolder, id, slot); }

  void closeWindow() {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = nullptr;
  }

  // The vase with its photo in slot 1, and the user's own files at two of the names its copy
  // will take: slot 1 (the copy writes a photo there) and slot 5 (the copy's slot is empty).
  // Slot 2 gets a new picture; no file of the user's stands at its name.
  void freshState() {
    closeWindow();
    exec("DELETE FROM tblAssetCustom WHERE iAssetID > ?", {vase});
    exec("DELETE FROM tblAssetDetails WHERE iAssetID > ?", {vase});
    exec("DELETE FROM tblAssets WHERE iAssetID > ?", {vase});
    exec("UPDATE sqlite_sequence SET seq = ? WHERE name = 'tblAssets'", {vase});
    ASSERT_TRUE(QDir(photos()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(photos()));
    ASSERT_TRUE(writeBytes(at(vase, 1), vasePhoto));
    for (const auto& [slot, bytes] : users) ASSERT_TRUE(writeBytes(at(copy, slot), bytes));
  }

  void openAndCopy() {
    w = AssetDefInstance();
    const int row = [&] {
      for (int i = 0; i < w->AssetList()->rowCount(); ++i)
        if (w->AssetList()->cell(i, 3) == QString::number(vase)) return i;
      return -1;
    }();
    ASSERT_GE(row, 0);
    w->AssetList()->setListIndex(row);
    w->photos.setPicture(2, pattern(3));
    w->setChangesMade(w->photoCanvas(2));
    dialogs.queueAnswer(true);
  }

  bool committed(qint64 id) {
    auto rs = db().select("SELECT count(*) AS n FROM tblAssets WHERE iAssetID=?", {id});
    return rs && rs->integer("n") > 0;
  }

  QStringList jpgNames() const {
    return QDir(photos()).entryList({"*.jpg"}, QDir::Files | QDir::System | QDir::Hidden);
  }
  bool journalLeft() const {
    return !QDir(photos())
                .entryList({".stowbook-photo-save-*"}, QDir::Files | QDir::Hidden)
                .filter(QRegularExpression("^\\.stowbook-photo-save-[0-9]+(-[0-9]+)?$"))
                .isEmpty();
  }

  // The set-aside files the notes name.
  static QSet<QString> namedIn(const QStringList& notices) {
    QSet<QString> named;
    static const QRegularExpression path(QStringLiteral("(/\\S+-set-aside\\S*\\.jpg)"));
    for (const QString& n : notices)
      for (auto it = path.globalMatch(n); it.hasNext();) named.insert(it.next().captured(1));
    return named;
  }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
  qint64 vase = 0, copy = 0;
  QByteArray vasePhoto;
  QTemporaryDir prefs;
  std::map<int, QByteArray> users = {{1, "USER'S OWN PICTURE ONE"}, {5, "USER'S OWN PICTURE FIVE"}};

  // The vase stored with its photo in slot 1 (copy: the id its copy gets), the preferences in
  // prefs naming the data folder, as the next start reads them.
  void storeTheVase() {
    Module1::gImagesInDatabase = false;
    vase = addAsset("Vase");
    copy = vase + 1;
    vasePhoto = photostore::encodeJpeg(pattern(1));
    ASSERT_TRUE(prefs.isValid());
    ASSERT_TRUE(app::writePrefsFileAt(prefs.path(), Module1::gDataFolder, false));
  }

  // Killed at each moment the copy changes the data folder (k = 1, 2, ...), then either
  // started again or not, then copied again. With changeAside, the user changes the bytes of
  // slot 1's set-aside file (keeping its size) before the restart, and the copy is not made again.
  // fat: the killed run keeps a FAT drive's rules (no marks, no links, no refusing rename), as
  // exFAT does.
  void killAtEveryStep(bool restart, bool changeAside = false, bool fat = false);
  QStringList temporariesLeft() const {
    return QDir(photos()).entryList({"*.stowbook-partial-*"}, QDir::Files | QDir::Hidden | QDir::System);
  }
  QStringList hiddenLeft() const {
    return QDir(photos()).entryList({".*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

void SaveAsCopyKillTest::killAtEveryStep(bool restart, bool changeAside, bool fat) {
  ASSERT_NO_FATAL_FAILURE(storeTheVase());
  const QString folder = Module1::gDataFolder;
  const std::string dataFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();

  int killPoints = 0, leftAside = 0, leftCommitted = 0;
  for (int k = 1; k < 400; ++k) {
    SCOPED_TRACE(testing::Message() << (restart ? "restart" : "next save") << ", killed at change " << k);
    freshState();
    // The form as the user left it before pressing; the child presses, as the killed run.
    openAndCopy();
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          if (fat) testfs::followFatDriveRules();
          testchild::startCounting();
          w->SaveAsCopyButton()->press();
          return w->saveMsgText()->text() == "Saved!" ? 0 : 1;
        },
        dataFolder);
    if (!killed) break;
    ++killPoints;
    const bool copyCommitted = committed(copy);
    const bool journal = journalLeft();
    leftCommitted += copyCommitted;
    bool anyAside = false;
    for (const QString& n : jpgNames()) anyAside = anyAside || n.contains("-set-aside");
    leftAside += anyAside;
    dialogs.clear();
    const QString asideOne = QDir(photos()).filePath(QStringLiteral("%1-1-set-aside.jpg").arg(copy));
    QByteArray changedOne = users[1];
    changedOne[0] = 'u';
    const bool changed = changeAside && QFileInfo::exists(asideOne);
    if (changed) {
      ASSERT_TRUE(QFile::remove(asideOne));
      ASSERT_TRUE(writeBytes(asideOne, changedOne));
    }

    if (restart) {
      platform::Database conn;
      app::runStartupDecision(conn, {QString(), prefs.path()});
      conn.close();
      ASSERT_EQ(Module1::gDataFolder, folder);
      EXPECT_FALSE(journalLeft());
      EXPECT_EQ(temporariesLeft(), QStringList());
      // Every hidden file a kill left is one the killed save's record named and its content
      // proved, on any drive.
      EXPECT_EQ(hiddenLeft(), QStringList());
      if (changed) {
        // Not the file set aside any more: it stays where it is, and the start names it (unless
        // the killed save had named it already and its journal was gone).
        EXPECT_EQ(readBytes(asideOne), changedOne);
        if (journal) {
          EXPECT_TRUE(namedIn(dialogs.notices()).contains(asideOne)) << dialogs.notices().join("\n").toStdString();
        }
        if (!copyCommitted) {
          EXPECT_EQ(readBytes(at(copy, 5)), users[5]);
        }
        closeWindow();
        if (HasFailure()) return;
        continue;
      }
      if (!copyCommitted) {
        // Every user's file is back under its own name; nothing of the killed save is left.
        for (const auto& [slot, bytes] : users) EXPECT_EQ(readBytes(at(copy, slot)), bytes) << slot;
        QStringList expected = {photostore::photoFileName(vase, 1), photostore::photoFileName(copy, 1),
                                photostore::photoFileName(copy, 5)};
        expected.sort();
        EXPECT_EQ(jpgNames(), expected);
        EXPECT_TRUE(namedIn(dialogs.notices()).isEmpty()) << dialogs.notices().join("\n").toStdString();
      } else if (journal) {
        // The copy committed, but the kill came before its note was given: the start names
        // every file it kept aside.
        QSet<QString> expected;
        for (const auto& [slot, bytes] : users) {
          const QString aside = QDir(photos()).filePath(QStringLiteral("%1-%2-set-aside.jpg").arg(copy).arg(slot));
          EXPECT_EQ(readBytes(aside), bytes);
          expected.insert(aside);
        }
        EXPECT_EQ(namedIn(dialogs.notices()), expected) << dialogs.notices().join("\n").toStdString();
      }
    }

    // The next Save As Copy: it takes the copy's id again unless the killed one committed,
    // and its note names the user's files, where they are kept, and nothing else.
    dialogs.clear();
    w->SaveAsCopyButton()->press();
    EXPECT_EQ(w->saveMsgText()->text(), "Saved!") << dialogs.notices().join("\n").toStdString();
    const qint64 next = copyCommitted ? copy + 1 : copy;
    EXPECT_TRUE(committed(next));
    EXPECT_FALSE(journalLeft());
    EXPECT_EQ(readBytes(at(next, 1)), vasePhoto);
    EXPECT_FALSE(photostore::decodePicture(readBytes(at(next, 2))).isNull());
    QSet<QString> userAsides;
    for (const auto& [slot, bytes] : users) {
      const QString aside = QDir(photos()).filePath(QStringLiteral("%1-%2-set-aside.jpg").arg(copy).arg(slot));
      EXPECT_EQ(readBytes(aside), bytes) << slot;
      userAsides.insert(aside);
    }
    QStringList asideNames;
    for (const QString& n : jpgNames())
      if (n.contains("-set-aside")) asideNames << n;
    EXPECT_EQ(asideNames.size(), 2) << asideNames.join(", ").toStdString();
    const QSet<QString> named = namedIn(dialogs.notices());
    if (!copyCommitted || restart || !journal) {
      // Named once: by this save, or (the killed copy committed) by the start before it or
      // by the killed save itself.
      EXPECT_EQ(named, copyCommitted ? QSet<QString>{} : userAsides) << dialogs.notices().join("\n").toStdString();
    } else {
      EXPECT_EQ(named, userAsides) << dialogs.notices().join("\n").toStdString();
    }
    closeWindow();
    if (HasFailure()) return;
  }
  // The kills reached the photo step and past the commit, not only the window's start.
  EXPECT_GT(killPoints, 5);
  EXPECT_GT(leftAside, 0);
  EXPECT_GT(leftCommitted, 0);
  std::printf("%s: %d kill points, %d left files aside, %d after the commit\n", restart ? "restart" : "next save",
              killPoints, leftAside, leftCommitted);
}

// The next start puts the user's files back before anything else runs.
TEST_F(SaveAsCopyKillTest, TheNextStartPutsBackWhatAKilledSaveAsCopySetAside) { killAtEveryStep(true); }

// A set-aside file the user changed after the kill is not put back, but named.
TEST_F(SaveAsCopyKillTest, TheNextStartNamesASetAsideFileChangedAfterTheKill) { killAtEveryStep(true, true); }

// On a drive that keeps no marks and no links, the next start leaves no hidden file of the
// killed copy's and no second copy of the user's pictures.
TEST_F(SaveAsCopyKillTest, OnADriveWithoutMarksTheNextStartLeavesNothingOfAKilledCopy) {
  killAtEveryStep(true, false, true);
}

// Without a start in between, the next Save As Copy settles the killed one first.
TEST_F(SaveAsCopyKillTest, TheNextSaveAsCopySettlesAKilledOneFirst) { killAtEveryStep(false); }

// A Save Changes of a stored asset whose photos are its own files keeps no journal; killed at
// any moment, it may leave the safe writer's marked temporary of a photo (a whole photo)
// beside it. The next start removes it; the asset's photos are the old ones or the new ones.
TEST_F(SaveAsCopyKillTest, TheNextStartRemovesThePhotoTemporariesAKilledSaveChangesLeft) {
  ASSERT_NO_FATAL_FAILURE(storeTheVase());
  const QByteArray oldTwo = photostore::encodeJpeg(pattern(2));
  const std::string dataFolder = QFile::encodeName(QFileInfo(Module1::gDataFolder).canonicalFilePath()).toStdString();
  const std::optional<bool> marks = testfs::takesUserAttributes(Module1::gDataFolder);
  ASSERT_TRUE(marks.has_value());
  if (!*marks) GTEST_SKIP() << "the file system takes no user attributes: no temporary can be proven";
  int killPoints = 0, leftTemporaries = 0;
  for (int k = 1; k < 400; ++k) {
    SCOPED_TRACE(testing::Message() << "killed at change " << k);
    closeWindow();
    ASSERT_TRUE(QDir(photos()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(photos()));
    ASSERT_TRUE(writeBytes(at(vase, 1), vasePhoto));
    ASSERT_TRUE(writeBytes(at(vase, 2), oldTwo));
    w = AssetDefInstance();
    for (int i = 0; i < w->AssetList()->rowCount(); ++i)
      if (w->AssetList()->cell(i, 3) == QString::number(vase)) w->AssetList()->setListIndex(i);
    ASSERT_EQ(w->assetID()->text(), QString::number(vase));
    w->photos.setPicture(2, pattern(3));
    w->setChangesMade(w->photoCanvas(2));
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          testchild::startCounting();
          w->SaveButton()->press();
          return 0;
        },
        dataFolder);
    if (!killed) break;
    ++killPoints;
    leftTemporaries += temporariesLeft().size();
    dialogs.clear();
    platform::Database conn;
    app::runStartupDecision(conn, {QString(), prefs.path()});
    conn.close();
    EXPECT_EQ(temporariesLeft(), QStringList());
    EXPECT_EQ(readBytes(at(vase, 1)), vasePhoto);
    const QByteArray two = readBytes(at(vase, 2));
    EXPECT_TRUE(two == oldTwo || !photostore::decodePicture(two).isNull());
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join("\n").toStdString();
    if (HasFailure()) return;
  }
  EXPECT_GT(killPoints, 5);
  EXPECT_GT(leftTemporaries, 0);  // some kills left a whole photo's temporary
  std::printf("save changes: %d kill points, %d left a temporary\n", killPoints, leftTemporaries);
}

// What a crash or a copy leaves at a journal's name never blocks the copy's id: a hard-link
// backup of the data folder taken after a killed Save As Copy (as backup tools make), or the
// user's own file with a journal's name. The next start puts the user's files back, or names
// what it leaves as it is, and the next Save As Copy saves.
TEST_F(SaveAsCopyKillTest, NeitherAHardLinkBackupNorAStrangeJournalBlocksTheNextCopy) {
  ASSERT_NO_FATAL_FAILURE(storeTheVase());
  const std::string dataFolder = QFile::encodeName(QFileInfo(Module1::gDataFolder).canonicalFilePath()).toStdString();
  const auto start = [&] {
    dialogs.clear();
    platform::Database conn;
    app::runStartupDecision(conn, {QString(), prefs.path()});
    conn.close();
  };
  const auto copyAgain = [&] {
    dialogs.clear();
    w->SaveAsCopyButton()->press();
    EXPECT_EQ(w->saveMsgText()->text(), "Saved!") << dialogs.notices().join("\n").toStdString();
    EXPECT_TRUE(committed(copy));
  };

  {
    SCOPED_TRACE("a hard-link backup taken after the kill");
    // The first kill that leaves the user's files aside and the copy not stored.
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 400) << "no kill left the user's files aside";
      freshState();
      openAndCopy();
      ASSERT_TRUE(testchild::killedAtChange(
          k,
          [&] {
            testchild::startCounting();
            w->SaveAsCopyButton()->press();
            return 0;
          },
          dataFolder));
      if (!committed(copy) && journalLeft() && !jpgNames().filter("-set-aside").isEmpty()) break;
    }
    QTemporaryDir backup;
    ASSERT_TRUE(backup.isValid());
    for (const QString& name : QDir(photos()).entryList(QDir::Files | QDir::Hidden | QDir::System))
      ASSERT_EQ(::link(QFile::encodeName(QDir(photos()).filePath(name)).constData(),
                       QFile::encodeName(backup.filePath(name)).constData()),
                0);
    start();
    EXPECT_FALSE(journalLeft());
    for (const auto& [slot, bytes] : users) EXPECT_EQ(readBytes(at(copy, slot)), bytes) << slot;
    EXPECT_TRUE(namedIn(dialogs.notices()).isEmpty()) << dialogs.notices().join("\n").toStdString();
    copyAgain();
  }
  {
    SCOPED_TRACE("the user's own file with a journal's name");
    freshState();
    const QString own = QDir(photos()).filePath(QStringLiteral(".stowbook-photo-save-%1").arg(copy));
    ASSERT_TRUE(writeBytes(own, "my own notes\n"));
    start();
    EXPECT_TRUE(dialogs.notices().join("\n").contains(own)) << dialogs.notices().join("\n").toStdString();
    openAndCopy();
    copyAgain();
    EXPECT_EQ(readBytes(own), "my own notes\n");
  }
}

}  // namespace
