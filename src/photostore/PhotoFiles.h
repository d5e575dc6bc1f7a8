#pragma once
// Photos stored as JPEG files "<asset id>-<slot>.jpg" in the "photos" folder of the data folder.
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"

#include <QString>

namespace photostore {

// "<assetId>-<slot>.jpg", slot without leading zeros.
QString photoFileName(qint64 assetId, int slot);
// The "photos" folder of a data folder; empty when the data folder is empty.
QString photosFolder(const QString& dataFolder);
// The photo file of one slot; empty when the data folder is empty.
QString photoFilePath(const QString& dataFolder, qint64 assetId, int slot);

// Stores the slots as files of asset assetId. Changed slots are encoded (all before the
// first write) and written atomically, cleared slots' files removed; slots unchanged since
// they were loaded from these very files are not touched. Any failed write, removal or
// folder creation stops the save with its message, and the set stays as it was so that
// the next save writes again. On success the set records the files as its source.
// Only files the set was loaded from are the asset's own: when it came from elsewhere (a new
// asset, a copy, photos of the other storage) a file already at one of the names is not
// replaced or removed but renamed aside (setAsideName), and the result's note names it;
// a failure then also removes what this save had written.
Result savePhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId);

// The name a file found at name is kept under: "<id>-<slot>-set-aside.jpg", numbered from 2
// when taken. The program never reads it as a photo.
QString setAsideName(const QString& folder, const QString& name);

// Loads the seventeen slots from the asset's files. A missing file gives an empty slot; a
// file that cannot be read or decoded is kept as an undecodable slot. Every slot ends
// unchanged.
Result loadPhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId);

// The asset delete: removes every photo file of the asset; a file that cannot be removed
// is reported.
Result removePhotoFiles(const QString& dataFolder, qint64 assetId);

}  // namespace photostore
