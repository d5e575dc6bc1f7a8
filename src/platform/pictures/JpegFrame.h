#pragma once
// What a JPEG's frame header alone tells, for the messages about it.
#include <QByteArray>
#include <QtGlobal>

namespace platform {

struct JpegFrame {
  bool found = false;  // a frame header before the first scan
  bool progressive = false;
  // The bytes a decoder holding every coefficient of the picture (a JPEG of several scans)
  // keeps beside it: 128 a block of every component, in whole MCUs, as judgeJpegScans counts
  // them against kMaxJpegCoefficientBytes.
  qint64 coefficientBytes = 0;
};
JpegFrame readJpegFrame(const QByteArray& bytes);

}  // namespace platform
