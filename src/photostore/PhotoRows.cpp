#include "photostore/PhotoRows.h"

#include <QIODevice>

#include "photostore/PictureCodec.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <limits>

namespace photostore {
namespace {

const QString kTable = QStringLiteral("tblAssetImages");

enum class Action { Keep, Write, Remove };

struct Step {
  Action action = Action::Keep;
  QByteArray bytes;
  bool carried = false;  // an unchanged slot's stored bytes, copied over
};

QString dbError(const platform::Database& db) {
  return db.errorMessage().isEmpty() ? QStringLiteral("database error") : db.errorMessage();
}

// A transaction of our own, or a savepoint inside the caller's.
class Scope {
 public:
  explicit Scope(platform::Database& db) : db_(db) {
    nested_ = db.inTransaction();
    ok_ = nested_ ? db.execute(QStringLiteral("SAVEPOINT photo_rows")) : db.beginTransaction();
  }
  ~Scope() {
    if (ok_ && !done_) rollback();
  }
  bool ok() const { return ok_; }
  bool commit() {
    done_ = true;
    return nested_ ? db_.execute(QStringLiteral("RELEASE photo_rows")) : db_.commit();
  }
  void rollback() {
    done_ = true;
    // Keep the failing statement's message for the report.
    const QString message = db_.errorMessage();
    if (nested_) {
      db_.execute(QStringLiteral("ROLLBACK TO photo_rows"));
      db_.execute(QStringLiteral("RELEASE photo_rows"));
    } else {
      db_.rollback();
    }
    lastError_ = message;
  }
  const QString& lastError() const { return lastError_; }

 private:
  platform::Database& db_;
  bool nested_ = false;
  bool ok_ = false;
  bool done_ = false;
  QString lastError_;
};

// The first `length` bytes of the image of one row, read in place: neither the whole value
// nor a copy of it is made, as a query would for a 15 MB PNG.
bool readImageBytes(platform::Database& db, qint64 rowId, qint64 length, QByteArray* out, QString* error) {
  if (db.readBlob(QStringLiteral("tblAssetImages"), QStringLiteral("cImage"), rowId, length, *out)) return true;
  *error = db.errorMessage();
  return false;
}

}  // namespace

Result savePhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId) {
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  if (!db.isOpen()) return Result::failure(QStringLiteral("The database is not open."));

  const bool sameRows = set.isSource(Storage::Rows, assetId);
  std::array<Step, kSlotCount> steps;
  bool anyWork = false;
  for (int n = 1; n <= kSlotCount; ++n) {
    const PhotoSlot& s = set.slot(n);
    Step& step = steps[static_cast<size_t>(n - 1)];
    if (s.staysAsStored(sameRows)) continue;
    anyWork = true;
    if (!s.isChanged() && s.hasStoredPhoto()) {
      step.action = Action::Write;  // a copy carries the stored bytes over unchanged
      step.carried = true;
      QString error;
      // Read before anything is written, through this connection: it sees the caller's
      // transaction, which a connection of its own would wait for.
      if (!set.readStoredBytes(n, &step.bytes, &error, &db)) return Result::failure(error);
    } else if (s.hasPicture()) {
      step.action = Action::Write;
      step.bytes = encodePng(s.picture());
      if (step.bytes.isEmpty())
        return Result::failure(QStringLiteral("The photo of slot %1 could not be encoded as PNG.").arg(n));
    } else {
      step.action = Action::Remove;
    }
  }

  if (anyWork) {
    Scope scope(db);
    if (!scope.ok()) return Result::failure(dbError(db));
    for (int n = 1; n <= kSlotCount; ++n) {
      const Step& step = steps[static_cast<size_t>(n - 1)];
      if (step.action == Action::Keep) continue;
      bool ok = db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE iAssetID=?1 AND iPos=?2"),
                           {assetId, n});
      if (ok && step.action == Action::Write) {
        ok = db.insertRecord(kTable, {{QStringLiteral("iAssetID"), assetId},
                                      {QStringLiteral("cFilename"), QString(QLatin1String(""))},
                                      {QStringLiteral("iSize"), 0},
                                      {QStringLiteral("iPos"), n},
                                      {QStringLiteral("cImage"), step.bytes}});
      }
      if (!ok) {
        scope.rollback();
        return Result::failure(scope.lastError().isEmpty() ? QStringLiteral("database error") : scope.lastError());
      }
    }
    if (!scope.commit()) {
      const QString message = dbError(db);
      scope.rollback();
      return Result::failure(message);
    }
  }

  for (int n = 1; n <= kSlotCount; ++n) {
    const Step& step = steps[static_cast<size_t>(n - 1)];
    if (step.action == Action::Keep) continue;
    // A carried-over slot still has its bytes where it had them, unless this save replaced
    // the row it was loaded from: then it holds them, which no later rollback can undo.
    const StoredRow& row = set.slot(n).storedRow();
    const bool rowReplaced = row.isValid() && row.assetId == assetId && row.slot == n &&
                             QFileInfo(row.databasePath) == QFileInfo(db.filePath());
    if (!step.carried || rowReplaced) set.markSaved(n, step.bytes);
  }
  set.setSource(Storage::Rows, assetId);
  return Result::success();
}

Result loadPhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId) {
  set.reset();
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  if (!db.isOpen()) return Result::failure(QStringLiteral("The database is not open."));
  // Type and length come without reading the images.
  auto rows = db.select(QStringLiteral("SELECT rowid AS r, iPos, typeof(cImage) AS t, length(cImage) AS n "
                                       "FROM tblAssetImages WHERE iAssetID=?1 ORDER BY iPos, rowid"),
                        {assetId});
  if (!rows) return Result::failure(dbError(db));
  // Of several rows of one slot the last one read stays.
  struct Found {
    qint64 rowId = 0;
    bool blob = false;
    qint64 length = 0;
  };
  std::array<Found, kSlotCount> found{};
  for (; !rows->eof(); rows->moveNext()) {
    const int n = rows->integer(QStringLiteral("iPos"));
    if (PhotoSet::validSlot(n))
      found[static_cast<size_t>(n - 1)] = {rows->int64(QStringLiteral("r")),
                                           rows->text(QStringLiteral("t")) == QLatin1String("blob"),
                                           rows->int64(QStringLiteral("n"))};
  }
  // Large images stay in the database: their head gives the size of the picture. The rest
  // are read whole, one at a time, so the photos are never held twice.
  std::array<QByteArray, kSlotCount> bytes;
  std::array<StoredRow, kSlotCount> leftInRow;
  std::array<QSize, kSlotCount> sizes;
  for (size_t k = 0; k < found.size(); ++k) {
    const Found& f = found[k];
    if (f.rowId == 0) continue;
    if (f.blob && f.length > kRowHeadBytes) {
      QByteArray head;
      QString error;
      if (!readImageBytes(db, f.rowId, kRowHeadBytes, &head, &error)) return Result::failure(error);
      const QSize size = storedPictureSize(head, f.length);
      if (size.isValid()) {
        leftInRow[k] = StoredRow{db.filePath(), f.rowId, assetId, static_cast<int>(k) + 1, f.length};
        sizes[k] = size;
        continue;
      }
    }
    // Small, text, or a head that gives no size: read whole, as decoding must tell.
    auto image = db.select(QStringLiteral("SELECT cImage FROM tblAssetImages WHERE rowid=?1"), {f.rowId});
    if (!image) return Result::failure(dbError(db));
    if (!image->eof()) bytes[k] = image->blob(QStringLiteral("cImage"));
  }
  for (int n = 1; n <= kSlotCount; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    if (leftInRow[k].isValid())
      set.setStoredRow(n, leftInRow[k], sizes[k]);
    else
      // A row without a picture is kept as it is, never taken for an empty slot.
      set.setStored(n, bytes[k], found[k].rowId != 0 && bytes[k].isEmpty());
  }
  set.setSource(Storage::Rows, assetId);
  return Result::success();
}

StoredRowReader::StoredRowReader(platform::Database* db) : db_(db) {}
StoredRowReader::~StoredRowReader() = default;

platform::Database* StoredRowReader::checkedConnection(const StoredRow& row, QString* error) {
  platform::Database* db = nullptr;
  if (db_ && db_->isOpen() && QFileInfo(db_->filePath()) == QFileInfo(row.databasePath)) {
    db = db_;
  } else {
    if (!own_ || own_->filePath() != row.databasePath) {
      own_ = std::make_unique<platform::Database>(row.databasePath);
      if (!own_->open()) {
        *error = dbError(*own_);
        own_.reset();
        return nullptr;
      }
    }
    db = own_.get();
  }
  auto same = db->select(QStringLiteral("SELECT COUNT(*) AS c FROM tblAssetImages WHERE rowid=?1 AND iAssetID=?2 "
                                        "AND iPos=?3 AND typeof(cImage)='blob' AND length(cImage)=?4"),
                         {row.rowId, row.assetId, row.slot, row.length});
  if (!same) {
    *error = dbError(*db);
    return nullptr;
  }
  if (same->integer(QStringLiteral("c")) != 1) {
    *error = QStringLiteral("The photo of slot %1 is no longer in the database.").arg(row.slot);
    return nullptr;
  }
  return db;
}

bool StoredRowReader::read(const StoredRow& row, QByteArray* bytes, QString* error) {
  bytes->clear();
  platform::Database* db = checkedConnection(row, error);
  if (db == nullptr) return false;
  if (!readImageBytes(*db, row.rowId, row.length, bytes, error)) return false;
  if (bytes->size() != row.length) {
    bytes->clear();
    *error = QStringLiteral("The photo of slot %1 is no longer in the database.").arg(row.slot);
    return false;
  }
  return true;
}

std::unique_ptr<QIODevice> StoredRowReader::open(const StoredRow& row, QString* error) {
  platform::Database* db = checkedConnection(row, error);
  if (db == nullptr) return nullptr;
  std::unique_ptr<QIODevice> device = db->openBlob(QStringLiteral("tblAssetImages"), QStringLiteral("cImage"), row.rowId);
  if (!device) *error = db->errorMessage();
  return device;
}

Result removePhotoRows(platform::Database& db, qint64 assetId) {
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  if (!db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE iAssetID=?1"), {assetId}))
    return Result::failure(dbError(db));
  return Result::success();
}

// A chosen file is streamed into its row a thousand bytes at a time.
constexpr int kStreamChunk = 1000;

Result storeFileAsPhotoRow(platform::Database& db, const QString& path) {
  if (!db.isOpen()) return Result::failure(QStringLiteral("The database is not open."));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Result::failure(QStringLiteral("The file could not be opened: ") + file.errorString());
  if (file.size() > std::numeric_limits<qint32>::max())
    return Result::failure(QStringLiteral("The file is too large to be stored in the database."));
  const qint64 size = file.size();

  platform::Transaction tx(db);
  if (!tx.ok()) return Result::failure(dbError(db));
  if (!db.insertRecord(kTable, {{QStringLiteral("cFilename"), platform::fileName(path)},
                                {QStringLiteral("iSize"), static_cast<qint32>(size)}}))
    return Result::failure(dbError(db));
  // The blob goes only onto the row just inserted, streamed from the file in small pieces.
  const qint64 rowId = db.lastRowId();
  if (!db.writeBlob(kTable, QStringLiteral("cImage"), rowId, file, size, kStreamChunk))
    return Result::failure(kBlobWriteError + QLatin1Char(' ') + dbError(db));
  if (!tx.commit()) return Result::failure(dbError(db));
  return Result::success();
}

Result chooseFileIntoPhotoRow(platform::Database& db) {
  const QString path = platform::dialogs().openFile(platform::FileDialogRequest{});
  if (path.isEmpty()) return Result::cancelled();
  Result result = storeFileAsPhotoRow(db, path);
  if (!result) platform::dialogs().notice(result.error);
  return result;
}

}  // namespace photostore
