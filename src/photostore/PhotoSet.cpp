#include "photostore/PhotoSet.h"

#include "photostore/PhotoRows.h"
#include "photostore/PictureCodec.h"
#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/ReducedPicture.h"
#include "platform/ShareOut.h"

#include <QFutureWatcher>
#include <QIODevice>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>

namespace photostore {
namespace {

struct Decoded {
  QImage preview;
  QSize size;
  bool read = true;  // the bytes were there to decode
  QString readError;
  QString refusal;  // why the bytes give no picture
};

// What a slot says of a stored photo that gives nothing to read.
const QString kNothingStored = QStringLiteral("nothing could be read where it is stored");

Decoded decodeForSlot(const QByteArray& bytes, int minWidth = kPreviewWidth) {
  Decoded d;
  d.preview = decodePreview(bytes, minWidth, &d.size, &d.refusal);
  if (d.preview.isNull()) d.size = QSize();
  return d;
}

// The bytes held, or those of the row they were left in, read as the decoder goes.
Decoded decodeStored(const QByteArray& held, const StoredRow& row, StoredRowReader& reader,
                     int minWidth = kPreviewWidth) {
  if (!row.isValid()) return decodeForSlot(held, minWidth);
  Decoded d;
  const std::unique_ptr<QIODevice> device = reader.open(row, &d.readError);
  if (!device) {
    d.read = false;
    return d;
  }
  d.preview = decodePreview(*device, minWidth, &d.size, &d.refusal);
  if (d.preview.isNull()) d.size = QSize();
  return d;
}

// The drawing copy of a decoded picture, reduced as decodePreview reduces a JPEG, a row at a
// time: a smooth scaling would first copy a grey or palette picture whole at four bytes a pixel.
QImage reducedCopy(const QImage& full) {
  for (int d : {8, 4, 2}) {
    const int w = (full.width() + d - 1) / d;
    if (w >= kPreviewWidth) return platform::reducePicture(full, QSize(w, (full.height() + d - 1) / d));
  }
  return full;
}

// Decoding reduces as it reads (JPEG by its scale steps, PNG row by row), so every core can
// decode a picture at once without holding full-size pictures.
unsigned decodeThreads() { return static_cast<unsigned>(qMax(1, QThread::idealThreadCount())); }

// Two differently seeded hashes: equal bytes give equal prints, different ones never in
// practice.
template <typename Print>
Print printOf(const QByteArray& bytes) {
  return {bytes.size(), qHash(QByteArrayView(bytes), size_t(0x9e3779b97f4a7c15ull)),
          qHash(QByteArrayView(bytes), size_t(0xc2b2ae3d27d4eb4full))};
}

}  // namespace

void PhotoSlot::takeDecoded(const QImage& preview, QSize size, const QString& refusal) const {
  pending_ = false;
  ticket_ = 0;
  if (preview.isNull() || !size.isValid()) {
    // The header promised a picture the bytes do not hold, or the rules refuse it now: the
    // stored bytes stay, the slot shows why it shows no picture.
    preview_ = QImage();
    size_ = QSize();
    undecodable_ = true;
    notShown_ = refusal.isEmpty() ? kNothingStored : refusal;
    return;
  }
  preview_ = preview;
  size_ = size;
}

void PhotoSlot::takeReadFailure(const QString& error) const {
  // Not tried again at every paint: a locked database would stall each one.
  pending_ = false;
  ticket_ = 0;
  unread_ = true;
  readError_ = error;
  notShown_ = QStringLiteral("its row could not be read (%1)").arg(error);
}

void PhotoSlot::decodeNow() const {
  if (!pending_) return;
  StoredRowReader reader;
  const Decoded d = decodeStored(stored_, row_, reader);
  if (!d.read)
    takeReadFailure(d.readError);
  else
    takeDecoded(d.preview, d.size, d.refusal);
}

const QImage& PhotoSlot::preview() const {
  decodeNow();
  return preview_;
}

QImage PhotoSlot::picture() const {
  if (!hasPicture()) return {};
  if (!full_.isNull()) return full_;
  if (!pending_ && !preview_.isNull() && preview_.size() == size_) {
    full_ = preview_;
    return full_;
  }
  QByteArray bytes = stored_;
  if (row_.isValid()) {
    StoredRowReader reader;
    QString error;
    if (!reader.read(row_, &bytes, &error)) return preview_;
  }
  const QImage full = decodePicture(bytes);
  if (pending_) {
    // Asked for the whole picture first: one decoding gives it and the drawing copy.
    if (full.isNull()) {
      const Decoded d = decodeForSlot(bytes);  // a reduced copy may still fit in memory, or none
      takeDecoded(d.preview, d.size, d.refusal);
      return preview_;
    }
    takeDecoded(reducedCopy(full), full.size());
    if (preview_.size() == size_) full_ = preview_;
    return full;
  }
  // Not kept: seventeen full-size photos would take far more memory than their bytes.
  return full.isNull() ? preview_ : full;  // memory refused: the drawing copy is all there is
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
  ++*generation_;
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
    if (unreadable) s.notShown_ = kNothingStored;
    return;
  }
  s.size_ = storedPictureSize(bytes);
  if (s.size_.isValid()) {
    s.pending_ = true;
    return;
  }
  // No header gives the size: decoding is the only way to tell whether a picture is there.
  const Decoded d = decodeForSlot(bytes);
  s.takeDecoded(d.preview, d.size, d.refusal);
}

void PhotoSet::setStoredAll(const std::array<QByteArray, kSlotCount>& bytes,
                            const std::array<bool, kSlotCount>& unreadable) {
  for (int n = 1; n <= kSlotCount; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    setStored(n, bytes[k], unreadable[k]);
  }
}

void PhotoSet::setStoredRow(int n, const StoredRow& row, QSize size) {
  if (!validSlot(n)) return;
  PhotoSlot& s = at(n);
  s = PhotoSlot();
  if (!row.isValid() || !size.isValid()) {
    s.undecodable_ = true;
    s.notShown_ = kNothingStored;
    return;
  }
  s.row_ = row;
  s.size_ = size;
  s.pending_ = true;
}

bool PhotoSet::readStoredBytes(int n, QByteArray* bytes, QString* error, platform::Database* db) const {
  const PhotoSlot& s = slot(n);
  if (!s.row_.isValid()) {
    *bytes = s.stored_;
    return true;
  }
  StoredRowReader reader(db);
  QString why;
  if (reader.read(s.row_, bytes, &why)) return true;
  if (error) *error = why;
  return false;
}

void PhotoSet::decodePreviews(const QList<int>& numbers) {
  std::vector<const PhotoSlot*> todo;
  for (int n : numbers)
    if (validSlot(n) && at(n).awaitsDecoding() && std::find(todo.begin(), todo.end(), &at(n)) == todo.end())
      todo.push_back(&at(n));
  if (todo.size() == 1) todo.front()->decodeNow();
  if (todo.size() <= 1) return;

  std::vector<Decoded> decoded(todo.size());
  // Each worker reads rows through a connection of its own; pictures decode independently,
  // and only the results are handed to the slots, here.
  platform::shareOut(todo.size(), decodeThreads(), [&](const auto& take) {
    StoredRowReader reader;
    for (size_t k; (k = take()) < todo.size();) decoded[k] = decodeStored(todo[k]->stored_, todo[k]->row_, reader);
  });
  for (size_t k = 0; k < todo.size(); ++k) {
    if (!decoded[k].read)
      todo[k]->takeReadFailure(decoded[k].readError);
    else
      todo[k]->takeDecoded(decoded[k].preview, decoded[k].size, decoded[k].refusal);
  }
}

bool PhotoSet::wantSharper(int n, int width) {
  if (!validSlot(n)) return false;
  const PhotoSlot& s = at(n);
  if (s.pending_ || !s.full_.isNull() || s.preview_.isNull() || !s.hasStoredPhoto()) return false;
  if (s.preview_.width() >= qMin(width, s.size_.width())) return false;
  s.pending_ = true;
  return true;
}

void PhotoSet::decodeInBackground(const QList<int>& numbers, QObject* context, std::function<void(int)> ready,
                                  int minWidth) {
  static std::atomic<quint64> lastTicket{0};
  for (int n : numbers) {
    if (!validSlot(n)) continue;
    const PhotoSlot& s = at(n);
    if (!s.pending_ || s.ticket_ != 0) continue;
    const quint64 ticket = ++lastTicket;
    s.ticket_ = ticket;
    // The worker holds only copies and the promise; the watcher, a child of context, hands
    // the result over on context's thread and goes with context.
    auto promise = std::make_shared<QPromise<Decoded>>();
    auto* watcher = new QFutureWatcher<Decoded>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [this, n, ticket, watcher, ready] {
      watcher->deleteLater();
      const QFuture<Decoded> done = watcher->future();
      const PhotoSlot& s = at(n);
      if (done.resultCount() == 0 || s.ticket_ != ticket || !s.pending_) return;
      const Decoded& d = done.resultAt(0);
      if (!d.read)
        s.takeReadFailure(d.readError);
      else
        s.takeDecoded(d.preview, d.size, d.refusal);
      if (ready) ready(n);
    });
    watcher->setFuture(promise->future());
    platform::decodePool().start(
        [promise, held = s.stored_, row = s.row_, minWidth, generation = generation_, asOf = generation_->load()] {
          promise->start();
          if (generation->load() == asOf) {
            StoredRowReader reader;
            promise->addResult(decodeStored(held, row, reader, minWidth));
          }
          promise->finish();
        });
  }
}

QString PhotoSet::takeReadError() {
  QString first;
  for (auto& s : slots_) {
    if (first.isEmpty()) first = s.readError_;
    s.readError_.clear();
  }
  return first;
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

void PhotoSet::copySlot(int n, const PhotoSet& from) {
  if (!validSlot(n)) return;
  at(n) = from.slot(n);
  at(n).ticket_ = 0;  // a decoding started for the other set hands its result to that set only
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
  s.row_ = StoredRow();
}

void PhotoSet::keepDecodedFrom(const PhotoSet& before, platform::Database* db) {
  for (int n = 1; n <= kSlotCount; ++n) {
    PhotoSlot& s = at(n);
    const PhotoSlot& o = before.slot(n);
    if (&s == &o || !s.pending_ || s.ticket_ != 0) continue;
    if (o.changed_ || o.pending_ || o.unread_ || o.undecodable_ || o.preview_.isNull() || o.size_ != s.size_)
      continue;
    using Print = PhotoSlot::BytesPrint;
    const Print held = o.heldPrint_.size >= 0 ? o.heldPrint_ : o.stored_.isEmpty() ? Print{} : printOf<Print>(o.stored_);
    bool same = false;
    if (s.row_.isValid())
      same = o.row_.isValid() ? o.row_ == s.row_ : held.size == s.row_.length && [&] {
        // Saved from the window, so held; the row is read once, far cheaper than decoding it.
        QByteArray bytes;
        StoredRowReader reader(db);
        QString error;
        return reader.read(s.row_, &bytes, &error) && printOf<Print>(bytes) == held;
      }();
    else
      same = !o.row_.isValid() && !s.stored_.isEmpty() && held.size == s.stored_.size() &&
             printOf<Print>(s.stored_) == held;
    if (!same) continue;
    if (o.preview_.width() >= 2 * kPreviewWidth) {
      // A picture the user gave is held whole: keep only the copy a decoding would give,
      // made far faster from the picture than from its bytes.
      s.preview_ = reducedCopy(o.preview_);
    } else {
      s.preview_ = o.preview_;
      s.full_ = o.full_;
    }
    s.pending_ = false;
  }
}

PhotoSet PhotoSet::decodedOnly() const {
  PhotoSet kept;
  for (int n = 1; n <= kSlotCount; ++n) {
    const PhotoSlot& s = slot(n);
    if (!s.hasPicture() || s.pending_ || s.changed_ || s.unread_ || s.undecodable_ || s.preview_.isNull()) continue;
    kept.copySlot(n, *this);
    PhotoSlot& k = kept.at(n);
    if (!k.row_.isValid() && !k.stored_.isEmpty()) {
      k.heldPrint_ = printOf<PhotoSlot::BytesPrint>(k.stored_);
      k.stored_ = QByteArray();
    }
  }
  return kept;
}

}  // namespace photostore
