#pragma once
// What the fuzz targets share: Qt set up once, a private scratch folder, a finding that stops
// the run with its reason (libFuzzer then keeps the input), and the cost of a call in CPU time
// and in the most heap it held at once, to hold against a real 12 MP photo's.
//
// The same targets are built into the tests (fuzz/ReplayMain.cpp, with the project's compiler)
// to replay the committed seeds and findings. There CPU time is not measured: a loaded machine
// would fail them. STOWBOOK_FUZZ_TIME=0 turns it off, 1 on; the replay sets it to 0 unless
// given. Heap is measured where AddressSanitizer is linked (its allocator hooks), under clang
// and gcc alike; without it nothing is measured and no cost is a finding.
#include <QByteArray>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#if defined(__SANITIZE_ADDRESS__)
#define STOWBOOK_FUZZ_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STOWBOOK_FUZZ_HEAP 1
#endif
#endif
#ifndef STOWBOOK_FUZZ_HEAP
#define STOWBOOK_FUZZ_HEAP 0
#endif

#if STOWBOOK_FUZZ_HEAP
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// gcc's AddressSanitizer runtime has these, but gcc ships no header for them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_get_ownership(const volatile void* p);
}
#endif
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fuzzsupport {

// Stops the run: libFuzzer writes the input to its crash file and the reason goes to the log.
[[noreturn]] inline void finding(const char* what, const QByteArray& detail = {}) {
  std::fprintf(stderr, "\n==FINDING== %s %s\n", what, detail.left(2000).constData());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool ok, const char* what, const QByteArray& detail = {}) {
  if (!ok) finding(what, detail);
}

// The QGuiApplication on the offscreen platform, as the tests run; pictures and fonts need it.
// It lives to the end: torn down among the exit handlers it would crash.
inline void startQt() {
  static QGuiApplication* app = nullptr;
  if (app != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  app = new QGuiApplication(argc, argv);
}

// Qt's warnings about each broken input would drown the log.
inline void quietQt() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
}

// A folder of this process's own below TMPDIR, removed when the process ends normally.
inline QString scratchFolder() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/stowbook-fuzz-XXXXXX"));
  if (!dir.isValid()) finding("no scratch folder", QDir::tempPath().toUtf8());
  return dir.path();
}

// ---- cost

// Whether a cost counts CPU time (see the top of this file).
inline bool timeCounts() {
  static const bool counts = qgetenv("STOWBOOK_FUZZ_TIME") != "0";
  return counts;
}

namespace detail {
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};
#if STOWBOOK_FUZZ_HEAP
inline void onMalloc(const volatile void* p, size_t) {
  const long long now = live += static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
  long long seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
inline void onFree(const volatile void* p) {
  if (__sanitizer_get_ownership(const_cast<const void*>(p)))
    live -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
#endif
inline double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
}  // namespace detail

inline void watchHeap() {
#if STOWBOOK_FUZZ_HEAP
  static const bool installed = [] {
    __sanitizer_install_malloc_and_free_hooks(detail::onMalloc, detail::onFree);
    return true;
  }();
  (void)installed;
#endif
}

struct Cost {
  double cpuSeconds = 0;  // 0 when time does not count: every bound on time then holds
  long long peakBytes = 0;  // above what was held when the call began
};

// What f costs. Heap counts allocations through malloc and new, which is where the picture
// decoders take their buffers.
template <typename F>
Cost costOf(F&& f) {
  watchHeap();
  const long long before = detail::live.load();
  detail::peak.store(before);
  const double start = detail::cpuSeconds();
  f();
  Cost c;
  c.cpuSeconds = timeCounts() ? detail::cpuSeconds() - start : 0;
  c.peakBytes = detail::peak.load() - before;
  return c;
}

// A photo as a camera takes it: 4000 x 3000, detail everywhere (so it is as costly to decode
// as real ones), encoded at quality 90.
inline QByteArray twelveMegapixelPhoto() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  QRandomGenerator random(12);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 noise = random.generate();
      line[x] = qRgb((x / 16 + (noise & 31)) & 0xFF, (y / 12 + ((noise >> 8) & 31)) & 0xFF, ((x + y) / 28 + ((noise >> 16) & 31)) & 0xFF);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  if (!writer.write(image)) finding("could not make the 12 MP photo");
  return bytes;
}

// The cost of f on the 12 MP photo, the cheapest of three runs: the yardstick for a finding.
template <typename F>
Cost yardstick(F&& decode) {
  const QByteArray photo = twelveMegapixelPhoto();
  Cost best{1e9, 0};
  for (int k = 0; k < (timeCounts() ? 3 : 1); ++k) {
    const Cost c = costOf([&] { decode(photo); });
    best.cpuSeconds = std::min(best.cpuSeconds, c.cpuSeconds);
    best.peakBytes = std::max(best.peakBytes, c.peakBytes);
  }
  std::fprintf(stderr, "12 MP photo (%lld bytes): %.3f s CPU%s, %lld MB peak heap%s\n",
               static_cast<long long>(photo.size()), best.cpuSeconds, timeCounts() ? "" : " (time not measured)",
               best.peakBytes >> 20, STOWBOOK_FUZZ_HEAP ? "" : " (heap not measured)");
  return best;
}

// How many times the photo's cost an input may take before it is a finding; a decoder's
// work on a small file should never come near a large photo's.
inline constexpr double kCostFactor = 4.0;

// A finding when an input costs more than kCostFactor times the yardstick. Time only just
// over is measured once more, to rule out a busy machine.
// scale: the yardstick's size in photos, for an input that may cost what a larger photo does.
template <typename F>
void checkCost(const char* what, const Cost& yard, F&& f, qsizetype inputBytes, double scale = 1) {
  Cost c = costOf(f);
  auto over = [&](const Cost& k, double factor) {
    factor *= std::max(1.0, scale);
    return k.cpuSeconds > factor * yard.cpuSeconds || double(k.peakBytes) > factor * double(yard.peakBytes);
  };
  if (!over(c, kCostFactor)) return;
  if (!over(c, 2 * kCostFactor) && (c = costOf(f), !over(c, kCostFactor))) return;
  finding(what, QByteArray::number(static_cast<long long>(inputBytes)) + " bytes cost " +
                    QByteArray::number(c.cpuSeconds, 'f', 3) + " s CPU and " +
                    QByteArray::number(c.peakBytes >> 20) + " MB peak heap, over " +
                    QByteArray::number(kCostFactor * std::max(1.0, scale)) + " times the 12 MP photo's " + QByteArray::number(yard.cpuSeconds, 'f', 3) + " s and " +
                    QByteArray::number(yard.peakBytes >> 20) + " MB");
}

}  // namespace fuzzsupport
