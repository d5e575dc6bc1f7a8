// What refusing each bomb, cut or oversized picture costs at every entry point, as a share of
// decoding a real 12-megapixel photo through the same checks, measured side by side in one
// run: the tests assert what a refusal reserves and adds (nothing of a canvas); this holds its
// time, which a shared machine's load stretches, to a ratio beside its limit. Prints a table
// and exits 1 when a row passes its limit.
//
//   bench/bench_refusals            every row, the median of 5 runs an entry point
//   bench/bench_refusals N          the median of N runs
#include <QBuffer>
#include <QGuiApplication>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "photostore/PictureCodec.h"
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/Pictures.h"
#include "support/PictureFixtures.h"

namespace {

// A refusal may cost at most this share of the photo's checked decoding. The costliest
// refusals read and walk every byte of a file of up to 800 KB (a GIF's codes, a JPEG's
// scans); a decoding of the photo reads 3 MB and fills 46 MB. Measured: the costliest
// refusals 0.003-0.005 (Release), 0.03-0.064 under the address checker, which slows a walk
// of codes more than the decoder; a bare XBM header of 15000 x 15000, when Qt's reader
// decoded it whole to say it reads it, 0.0075-0.0096 (3.1-4.1 ms) and 0.45-0.70 (730-1,130
// ms) under the address checker, now 0.0000.
constexpr double kLimit = 0.1;

struct Entry {
  const char* name;
  std::function<void(const QByteArray&)> call;
};

QSize gFull;

const std::vector<Entry>& entries() {
  static const std::vector<Entry> all = {
      {"readPicture", [](const QByteArray& b) { (void)platform::readPicture(b); }},
      {"readPicture from a device",
       [](const QByteArray& b) {
         QBuffer device;
         device.setData(b);
         device.open(QIODevice::ReadOnly);
         (void)platform::readPicture(device);
       }},
      {"readPictureHeader", [](const QByteArray& b) { (void)platform::readPictureHeader(b, b.size()); }},
      {"photostore::decodePreview", [](const QByteArray& b) { (void)photostore::decodePreview(b, 1000, &gFull); }},
  };
  return all;
}

// The process's processor time in ms, to the microsecond.
double cpuNow() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double medianMs(const std::function<void()>& call, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const double start = cpuNow();
    call();
    ms.push_back(cpuNow() - start);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  std::vector<picturefixtures::Bomb> rows = picturefixtures::bombs();
  for (const picturefixtures::Bomb& b : picturefixtures::textHeaderBombs()) rows.push_back(b);
  for (const picturefixtures::Bomb& b : picturefixtures::pngChunkBombs()) rows.push_back(b);
  const QByteArray real = picturefixtures::noisyPhoto(600, 400);
  rows.push_back({"a real picture cut at two thirds", real.left(real.size() * 2 / 3), {600, 400}});
  rows.push_back({"300 MP header, beyond the limit", picturefixtures::cutProgressiveJpeg(20000, 15000, 210, true),
                  {20000, 15000}});
  rows.push_back({"progressive JPEG of 25 MP and 10,000 scans", picturefixtures::manyScanJpeg(5000, 5000, 10000),
                  {5000, 5000}});

  // The reference, measured between the rows too: a drift of the machine's speed shows as the
  // spread of its three figures.
  const QByteArray photo = picturefixtures::realPhoto();
  const auto decodePhoto = [&] { (void)platform::readPicture(photo); };
  decodePhoto();  // the allocator and the decoder's tables warmed
  std::vector<double> reference{medianMs(decodePhoto, runs)};

  std::printf("| %-70s | %-26s | %8s | %6s | %5s |\n", "refused", "entry point", "ms", "ratio", "limit");
  int over = 0;
  double worst = 0;
  std::string worstRow;
  struct Result {
    std::string what, entry;
    double ms;
  };
  std::vector<Result> results;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r == rows.size() / 2) reference.push_back(medianMs(decodePhoto, runs));
    for (const Entry& e : entries())
      results.push_back({rows[r].what, e.name, medianMs([&] { e.call(rows[r].bytes); }, runs)});
  }
  reference.push_back(medianMs(decodePhoto, runs));
  std::sort(reference.begin(), reference.end());
  const double photoMs = std::max(1.0, reference[reference.size() / 2]);
  for (const Result& res : results) {
    const double ratio = res.ms / photoMs;
    const bool passes = ratio <= kLimit;
    if (!passes) ++over;
    if (ratio > worst) {
      worst = ratio;
      worstRow = res.what + " / " + res.entry;
    }
    std::printf("| %-70.70s | %-26s | %8.2f | %6.4f | %5.2f |%s\n", res.what.c_str(), res.entry.c_str(), res.ms, ratio,
                kLimit, passes ? "" : " OVER");
  }
  std::printf("\nthe 12 MP photo's checked decoding: %.1f ms (runs %.1f-%.1f ms)\n", photoMs, reference.front(),
              reference.back());
  std::printf("costliest refusal: %.3f of it (%s); %d of %zu over the limit of %.2f\n", worst, worstRow.c_str(), over,
              results.size(), kLimit);
  return over == 0 ? 0 : 1;
}
