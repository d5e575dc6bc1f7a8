// Saving an asset shows it again from the database. The photos it did not change must look
// as before without being decoded again; a photo changed, in the window or behind its back,
// must show its new picture.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AssetFixture.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/Dialogs.h"

namespace {

using phototest::grainyPng;
using phototest::looksLike;

class SaveKeepsPhotosTest : public AssetDbTest {
 protected:
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }
  // Stores the photo of a slot as the chosen mode keeps it, replacing any there.
  void put(qint64 id, int slot, const QByteArray& bytes) {
    if (Module1::gImagesInDatabase) {
      exec("DELETE FROM tblAssetImages WHERE iAssetID=? AND iPos=?", {id, slot});
      exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?, '', ?, ?, ?)",
           {id, int(bytes.size()), slot, bytes});
    } else {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(photostore::photoFilePath(Module1::gDataFolder, id, slot)).path()));
      ASSERT_TRUE(phototest::writeFile(photostore::photoFilePath(Module1::gDataFolder, id, slot), bytes));
    }
  }
  void show(qint64 id) {
    for (int i = 0; i < w->AssetList()->rowCount(); ++i)
      if (w->AssetList()->cell(i, 3) == QString::number(id)) return w->AssetList()->setListIndex(i);
    FAIL() << "asset " << id << " is not listed";
  }
  // A field edit saved with the Save button.
  void saveAfterEdit(const QString& notes) {
    w->notes()->setText(notes);
    w->SaveButton()->press();
    ASSERT_EQ(w->assetID()->text(), QString::number(id)) << "the saved asset is shown again";
    ASSERT_FALSE(w->bChangesMade);
  }
  // What slot n draws now, without decoding anything.
  const QImage& drawn(int n) const { return w->photos.slot(n).heldPreview(); }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
  qint64 id = 0;
};

TEST_F(SaveKeepsPhotosTest, UnchangedPhotosAreNotDecodedAgainAndChangedOnesShowTheirNewPicture) {
  for (const bool inRows : {true, false}) {
    SCOPED_TRACE(inRows ? "rows" : "files");
    Module1::gImagesInDatabase = inRows;
    id = addAsset(inRows ? "rows" : "files");
    // Large enough to be left in their rows when loaded, as camera photos are.
    put(id, 1, grainyPng(Qt::red));
    put(id, 3, grainyPng(Qt::blue));
    put(id, 5, grainyPng(Qt::darkCyan));
    w = AssetDefInstance();
    show(id);
    ASSERT_EQ(w->assetID()->text(), QString::number(id));
    // The main photo is decoded as the asset opens; slot 3 as its page is drawn; slot 5 is
    // never looked at.
    w->photos.decodePreviews({1, 3});
    ASSERT_TRUE(looksLike(drawn(1), Qt::red));
    ASSERT_TRUE(looksLike(drawn(3), Qt::blue));
    ASSERT_TRUE(w->photos.slot(5).awaitsDecoding());
    const qint64 main = drawn(1).cacheKey(), third = drawn(3).cacheKey();

    saveAfterEdit("edited once");
    // The very pictures shown before: not decoded again, not waiting to be.
    EXPECT_FALSE(w->photos.slot(1).awaitsDecoding());
    EXPECT_EQ(drawn(1).cacheKey(), main);
    EXPECT_FALSE(w->photos.slot(3).awaitsDecoding());
    EXPECT_EQ(drawn(3).cacheKey(), third);
    // Nothing decoded for a slot that was not drawn before either.
    EXPECT_TRUE(w->photos.slot(5).awaitsDecoding());
    EXPECT_TRUE(looksLike(w->photos.slot(5).preview(), Qt::darkCyan));

    // Slot 3 replaced in the window by a picture larger than a drawing copy, the main photo
    // replaced behind the window's back (by another program on the same database or
    // folder): both show their new pictures.
    w->photos.setPicture(3, phototest::solid(2400, 1800, Qt::green));
    put(id, 1, grainyPng(Qt::yellow));
    saveAfterEdit("edited twice");
    EXPECT_TRUE(looksLike(w->photos.slot(1).preview(), Qt::yellow));
    EXPECT_TRUE(looksLike(w->photos.slot(1).picture(), Qt::yellow));
    // The picture just saved is shown from a copy no larger than a decoding gives, made
    // without decoding it.
    EXPECT_FALSE(w->photos.slot(3).awaitsDecoding());
    EXPECT_TRUE(looksLike(drawn(3), Qt::green));
    EXPECT_LT(drawn(3).width(), 2 * photostore::kPreviewWidth);
    EXPECT_EQ(w->photos.slot(3).size(), QSize(2400, 1800));
    EXPECT_TRUE(looksLike(w->photos.slot(3).picture(), Qt::green));
    EXPECT_TRUE(looksLike(w->photos.slot(5).preview(), Qt::darkCyan));
    EXPECT_EQ(w->imgStatus()->text(), QString(17, '0'));

    // The photo just saved from the window is now the stored one: the next save keeps it.
    const qint64 green = drawn(3).cacheKey();
    saveAfterEdit("edited three times");
    EXPECT_FALSE(w->photos.slot(3).awaitsDecoding());
    EXPECT_EQ(drawn(3).cacheKey(), green);
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join('\n').toStdString();

    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The next asset's photo of the same size in the same slot is not taken for the one shown.
TEST_F(SaveKeepsPhotosTest, AnotherAssetShowsItsOwnPhotos) {
  for (const bool inRows : {true, false}) {
    SCOPED_TRACE(inRows ? "rows" : "files");
    Module1::gImagesInDatabase = inRows;
    const qint64 first = addAsset("a first");
    const qint64 second = addAsset("b second");
    put(first, 1, grainyPng(Qt::red));
    put(second, 1, grainyPng(Qt::magenta));
    w = AssetDefInstance();
    show(first);
    w->photos.decodePreviews({1});
    ASSERT_TRUE(looksLike(drawn(1), Qt::red));
    show(second);
    EXPECT_TRUE(looksLike(w->photos.slot(1).preview(), Qt::magenta));
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    exec("DELETE FROM tblAssetImages");
  }
}

}  // namespace
