// The main window's photo storage and document attachments.
#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/Documents.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoRows.h"
#include "photostore/PhotoStore.h"
#include "photoslots/SlotEdits.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <QTimer>

using namespace mainwindow;
using photostore::Result;

namespace {

// A data folder given up since the asset was shown is named, not taken for one never set.
QString failureText(const Result& r) {
  return r.error == photostore::kNoDataFolderMessage ? Module1::noDataFolderText(r.error) : r.error;
}

void showFailure(const Result& r) {
  if (!r.ok && !r.declined && !r.error.isEmpty()) platform::dialogs().notice(failureText(r));
}

const QString kNoDatabaseMessage = QStringLiteral("The database is not open.");

}  // namespace

qint64 AssetDef::storedAssetId() const {
  bool ok = false;
  const qint64 id = assetID()->text().toLongLong(&ok, 10);
  return ok && id > 0 ? id : 0;
}

// ---- Photos of the asset in the form -------------------------------------------------

void AssetDef::loadAssetPhotos() {
  const qint64 id = storedAssetId();
  const bool rows = Module1::gImagesInDatabase;
  keepShownPhotos();
  const Result r = photostore::loadPhotos(photos, rows, Module1::gDataFolder, mDB.get(), id);
  // The photos still stored as they were shown are not decoded again.
  if (r) photos.keepDecodedFrom(recentPhotos, mDB.get());
  recentPhotos.reset();
  if (!r && id > 0 && !Module1::gDataFolder.isEmpty()) {
    // The stored photos are there but could not be read: a later save must leave them alone.
    photos.setSource(rows ? photostore::Storage::Rows : photostore::Storage::Files, id);
    platform::dialogs().notice(photostore::kPhotosNotLoadedPrefix + r.error);
  }
  imgStatus()->setText(photos.changeMask());
  redrawImages();
  // Only a picture that decodes gets the frame. The primary slot is the one on screen when
  // an asset opens: its decoding starts now, off the window's thread as every slot's, and
  // the frame follows when it is done; the other slots decode when they are first drawn.
  framePrimaryPhoto = false;
  if (rows && photos.slot(1).awaitsDecoding()) {
    framePrimaryPhoto = true;
    decodeShownPhotos(1);
    return;
  }
  if (rows && !photos.slot(1).heldPreview().isNull()) drawPicBorder(photoCanvas(1));
  const QString unread = photos.takeReadError();
  if (!unread.isEmpty()) platform::dialogs().notice(photostore::kPhotosNotLoadedPrefix + unread);
}

bool AssetDef::storeAssetPhotos(QString& error, QString* note, photostore::PhotoFilesWritten* written) {
  const Result r = photostore::savePhotos(photos, Module1::gImagesInDatabase, Module1::gDataFolder, mDB.get(),
                                          storedAssetId(), written);
  if (note != nullptr) *note = r.note;
  if (!r) {
    error = r.error;
    return false;
  }
  error.clear();
  imgStatus()->setText(photos.changeMask());
  return true;
}

void AssetDef::keepShownPhotos() {
  photostore::PhotoSet kept = photos.decodedOnly();
  bool any = false;
  for (int n = 1; n <= photostore::kSlotCount; ++n) any = any || kept.hasPicture(n);
  // A form cleared twice keeps what the first clearing kept.
  if (!any) return;
  recentPhotos = std::move(kept);
  // Past this click they would only hold memory.
  QTimer::singleShot(0, this, [this] { recentPhotos.reset(); });
}

void AssetDef::clearAssetPhotos() {
  keepShownPhotos();
  photos.reset();
  imgStatus()->setText(photos.changeMask());
  redrawImages();
}

QString AssetDef::deleteAssetPhotoFiles(qint64 assetId) {
  const Result r = photostore::removePhotoFiles(Module1::gDataFolder, assetId);
  return r ? QString() : r.error;
}

void AssetDef::GetPicture() {
  if (Module1::gDataFolder.isEmpty() || !mDB || !mDB->isOpen()) {
    platform::dialogs().notice(Module1::noDataFolderText(kNoDatabaseMessage));
    return;
  }
  photostore::chooseFileIntoPhotoRow(*mDB);
}

void AssetDef::GetPictureFromFile() { GetPicture(); }

// ---- Documents -----------------------------------------------------------------------

void AssetDef::loadAssetDocs() {
  platform::ListBox* list = documentList();
  list->deleteAllRows();
  for (const QString& name : photostore::listDocuments(Module1::gDataFolder, storedAssetId())) list->addRow({name});
  // A refill loses the selection, whether or not the list reported it.
  currentDoc.clear();
  viewDocumentButton()->setVisible(false);
  deleteDocumentButton()->setVisible(false);
}

void AssetDef::handleDocDrop(const DroppedItem& item) {
  if (item.path.isEmpty()) return;
  const Result r = photostore::attachDocument(Module1::gDataFolder, storedAssetId(), item.path);
  showFailure(r);
  // After a failure too: the list shows what the folder holds now.
  if (!r.declined) loadAssetDocs();
}

bool AssetDef::attachDocumentButton_MouseDown(platform::BevelButton*, int, int) {
  const Result r = photostore::attachDocumentByDialog(Module1::gDataFolder, storedAssetId());
  showFailure(r);
  if (!r.declined) loadAssetDocs();
  return false;
}

bool AssetDef::viewDocumentButton_MouseDown(platform::BevelButton*, int, int) {
  showFailure(photostore::openDocument(Module1::gDataFolder, storedAssetId(), currentDoc));
  return false;
}

bool AssetDef::deleteDocumentButton_MouseDown(platform::BevelButton*, int, int) {
  const Result r = photostore::deleteDocument(Module1::gDataFolder, storedAssetId(), currentDoc);
  showFailure(r);
  // After a failure too: a document removed behind the list's back leaves its row.
  if (!r.declined) loadAssetDocs();
  return false;
}

bool AssetDef::documentList_MouseDown(platform::ListBox*, int, int) { return false; }

void AssetDef::documentList_Change(platform::ListBox* control) {
  const int row = control->listIndex();
  currentDoc = row >= 0 ? control->cell(row, 0) : QString();
  viewDocumentButton()->setVisible(row >= 0);
  deleteDocumentButton()->setVisible(row >= 0);
}

void AssetDef::documentList_DropObject(platform::ListBox*, const DroppedItem& item, int) { handleDocDrop(item); }
