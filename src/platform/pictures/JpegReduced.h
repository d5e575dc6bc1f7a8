#pragma once
// A sequential JPEG decoded reduced by 1/2, 1/4 or 1/8 in one pass, straight through the
// decoder Qt's reader uses, read from its device as it goes. The decoder itself tells whether
// the data held every block: it warns where a scan's data end before its blocks do, where a
// restart comes out of turn or a code is none, and such a decoding is not taken. So a preview
// of a large photo costs one decoding, not a walk of its data and then a decoding (the walk
// costs as much as the decoding at 1/8 does), and the file is never held whole.
#include <QImage>

class QIODevice;

namespace platform {

enum class ReducedJpegResult {
  Decoded,     // without a warning of the decoder's: the picture is whole
  NotApplied,  // progressive or several scans, a colour layout other than grey or 8-bit
               // YCbCr/RGB, or no JPEG: nothing decoded
  Warned,      // decoded, with a warning of damaged data; the picture is not to be taken
  Failed,      // the decoder gave up
};

struct ReducedJpeg {
  ReducedJpegResult result = ReducedJpegResult::NotApplied;
  QImage image;  // Decoded: Format_Grayscale8 or Format_RGB32, as Qt's reader gives them
};

// Decodes the JPEG read from device's place on, at 1/denominator (2, 4 or 8) of its sides,
// rounded up, as the decoder scales. The device's place afterwards is anywhere.
ReducedJpeg decodeReducedJpeg(QIODevice& device, int denominator);

}  // namespace platform
