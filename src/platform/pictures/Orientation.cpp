#include "platform/pictures/Orientation.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform {

namespace {

template <int Bytes>
struct Pixel {
  unsigned char b[Bytes];
};

// rows x cols into cols x rows beside it, in tiles so that both sides are read and written a
// cache line at a time.
template <typename T>
void transposeInto(const T* from, qint64 rows, qint64 cols, T* to) {
  constexpr qint64 kTile = 32;
  for (qint64 r0 = 0; r0 < rows; r0 += kTile)
    for (qint64 c0 = 0; c0 < cols; c0 += kTile) {
      const qint64 r1 = std::min(rows, r0 + kTile), c1 = std::min(cols, c0 + kTile);
      for (qint64 r = r0; r < r1; ++r)
        for (qint64 c = c0; c < c1; ++c) to[c * rows + r] = from[r * cols + c];
    }
}

// The rows of a band: a sixteenth of the picture's, one for a picture of fewer than 32.
qint64 bandRows(qint64 rows) { return std::max<qint64>(1, rows / kTurnScratchShare); }

// A rows x cols matrix becomes cols x rows in its own memory, holding a band of rows beside it:
//  1. each band of h rows is transposed through the scratch, and is then cols rows of h;
//  2. those bands, a k x cols matrix of runs of h pixels, are transposed by following the
//     permutation's cycles, a run at a time;
//  3. the rows left below the last whole band go to the scratch, transposed, and every row of
//     the result is put together from its end on, each part moving only towards the end.
template <typename T>
bool transposeInPlace(T* a, qint64 rows, qint64 cols) {
  if (rows == 1 || cols == 1) return true;  // the same pixels in the same order
  const qint64 h = bandRows(rows), k = rows / h, rest = rows - k * h;
  std::unique_ptr<T[]> scratch(new (std::nothrow) T[size_t(h * cols)]);
  std::unique_ptr<T[]> run(new (std::nothrow) T[size_t(h)]);
  if (!scratch || !run) return false;
  for (qint64 b = 0; b < k; ++b) {
    T* band = a + b * h * cols;
    transposeInto(band, h, cols, scratch.get());
    std::memcpy(band, scratch.get(), size_t(h * cols) * sizeof(T));
  }
  const qint64 runs = k * cols;
  if (k > 1 && cols > 1) {
    std::vector<bool> placed(size_t(runs), false);
    // The run that ends at q: row q / k of the result, band q % k.
    const auto from = [&](qint64 q) { return (q % k) * cols + q / k; };
    const size_t runBytes = size_t(h) * sizeof(T);
    for (qint64 start = 1; start + 1 < runs; ++start) {
      if (placed[size_t(start)]) continue;
      std::memcpy(run.get(), a + start * h, runBytes);
      for (qint64 at = start;;) {
        placed[size_t(at)] = true;
        const qint64 source = from(at);
        if (source == start) {
          std::memcpy(a + at * h, run.get(), runBytes);
          break;
        }
        std::memcpy(a + at * h, a + source * h, runBytes);
        at = source;
      }
    }
  }
  if (rest > 0) {
    const qint64 done = k * h;
    transposeInto(a + done * cols, rest, cols, scratch.get());
    for (qint64 r = cols - 1; r >= 0; --r) {
      std::memmove(a + r * rows, a + r * done, size_t(done) * sizeof(T));
      std::memcpy(a + r * rows + done, scratch.get() + r * rest, size_t(rest) * sizeof(T));
    }
  }
  return true;
}

// Whether the picture's rows hold nothing but pixels, before and after the turn (a row is
// padded to four bytes), so that it can be turned where it lies.
bool turnsInPlace(const QImage& image) {
  const int depth = image.depth();
  if (depth != 32 && depth != 64 && depth != 128) return false;
  return image.bytesPerLine() == qsizetype(image.width()) * (depth / 8);
}

// Mirrors a rows x cols matrix across (each row reversed) or upside down.
template <typename T>
void mirrorInPlace(T* a, qint64 rows, qint64 cols, bool across) {
  if (across) {
    for (qint64 r = 0; r < rows; ++r) std::reverse(a + r * cols, a + (r + 1) * cols);
    return;
  }
  for (qint64 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(a + top * cols, a + (top + 1) * cols, a + bottom * cols);
}

template <typename T>
bool turnInPlace(T* a, qint64 rows, qint64 cols, bool clockwise) {
  if (!transposeInPlace(a, rows, cols)) return false;
  // Clockwise is the transpose mirrored across; the other way, mirrored upside down.
  mirrorInPlace(a, cols, rows, clockwise);
  return true;
}

// The picture turned a quarter in its own memory; null when the memory for the turn is not to
// be had. (Qt's own mirror would copy a picture seen over memory it does not own.)
QImage turnedInPlace(QImage image, bool clockwise) {
  const int bytes = image.depth() / 8;
  auto* held = new QImage(std::move(image));
  uchar* bits = held->bits();  // its own: the decoder's picture is shared with nobody
  const qint64 rows = held->height(), cols = held->width();
  bool done = false;
  switch (bytes) {
    case 4:
      done = turnInPlace(reinterpret_cast<Pixel<4>*>(bits), rows, cols, clockwise);
      break;
    case 8:
      done = turnInPlace(reinterpret_cast<Pixel<8>*>(bits), rows, cols, clockwise);
      break;
    case 16:
      done = turnInPlace(reinterpret_cast<Pixel<16>*>(bits), rows, cols, clockwise);
      break;
  }
  if (!done) {
    delete held;
    return QImage();
  }
  // The same memory seen with the sides exchanged; it goes with the last copy of the view.
  QImage view(bits, int(rows), int(cols), qsizetype(rows) * bytes, held->format(),
              [](void* info) { delete static_cast<QImage*>(info); }, held);
  view.setColorTable(held->colorTable());
  view.setColorSpace(held->colorSpace());
  view.setDotsPerMeterX(held->dotsPerMeterY());
  view.setDotsPerMeterY(held->dotsPerMeterX());
  for (const QString& key : held->textKeys()) view.setText(key, held->text(key));
  return view;
}

}  // namespace

QImage orientedPicture(QImage picture, QImageIOHandler::Transformations how) {
  if (picture.isNull()) return picture;
  using H = QImageIOHandler;
  const int t = how.toInt();
  // The order of Qt's own turn: a mirror first, then the quarter turn.
  if (!(t & H::TransformationRotate90)) {
    const bool across = t & H::TransformationMirror, down = t & H::TransformationFlip;
    if (across || down) picture.mirror(across, down);
    return picture;
  }
  if (t == H::TransformationMirrorAndRotate90) picture.mirror(true, false);
  if (t == H::TransformationFlipAndRotate90) picture.mirror(false, true);
  const bool clockwise = t != H::TransformationRotate270;
  // A picture of fewer than four bytes a pixel is turned through a copy, as Qt turns it.
  if (!turnsInPlace(picture)) return picture.transformed(QTransform().rotate(clockwise ? 90 : 270));
  return turnedInPlace(std::move(picture), clockwise);
  return picture;
}

qint64 turnCostBytes(QSize stored, int bytesPerPixel, QImageIOHandler::Transformations how) {
  if (!(how.toInt() & QImageIOHandler::TransformationRotate90) || stored.isEmpty()) return 0;
  if (stored.width() == 1 || stored.height() == 1) return 0;
  if (bytesPerPixel >= 4) return bandRows(stored.height()) * stored.width() * bytesPerPixel;
  // Turned through a copy, which Qt makes at four bytes a pixel for some formats.
  return qint64(stored.width()) * stored.height() * 4;
}

}  // namespace platform
