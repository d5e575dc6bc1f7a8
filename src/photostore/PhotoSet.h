#pragma once
// The seventeen photo slots of the asset in the form. Each slot keeps the bytes of its
// photo as they were stored, so a slot the user did not touch is never encoded again:
// its file or row stays as it is, and a copy of the asset reuses the same bytes.
//
// Loading reads only what size the stored bytes decode to (and leaves large rows in the
// database); a slot's picture is decoded the first time it is drawn or asked for, so opening
// an asset costs no decoding for the slots nobody looks at.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace platform { class Database; }

namespace photostore {

inline constexpr int kSlotCount = 17;
// Large stored pictures are kept for drawing as a reduced copy at least this wide; the
// full picture is decoded from the stored bytes only when it is needed.
inline constexpr int kPreviewWidth = 1000;

enum class Storage { None, Files, Rows };

// Where the bytes of a slot loaded from a row of tblAssetImages are read again when they are
// not held in memory: large rows are left in the database until a picture or the bytes are
// needed. Asset, slot and length make sure the row read later is still the one loaded.
struct StoredRow {
  QString databasePath;
  qint64 rowId = 0;
  qint64 assetId = 0;
  int slot = 0;
  qint64 length = 0;
  bool isValid() const { return rowId > 0 && length > 0 && !databasePath.isEmpty(); }
  bool operator==(const StoredRow&) const = default;
};

class PhotoSlot {
 public:
  // A picture is shown in the slot. A stored photo whose header reads but whose picture
  // turns out not to decode stops having one at its first decoding.
  bool hasPicture() const { return size_.isValid(); }
  // Chosen, dropped or cleared since the photos were loaded or saved.
  bool isChanged() const { return changed_; }
  // A stored photo exists but gives no picture; it is kept until the user clears or
  // replaces the slot.
  bool isUndecodable() const { return undecodable_; }
  // The bytes of the file or row as loaded or last saved, when they are held; empty when
  // there are none or they are left in their row (PhotoSet::readStoredBytes reads both).
  const QByteArray& storedBytes() const { return stored_; }
  // The row the bytes are left in; invalid when they are held or there are none.
  const StoredRow& storedRow() const { return row_; }
  // A stored photo exists, held or in its row.
  bool hasStoredPhoto() const { return !stored_.isEmpty() || row_.isValid(); }
  // A save leaves the slot as it is stored: unchanged, and either its place (the file or row
  // the set was loaded from, placeHoldsIt) holds it already, or it is a stored photo that gave
  // nothing to read, so that there is nothing to write either, wherever it goes.
  bool staysAsStored(bool placeHoldsIt) const {
    return !changed_ && (placeHoldsIt || (undecodable_ && !hasStoredPhoto()));
  }
  // The full, upright size of the picture shown.
  QSize size() const { return size_; }
  // The picture at full size. A stored picture larger than its drawing copy is decoded
  // from the stored bytes at each call, not kept.
  QImage picture() const;
  // A copy for drawing, possibly reduced, decoded at the first use; draw it into the
  // rectangle that size() gives, not its own. Null when the slot has no picture.
  const QImage& preview() const;
  // A stored picture whose drawing copy has not been decoded yet.
  bool awaitsDecoding() const { return pending_; }
  // Its drawing copy is being decoded in the background (PhotoSet::decodeInBackground).
  bool isDecoding() const { return pending_ && ticket_ != 0; }
  // The drawing copy held now, without decoding: null before the first decoding; while a
  // sharper one is being decoded, the one drawn until then.
  const QImage& heldPreview() const { return preview_; }
  // Its row could not be read when it was to be drawn; shown empty, kept as stored.
  bool isUnread() const { return unread_; }
  // Why a stored photo is not shown (its picture refused or damaged, its file or row not
  // read), as a user reads it; empty for a slot that shows its picture, is empty, or has not
  // been decoded yet.
  const QString& notShownReason() const { return notShown_; }

 private:
  friend class PhotoSet;
  // Makes the drawing copy from the stored bytes; a failure to decode makes the slot
  // undecodable, a failure to read its row leaves it unread.
  void decodeNow() const;
  void takeDecoded(const QImage& preview, QSize size, const QString& refusal = {}) const;
  void takeReadFailure(const QString& error) const;

  QByteArray stored_;
  StoredRow row_;
  mutable QImage preview_;
  mutable QImage full_;  // a picture the user gave, or a stored one small enough to draw whole
  mutable QSize size_;
  mutable bool undecodable_ = false;
  mutable bool pending_ = false;
  mutable bool unread_ = false;
  mutable QString readError_;
  mutable QString notShown_;
  mutable quint64 ticket_ = 0;  // of the background decoding whose result the slot takes
  bool changed_ = false;
  // Held bytes let go by PhotoSet::decodedOnly, known again by their size and two hashes.
  struct BytesPrint {
    qsizetype size = -1;
    size_t a = 0, b = 0;
    bool operator==(const BytesPrint&) const = default;
  };
  BytesPrint heldPrint_;
};

class PhotoSet {
 public:
  static bool validSlot(int n) { return n >= 1 && n <= kSlotCount; }

  // Slot n, 1 to 17; any other number gives an empty slot.
  const PhotoSlot& slot(int n) const;
  bool hasPicture(int n) const { return slot(n).hasPicture(); }

  // The user's edits: both mark the slot changed.
  void setPicture(int n, const QImage& picture);
  void clearSlot(int n);

  // Empties every slot and forgets where the photos came from.
  void reset();
  // Loaders: a slot as stored, unchanged; only the size of its picture is read. Empty
  // bytes with undecodable set stand for a photo that exists but cannot be read.
  void setStored(int n, const QByteArray& bytes, bool unreadable = false);
  // The same for all seventeen slots.
  void setStoredAll(const std::array<QByteArray, kSlotCount>& bytes,
                    const std::array<bool, kSlotCount>& unreadable);
  // A slot as stored in a row whose bytes stay there; size is what its header gives.
  void setStoredRow(int n, const StoredRow& row, QSize size);
  // The stored bytes of slot n: the held ones, or those of its row read again (through db
  // when it is the row's database, else through a connection of its own). Empty bytes and
  // success for a slot with no stored photo.
  bool readStoredBytes(int n, QByteArray* bytes, QString* error, platform::Database* db = nullptr) const;
  // Decodes the drawing copies of those slots that still await it, side by side, and
  // returns when all are done.
  void decodePreviews(const QList<int>& numbers);
  // The same without waiting: the slots that await decoding and are not being decoded yet
  // are decoded on the thread pool, every core at work, and each takes its copy on the
  // thread of context as soon as it is ready, then ready(n) is called there. A slot reset,
  // replaced or decoded meanwhile ignores the late result. The set must live as long as
  // context (a window and its member set); nothing of either is touched off that thread.
  // The copies are decoded at least minWidth wide (JPEG's scale steps, as decodePreview).
  void decodeInBackground(const QList<int>& numbers, QObject* context, std::function<void(int)> ready,
                          int minWidth = kPreviewWidth);
  // A stored picture whose drawing copy is narrower than width and than the picture itself
  // is made to await decoding again, keeping the copy it has for drawing meanwhile; true
  // when it was. For a canvas grown larger than the copy was decoded for.
  bool wantSharper(int n, int width);
  // Why rows to be drawn could not be read, once: empty when all were read or this was
  // already taken.
  QString takeReadError();
  // Where the stored bytes live; a save to the same place leaves unchanged slots alone.
  void setSource(Storage storage, qint64 assetId);
  Storage sourceStorage() const { return sourceStorage_; }
  qint64 sourceAssetId() const { return sourceAssetId_; }
  // After a save whose outcome is uncertain (the caller rolled back): the next save
  // writes every slot again.
  void forgetSource() { sourceStorage_ = Storage::None; sourceAssetId_ = 0; }
  bool isSource(Storage storage, qint64 assetId) const {
    return storage != Storage::None && sourceStorage_ == storage && sourceAssetId_ == assetId;
  }

  // One character per slot, "1" for a changed slot.
  QString changeMask() const;
  bool anyChanged() const;

  // Slot n as `from` holds it, change mark included.
  void copySlot(int n, const PhotoSet& from);

  // After a successful save: the slot now holds these stored bytes and is unchanged.
  void markSaved(int n, const QByteArray& bytes);

  // After loading: a slot whose stored photo is the one `before` showed decoded takes that
  // drawing copy (and whole picture) instead of decoding the same photo again, so showing
  // an asset again after its save costs no decoding for the photos it did not change. The
  // same photo is the same row as loaded (what StoredRowReader checks) or equal bytes;
  // bytes held before are compared with a row left in the database by reading it through
  // db. Only photos `before` held decoded, unchanged and whole are taken.
  void keepDecodedFrom(const PhotoSet& before, platform::Database* db = nullptr);
  // The slots decoded and unchanged alone, for keepDecodedFrom, with their held bytes let
  // go for a fingerprint: the set so made costs no more than the pictures it keeps.
  PhotoSet decodedOnly() const;

 private:
  PhotoSlot& at(int n) { return slots_[static_cast<size_t>(n - 1)]; }
  std::array<PhotoSlot, kSlotCount> slots_;
  // Raised by reset: background decodings of the photos before it skip their work.
  std::shared_ptr<std::atomic<quint64>> generation_ = std::make_shared<std::atomic<quint64>>(0);
  Storage sourceStorage_ = Storage::None;
  qint64 sourceAssetId_ = 0;
};

}  // namespace photostore
