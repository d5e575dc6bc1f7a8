#pragma once
// Walks the coded data of a JPEG's scans, Huffman codes and all, without transforming any
// block: how far the data of its last scan reaches.
#include <QByteArray>

namespace platform {

// True when the last scan present codes every block it covers within the bytes, the way the
// decoder reads them: a JPEG missing no more than its end-of-image marker. False when that
// scan's data end first, or its codes cannot be read. Scans are decoded from the first on,
// because a progressive refinement scan is read by what the earlier ones left. Arithmetic
// coding is not walked (true).
bool jpegLastScanComplete(const QByteArray& bytes);

}  // namespace platform
