/*
 * Routes an asset's photo save or load to files or database rows by one flag, refusing first when
 * the data folder or a needed database is missing.
 */
#include "photostore/PhotoStore.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PhotoRows.h"
#include "platform/Database.h"

namespace photostore {
namespace {
const QString kNoDatabase = QStringLiteral("The database is not open.");
}

Result savePhotos(PhotoSet& set, bool imagesInDatabase, const QString& dataFolder,
                  platform::Database* db, qint64 assetId, PhotoFilesWritten* written) {
  // Checked before the mode, so a save to rows also fails without a data folder; the set keeps its
  // edits.
  if (dataFolder.isEmpty()) return Result::failure(kNoDataFolderMessage);
  if (!imagesInDatabase) return savePhotoFiles(set, dataFolder, assetId, written);
  if (!db) return Result::failure(kNoDatabase);
  return savePhotoRows(set, *db, assetId);
}

Result loadPhotos(PhotoSet& set, bool imagesInDatabase, const QString& dataFolder,
                  platform::Database* db, qint64 assetId) {
  if (dataFolder.isEmpty()) {
    // Emptied before failing, so slots from an earlier load can't pass for this asset's photos.
    set.reset();
    return Result::failure(kNoDataFolderMessage);
  }
  if (!imagesInDatabase) return loadPhotoFiles(set, dataFolder, assetId);
  if (!db) {
    set.reset();
    return Result::failure(kNoDatabase);
  }
  return loadPhotoRows(set, *db, assetId);
}

}  // namespace photostore
