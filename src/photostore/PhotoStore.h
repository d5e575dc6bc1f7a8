#pragma once
// The asset form's photo storage in the current mode: files in "photos" or rows of
// tblAssetImages.
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"

#include <QString>

namespace platform { class Database; }

namespace photostore {

// The asset save shows a failed photo step as this prefix and the message.
inline const QString kSaveErrorPrefix = QStringLiteral("Sorry, an error occurred: ");

// Shown, with the reason, when stored photos could not be read: at the load, or when a
// photo left in its row is first drawn.
inline const QString kPhotosNotLoadedPrefix = QStringLiteral("The photos could not be loaded: ");

// Rows when imagesInDatabase (db must then be open), otherwise files in the data folder;
// written, when given, receives what a save of files not the asset's own did (see
// savePhotoFiles), so that it can be taken back.
Result savePhotos(PhotoSet& set, bool imagesInDatabase, const QString& dataFolder,
                  platform::Database* db, qint64 assetId, PhotoFilesWritten* written = nullptr);
Result loadPhotos(PhotoSet& set, bool imagesInDatabase, const QString& dataFolder,
                  platform::Database* db, qint64 assetId);

}  // namespace photostore
