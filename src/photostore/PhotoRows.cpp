#include "photostore/PhotoRows.h"

#include "photostore/PictureCodec.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <limits>

namespace photostore {
namespace {

const QString kTable = QStringLiteral("tblAssetImages");

enum class Action { Keep, Write, Remove };

struct Step {
  Action action = Action::Keep;
  QByteArray bytes;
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
    if (!s.isChanged() && sameRows) continue;  // its row already holds this slot
    anyWork = true;
    if (!s.isChanged() && !s.storedBytes().isEmpty()) {
      step.action = Action::Write;  // a copy carries the stored bytes over unchanged
      step.bytes = s.storedBytes();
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
    if (step.action != Action::Keep) set.markSaved(n, step.bytes);
  }
  set.setSource(Storage::Rows, assetId);
  return Result::success();
}

Result loadPhotoRows(PhotoSet& set, platform::Database& db, qint64 assetId) {
  set.reset();
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  if (!db.isOpen()) return Result::failure(QStringLiteral("The database is not open."));
  auto rows = db.select(QStringLiteral("SELECT rowid AS r, iPos FROM tblAssetImages WHERE iAssetID=?1 ORDER BY iPos, rowid"),
                        {assetId});
  if (!rows) return Result::failure(dbError(db));
  // Of several rows of one slot the last one read stays.
  std::array<qint64, kSlotCount> rowOfSlot{};
  for (; !rows->eof(); rows->moveNext()) {
    const int n = rows->integer(QStringLiteral("iPos"));
    if (PhotoSet::validSlot(n)) rowOfSlot[static_cast<size_t>(n - 1)] = rows->int64(QStringLiteral("r"));
  }
  // One blob at a time, so the photos are never held twice.
  std::array<QByteArray, kSlotCount> bytes;
  std::array<bool, kSlotCount> unreadable{};
  for (size_t k = 0; k < rowOfSlot.size(); ++k) {
    if (rowOfSlot[k] == 0) continue;
    auto image = db.select(QStringLiteral("SELECT cImage FROM tblAssetImages WHERE rowid=?1"), {rowOfSlot[k]});
    if (!image) return Result::failure(dbError(db));
    if (!image->eof()) bytes[k] = image->blob(QStringLiteral("cImage"));
    // A row without a picture is kept as it is, never taken for an empty slot.
    unreadable[k] = bytes[k].isEmpty();
  }
  set.setStoredAll(bytes, unreadable);
  set.setSource(Storage::Rows, assetId);
  return Result::success();
}

Result removePhotoRows(platform::Database& db, qint64 assetId) {
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  if (!db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE iAssetID=?1"), {assetId}))
    return Result::failure(dbError(db));
  return Result::success();
}

Result storeFileAsPhotoRow(platform::Database& db, const QString& path) {
  if (!db.isOpen()) return Result::failure(QStringLiteral("The database is not open."));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Result::failure(QStringLiteral("The file could not be opened: ") + file.errorString());
  if (file.size() > std::numeric_limits<qint32>::max())
    return Result::failure(QStringLiteral("The file is too large to be stored in the database."));
  const QByteArray bytes = file.readAll();
  if (bytes.size() != file.size())
    return Result::failure(QStringLiteral("The file could not be read: ") + file.errorString());

  platform::Transaction tx(db);
  if (!tx.ok()) return Result::failure(dbError(db));
  if (!db.insertRecord(kTable, {{QStringLiteral("cFilename"), platform::fileName(path)},
                                {QStringLiteral("iSize"), static_cast<qint32>(bytes.size())}}))
    return Result::failure(dbError(db));
  // The blob goes only onto the row just inserted.
  const qint64 rowId = db.lastRowId();
  if (!db.writeBlob(kTable, QStringLiteral("cImage"), rowId, bytes))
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
