#include "photostore/PhotoSet.h"

#include "photostore/PictureCodec.h"

#include <future>
#include <thread>
#include <vector>

namespace photostore {
namespace {

struct Decoded {
  QImage preview;
  QSize size;
};

Decoded decodeForSlot(const QByteArray& bytes) {
  Decoded d;
  d.preview = decodePreview(bytes, kPreviewWidth, &d.size);
  if (d.preview.isNull()) d.size = QSize();
  return d;
}

}  // namespace

QImage PhotoSlot::picture() const {
  if (!hasPicture()) return {};
  if (full_.isNull()) {
    if (preview_.size() == size_) {
      full_ = preview_;
    } else {
      full_ = decodePicture(stored_);
      if (full_.isNull()) return preview_;  // memory refused: the drawing copy is all there is
    }
  }
  return full_;
}

const PhotoSlot& PhotoSet::slot(int n) const {
  static const PhotoSlot empty;
  return validSlot(n) ? slots_[static_cast<size_t>(n - 1)] : empty;
}

void PhotoSet::setPicture(int n, const QImage& picture) {
  if (!validSlot(n)) return;
  if (picture.isNull()) {
    clearSlot(n);
    return;
  }
  PhotoSlot& s = at(n);
  s = PhotoSlot();
  s.full_ = picture;
  s.preview_ = picture;
  s.size_ = picture.size();
  s.changed_ = true;
}

void PhotoSet::clearSlot(int n) {
  if (!validSlot(n)) return;
  PhotoSlot& s = at(n);
  s = PhotoSlot();
  s.changed_ = true;
}

void PhotoSet::reset() {
  for (auto& s : slots_) s = PhotoSlot();
  forgetSource();
}

void PhotoSet::setStored(int n, const QByteArray& bytes, bool unreadable) {
  if (!validSlot(n)) return;
  PhotoSlot& s = at(n);
  s = PhotoSlot();
  s.stored_ = bytes;
  if (bytes.isEmpty()) {
    s.undecodable_ = unreadable;
    return;
  }
  Decoded d = decodeForSlot(bytes);
  s.preview_ = d.preview;
  s.size_ = d.size;
  s.undecodable_ = !d.size.isValid();
}

void PhotoSet::setStoredAll(const std::array<QByteArray, kSlotCount>& bytes,
                            const std::array<bool, kSlotCount>& unreadable) {
  std::array<Decoded, kSlotCount> decoded;
  std::vector<int> todo;
  for (int i = 0; i < kSlotCount; ++i)
    if (!bytes[static_cast<size_t>(i)].isEmpty()) todo.push_back(i);
  const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
  // Each worker takes every threads-th slot; pictures decode independently.
  std::vector<std::future<void>> workers;
  for (unsigned w = 0; w < threads && w < todo.size(); ++w) {
    workers.push_back(std::async(std::launch::async, [&, w] {
      for (size_t k = w; k < todo.size(); k += threads) {
        const auto i = static_cast<size_t>(todo[k]);
        decoded[i] = decodeForSlot(bytes[i]);
      }
    }));
  }
  for (auto& f : workers) f.get();
  for (int i = 0; i < kSlotCount; ++i) {
    const auto k = static_cast<size_t>(i);
    PhotoSlot& s = slots_[k];
    s = PhotoSlot();
    s.stored_ = bytes[k];
    if (bytes[k].isEmpty()) {
      s.undecodable_ = unreadable[k];
      continue;
    }
    s.preview_ = decoded[k].preview;
    s.size_ = decoded[k].size;
    s.undecodable_ = !s.size_.isValid();
  }
}

void PhotoSet::setSource(Storage storage, qint64 assetId) {
  sourceStorage_ = storage;
  sourceAssetId_ = assetId;
}

QString PhotoSet::changeMask() const {
  QString mask;
  mask.reserve(kSlotCount);
  for (const auto& s : slots_) mask += s.changed_ ? QLatin1Char('1') : QLatin1Char('0');
  return mask;
}

bool PhotoSet::anyChanged() const {
  for (const auto& s : slots_)
    if (s.changed_) return true;
  return false;
}

void PhotoSet::markSaved(int n, const QByteArray& bytes) {
  if (!validSlot(n)) return;
  PhotoSlot& s = at(n);
  if (bytes.isEmpty()) {
    s = PhotoSlot();
    return;
  }
  // What the slot shows stays; it is now what is stored.
  s.changed_ = false;
  s.stored_ = bytes;
}

}  // namespace photostore
