#pragma once
// The seventeen photo slots of the asset in the form. Each slot keeps the bytes of its
// photo as they were stored, so a slot the user did not touch is never encoded again:
// its file or row stays as it is, and a copy of the asset reuses the same bytes.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>

namespace photostore {

inline constexpr int kSlotCount = 17;
// Large stored pictures are kept for drawing as a reduced copy at least this wide; the
// full picture is decoded from the stored bytes only when it is needed.
inline constexpr int kPreviewWidth = 1000;

enum class Storage { None, Files, Rows };

class PhotoSlot {
 public:
  // A picture is shown in the slot.
  bool hasPicture() const { return size_.isValid(); }
  // Chosen, dropped or cleared since the photos were loaded or saved.
  bool isChanged() const { return changed_; }
  // A stored photo exists but gives no picture; it is kept until the user clears or
  // replaces the slot.
  bool isUndecodable() const { return undecodable_; }
  // The bytes of the file or row as loaded or last saved; empty when none.
  const QByteArray& storedBytes() const { return stored_; }
  // The full, upright size of the picture shown.
  QSize size() const { return size_; }
  // The picture at full size, decoded from the stored bytes at the first use.
  QImage picture() const;
  // A copy for drawing, possibly reduced; draw it into the rectangle that size() gives,
  // not its own.
  const QImage& preview() const { return preview_; }

 private:
  friend class PhotoSet;
  QByteArray stored_;
  QImage preview_;
  mutable QImage full_;
  QSize size_;
  bool changed_ = false;
  bool undecodable_ = false;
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
  // Loaders: a slot as stored, unchanged. Empty bytes with undecodable set stand for a
  // photo that exists but cannot be read.
  void setStored(int n, const QByteArray& bytes, bool unreadable = false);
  // The same for several slots at once, decoding the drawing copies in parallel.
  void setStoredAll(const std::array<QByteArray, kSlotCount>& bytes,
                    const std::array<bool, kSlotCount>& unreadable);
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

  // After a successful save: the slot now holds these stored bytes and is unchanged.
  void markSaved(int n, const QByteArray& bytes);

 private:
  PhotoSlot& at(int n) { return slots_[static_cast<size_t>(n - 1)]; }
  std::array<PhotoSlot, kSlotCount> slots_;
  Storage sourceStorage_ = Storage::None;
  qint64 sourceAssetId_ = 0;
};

}  // namespace photostore
