#pragma once
// Set-up the benchmarks share: their temporary folder, the memory a run adds at its peak,
// generated photo-like pictures, the words generated assets are named from, and a checked
// SQLite call for the bare baselines.
#include <sqlite3.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "../tests/support/ProcessMemory.h"

namespace bench {

// The run's temporary folder, removed when the program ends.
inline QTemporaryDir& benchDir() {
  static QTemporaryDir dir;
  return dir;
}

using processmemory::PeakMemory;
using processmemory::statusKb;

// A photo-like picture: smooth colour fields with grain of up to +/- grain, different per
// seed. Stronger grain makes a larger JPEG file.
inline QImage generatedPhoto(int seed, int grain, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  std::minstd_rand rng(static_cast<unsigned>(seed));
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int g = static_cast<int>(rng() % static_cast<unsigned>(2 * grain + 1)) - grain;
      const int r = (x * 255 / width + seed * 13 + g) & 0xFF;
      const int gr = (y * 255 / height + g) & 0xFF;
      const int b = ((x + y) * 255 / (width + height) + seed * 29 + g) & 0xFF;
      line[x] = qRgb(r, gr, b);
    }
  }
  return image;
}

// The words generated asset names and descriptions are made of.
inline const char* const kWords[] = {"lamp",  "oak",    "table", "chair", "brass", "silver", "ring",  "clock",
                                     "piano", "guitar", "rug",   "vase",  "print", "mirror", "stool", "desk"};
inline constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Ends the run on a failed SQLite call of a baseline.
inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

}  // namespace bench
