#pragma once
// What a JPEG's frame header alone tells, for the messages about it and the least its file
// can take.
#include <QByteArray>
#include <QPair>
#include <QVector>
#include <QtGlobal>

namespace platform {

struct JpegFrame {
  bool found = false;  // a frame header before the first scan
  bool progressive = false;
  bool sequential = false;  // sequential DCT, Huffman-coded (SOF0, SOF1)
  QVector<QPair<int, int>> sampling;  // each component's factors, horizontal and vertical
  // The bytes a decoder holding every coefficient of the picture (a JPEG of several scans)
  // keeps beside it: 128 a block of every component, in whole MCUs, as judgeJpegScans counts
  // them against kMaxJpegCoefficientBytes.
  qint64 coefficientBytes = 0;
  // The fewest bytes its scans' coded data can take (leastJpegFileBytes); 0 for a coding that
  // gives no such bound.
  qint64 leastBytes = 0;
};
JpegFrame readJpegFrame(const QByteArray& bytes);

}  // namespace platform
