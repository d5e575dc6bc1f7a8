#pragma once
// Photos stored as rows of tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage).
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"

#include <QString>

namespace platform { class Database; }

namespace photostore {

// Stores the slots as rows of asset assetId, one PNG row per filled slot with cFilename
// empty and iSize 0. Changed slots are encoded before anything is written; then the rows of
// every changed slot (a cleared slot's included) are replaced in one transaction, which is
// rolled back on any failure so the old rows stay. Slots unchanged since they were loaded
// from these rows are not touched; a copy to another asset carries the stored bytes over.
// Inside a transaction the caller opened, the work is a savepoint of it; should the caller
// roll back afterwards, it calls set.forgetSource().
Result savePhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId);

// Loads every slot of the asset from its rows in iPos order, full size; a row outside 1 to
// 17 is passed over and of several rows of one slot the last one stays. A row whose picture
// cannot be decoded (PNG or JPEG) is kept as an undecodable slot. Every slot ends unchanged.
Result loadPhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId);

// The asset delete: removes the asset's photo rows (one statement; run it inside the
// delete's transaction).
Result removePhotoRows(platform::Database& db, qint64 assetId);

inline const QString kBlobWriteError = QStringLiteral("Error writing to BLOB.");

// Stores the bytes of a file unchanged as a new row with its file name and length and no
// asset or slot. The insert and the blob are one transaction: nothing stays on failure.
Result storeFileAsPhotoRow(platform::Database& db, const QString& path);
// Asks for any file (through the dialogs seam) and stores it as above. A failure is shown
// as a notice; a cancelled dialog writes nothing.
Result chooseFileIntoPhotoRow(platform::Database& db);

}  // namespace photostore
