#pragma once
// Photos stored as rows of tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage).
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"

#include <QString>
#include <memory>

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
// Of a row larger than kRowHeadBytes only the head is read, for the size of its picture; its
// bytes are read again when they are needed (see StoredRow).
Result loadPhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId);

inline constexpr int kRowHeadBytes = 128 * 1024;  // a JPEG's APP segments and frame header fit

// Reads rows that a loaded set left in the database, one connection for all of them.
class StoredRowReader {
 public:
  // Reads through db when it is the rows' database (and sees its open transaction), else
  // through a connection of its own.
  explicit StoredRowReader(platform::Database* db = nullptr);
  ~StoredRowReader();
  StoredRowReader(const StoredRowReader&) = delete;
  StoredRowReader& operator=(const StoredRowReader&) = delete;
  // False with the reason when the row cannot be read or is no longer the one loaded.
  bool read(const StoredRow& row, QByteArray* bytes, QString* error);
  // The same row's bytes as a device read in pieces; null with the reason when the row
  // cannot be read. The device must go before this reader.
  std::unique_ptr<QIODevice> open(const StoredRow& row, QString* error);

 private:
  // The connection to read the row through, once it is known to be the one loaded.
  platform::Database* checkedConnection(const StoredRow& row, QString* error);
  platform::Database* db_;
  std::unique_ptr<platform::Database> own_;
};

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
