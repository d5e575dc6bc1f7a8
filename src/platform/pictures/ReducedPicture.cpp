#include "platform/pictures/ReducedPicture.h"

#include <QRgba64>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

QImage::Format drawnFormat(const QImage& picture) {
  return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

bool isDrawnFormat(const QImage& picture) {
  return picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied;
}

// Calls f with a reader of the picture's pixels as premultiplied 32-bit colour: row(y) gives
// a row, pixel(row, x) one of its pixels. The formats the decoders give (grey, palette, 8 and
// 16-bit colour) are read where they lie; a row of any other format is converted alone.
template <typename F>
bool withPixels(const QImage& picture, F&& f) {
  const auto rows = [&picture](int y) { return picture.constScanLine(y); };
  switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return f(rows, [](const uchar* line, int x) { return reinterpret_cast<const QRgb*>(line)[x]; });
    case QImage::Format_ARGB32:
      return f(rows, [](const uchar* line, int x) { return qPremultiply(reinterpret_cast<const QRgb*>(line)[x]); });
    case QImage::Format_Grayscale8:
      return f(rows, [](const uchar* line, int x) { return qRgb(line[x], line[x], line[x]); });
    case QImage::Format_Grayscale16:
      return f(rows, [](const uchar* line, int x) {
        const int g = reinterpret_cast<const quint16*>(line)[x] >> 8;
        return qRgb(g, g, g);
      });
    case QImage::Format_Indexed8: {
      std::vector<QRgb> palette;
      for (QRgb c : picture.colorTable()) palette.push_back(qPremultiply(c));
      palette.resize(256, 0);
      return f(rows, [&palette](const uchar* line, int x) { return palette[line[x]]; });
    }
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
      return f(rows, [](const uchar* line, int x) { return reinterpret_cast<const QRgba64*>(line)[x].toArgb32(); });
    case QImage::Format_RGBA64:
      return f(rows, [](const uchar* line, int x) {
        return reinterpret_cast<const QRgba64*>(line)[x].premultiplied().toArgb32();
      });
    default: {
      QImage row;
      const QImage::Format format = drawnFormat(picture);
      const auto converted = [&](int y) -> const uchar* {
        row = picture.copy(0, y, picture.width(), 1).convertToFormat(format);
        return row.isNull() ? nullptr : row.constScanLine(0);
      };
      return f(converted, [](const uchar* line, int x) { return reinterpret_cast<const QRgb*>(line)[x]; });
    }
  }
}

// The most samples taken along each side of a block: a block of up to 4 x 4 pixels is
// averaged whole, a larger one at 4 x 4 evenly spread pixels, so the work follows the pixels
// of the copy, not those of the picture.
constexpr int kSamplesPerSide = 4;

// Where the samples of the block [start, start + length) lie.
void samplesOf(int start, int length, std::vector<int>& at) {
  at.clear();
  const int n = std::min(length, kSamplesPerSide);
  for (int i = 0; i < n; ++i) at.push_back(start + (2 * i + 1) * length / (2 * n));
}

// One pixel for each block of dx x dy pixels (smaller at the right and bottom edges), the
// average of its samples.
QImage averageBlocks(const QImage& picture, int dx, int dy) {
  const QImage::Format format = drawnFormat(picture);
  const int sw = picture.width(), sh = picture.height();
  const int ow = (sw + dx - 1) / dx, oh = (sh + dy - 1) / dy;
  QImage out(ow, oh, format);
  if (out.isNull()) return out;
  // The sampled columns of every block, and where each block's run of them starts.
  std::vector<int> columns, starts, block;
  for (int ox = 0; ox < ow; ++ox) {
    starts.push_back(int(columns.size()));
    samplesOf(ox * dx, std::min(sw, (ox + 1) * dx) - ox * dx, block);
    columns.insert(columns.end(), block.begin(), block.end());
  }
  starts.push_back(int(columns.size()));
  std::vector<quint32> sums(size_t(ow) * 4);
  std::vector<int> rows;
  const bool whole = withPixels(picture, [&](const auto& rowAt, const auto& pixel) {
    for (int oy = 0; oy < oh; ++oy) {
      std::fill(sums.begin(), sums.end(), 0);
      samplesOf(oy * dy, std::min(sh, (oy + 1) * dy) - oy * dy, rows);
      for (int y : rows) {
        const uchar* line = rowAt(y);
        if (line == nullptr) return false;
        for (int ox = 0; ox < ow; ++ox) {
          quint32 a = 0, r = 0, g = 0, b = 0;
          for (int k = starts[size_t(ox)], end = starts[size_t(ox) + 1]; k < end; ++k) {
            const QRgb p = pixel(line, columns[size_t(k)]);
            a += qAlpha(p);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
          }
          quint32* s = &sums[size_t(ox) * 4];
          s[0] += a;
          s[1] += r;
          s[2] += g;
          s[3] += b;
        }
      }
      auto* target = reinterpret_cast<QRgb*>(out.scanLine(oy));
      for (int ox = 0; ox < ow; ++ox) {
        const quint32 n = quint32(rows.size()) * quint32(starts[size_t(ox) + 1] - starts[size_t(ox)]);
        const quint32* s = &sums[size_t(ox) * 4];
        const auto avg = [n](quint32 v) { return int((v + n / 2) / n); };
        target[ox] = qRgba(avg(s[1]), avg(s[2]), avg(s[3]), format == QImage::Format_RGB32 ? 255 : avg(s[0]));
      }
    }
    return true;
  });
  return whole ? out : QImage();
}

// The largest block side that still leaves at least `wanted` blocks along a side of `side`
// pixels, counting the part block at the end: a copy asked at ceil(side / d) is made in
// blocks of d, without a smoothing pass after.
int largestBlock(int side, int wanted) {
  if (wanted >= side) return 1;
  return wanted <= 1 ? side : std::max(1, (side - 1) / (wanted - 1));
}

}  // namespace

QImage drawableCopy(const QImage& picture) {
  if (picture.isNull() || isDrawnFormat(picture)) return picture;
  QImage out(picture.size(), drawnFormat(picture));
  if (out.isNull()) return out;
  const bool whole = withPixels(picture, [&](const auto& rowAt, const auto& pixel) {
    for (int y = 0; y < picture.height(); ++y) {
      const uchar* line = rowAt(y);
      if (line == nullptr) return false;
      auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) target[x] = pixel(line, x);
    }
    return true;
  });
  return whole ? out : QImage();
}

QImage reducePicture(const QImage& picture, QSize size) {
  if (picture.isNull() || !size.isValid() || size.isEmpty() ||
      (size.width() >= picture.width() && size.height() >= picture.height()))
    return picture;
  // Whole blocks first, sampled a row at a time; what is left, less than half again,
  // smoothly from that copy, which is already in 32-bit colour and so is not copied again.
  const int dx = largestBlock(picture.width(), size.width()), dy = largestBlock(picture.height(), size.height());
  const QImage blocks = dx > 1 || dy > 1 ? averageBlocks(picture, dx, dy) : drawableCopy(picture);
  if (blocks.isNull() || blocks.size() == size) return blocks;
  return blocks.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace platform
