#pragma once
// Finding what was drawn in a rendered picture.
#include <QImage>
#include <QRect>

#include <functional>

// The bounding box of the pixels that pass ink, within area (the whole image when empty);
// an empty rectangle when none passes.
inline QRect inkBox(const QImage& img, const std::function<bool(QRgb)>& ink, QRect area = {}) {
  if (area.isEmpty()) area = img.rect();
  area &= img.rect();
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (ink(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}
