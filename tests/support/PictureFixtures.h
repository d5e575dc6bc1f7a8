#pragma once
// Pictures that must be refused cheaply, and a measure of what refusing them costs.
#include <QByteArray>
#include <QElapsedTimer>

#include <functional>
#include <random>

#include "support/ProcessMemory.h"

namespace picturefixtures {

// A progressive colour JPEG as a fuzzer finds them: a valid header claiming width x height,
// its first scan begun and the file cut after `length` bytes. With endMarker the cut data is
// closed with an end-of-image marker, so only the scan's length shows that it is short.
inline QByteArray cutProgressiveJpeg(int width, int height, int length = 200, bool endMarker = false) {
  auto segment = [](uchar marker, const QByteArray& body) {
    QByteArray s;
    s += char(0xFF);
    s += char(marker);
    s += char((body.size() + 2) >> 8);
    s += char((body.size() + 2) & 0xFF);
    return s + body;
  };
  QByteArray bytes("\xFF\xD8", 2);
  bytes += segment(0xDB, QByteArray(1, 0) + QByteArray(64, 1));  // one quantisation table
  QByteArray frame;
  frame += char(8);
  frame += char(height >> 8);
  frame += char(height & 0xFF);
  frame += char(width >> 8);
  frame += char(width & 0xFF);
  frame += char(3);
  const char components[] = {1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0};  // 4:2:0
  frame += QByteArray(components, sizeof components);
  bytes += segment(0xC2, frame);  // progressive
  const uchar counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  QByteArray table(1, 0);
  table += QByteArray(reinterpret_cast<const char*>(counts), 16);
  for (char symbol = 0; symbol < 12; ++symbol) table += symbol;
  bytes += segment(0xC4, table);
  const char scan[] = {3, 1, 0, 2, 0, 3, 0, 0, 0, 0};  // the first DC scan of all three
  bytes += segment(0xDA, QByteArray(scan, sizeof scan));
  std::minstd_rand rng(7);
  while (bytes.size() < length - (endMarker ? 2 : 0)) bytes += char(rng() % 255);  // no 0xFF
  if (endMarker) bytes += QByteArray("\xFF\xD9", 2);
  return bytes;
}

// What a call costs: its time and the memory the process added at its peak.
struct Cost {
  qint64 ms = 0;
  double addedMb = 0;
};

inline Cost costOf(const std::function<void()>& call) {
  processmemory::PeakMemory memory;
  memory.start();
  QElapsedTimer timer;
  timer.start();
  call();
  Cost c;
  c.ms = timer.elapsed();
  c.addedMb = memory.addedMb();
  return c;
}

}  // namespace picturefixtures
