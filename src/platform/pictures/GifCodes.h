#pragma once
// What a GIF frame's LZW codes stand for, counted without producing a pixel.
//
// The decoder walks every code of the frame it decodes and writes out each code's string,
// pixel by pixel, whether or not the frame has room for it: an 812 KB frame of 1 x 1 whose
// codes each stand for 4,091 pixels makes it walk 2.25 billion. It decodes the first frame
// only; later frames' codes cost nothing. The count follows the decoder: code widths growing
// with the table up to 4,096 entries, clear and end codes, the first code after a clear
// standing for one pixel. Data no encoder writes (a code past the next free entry) count each
// string they leave unknown at the longest the decoder walks, so the count is never below
// the decoder's work.
#include <QByteArray>
#include <QSize>

#include <limits>
#include <vector>

namespace platform {

struct GifCoding {
  bool found = false;     // a GIF with a frame within the bytes
  QSize frame;            // the first frame's sides, as its descriptor gives them
  qint64 coded = 0;       // the pixels its codes stand for, up to its end code or its data's end
  bool dataEnded = false;  // its data, to their terminator, lie within the bytes at hand
  qint64 framePixels() const { return qint64(frame.width()) * frame.height(); }
};

// The first frame of a GIF, the only one the decoder decodes for a picture.
GifCoding gifFirstFrameCoding(const QByteArray& bytes);
// Its frames in order, at most `most` of them, as far as the bytes reach.
std::vector<GifCoding> gifFrameCodings(const QByteArray& bytes, int most = std::numeric_limits<int>::max());

// The pixels a frame's codes may stand for beyond its own before it is refused: what the
// decoder writes past the frame is thrown away, at the cost of walking it. Measured (coded
// pixels over the frame's): every frame of 112 GIFs, stills and animations from ImageMagick,
// GraphicsMagick, gifsicle (optimised, fewer colours, lossy), ffmpeg (its own palette or
// not), Pillow (optimised or not) and those installed with the system, codes exactly its
// pixels, none beyond. Refused: 812 KB coding 2.25 billion pixels for a frame of 1 x 1, and
// 371 KB coding a billion for 64 x 64 (seconds of Qt's plain reader each). The slack, a
// sixteenth and 65,536 pixels, costs well under a millisecond to walk and leaves room for
// an encoder closing a frame a little past its end.
inline constexpr qint64 kGifCodedBeyondFrame = 65536;
// The most a frame may code: its own pixels, a sixteenth more, and the fixed slack above.
qint64 mostGifCodedPixels(qint64 framePixels);

}  // namespace platform
