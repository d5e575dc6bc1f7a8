// What the costliest pictures the checks meet cost to open, beside Qt's plain reader, in one
// run: each decoding in a process of its own, its processor time and the memory it adds at its
// peak. Prints a table; run by hand (a Release build gives the figures the README states).
//
//   bench/bench_picture_costs            the table
//   bench/bench_picture_costs FILE...    each file's verdict: whether it opens, and what the
//                                        plain reader makes of it (size, warnings)
//   bench/bench_picture_costs --turns    only the slots decoded at once, scanned pages and
//                                        the photos turned by their tag
//   bench/bench_picture_costs --scans    only the slots decoded at once and scanned pages
//   bench/bench_picture_costs --previews a slot's preview of a 200 MP JPEG (and a 48 MP
//                                        progressive one) beside the plain reader asked for
//                                        the same size, from a file and from bytes held, in
//                                        turns: processor time and peak memory, and their ratios
//
// "chosen" opens the whole picture as choosing a photo does (readPicture), "shown" at a photo
// slot's size; "plain" is QImageReader on the same bytes, whole, and at the slot's size. Of
// a keyed PNG the whole picture is decoded twice and checked against its samples.
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "photostore/PhotoSet.h"
#include "photostore/PictureCodec.h"
#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/GifCodes.h"
#include "platform/pictures/Pictures.h"
#include "support/KeyedPngs.h"
#include "support/OrientationTag.h"
#include "support/PictureFixtures.h"

namespace {

using platform::PictureStatus;

const QSize kSlot(320, 240);

const char* statusName(PictureStatus s) {
  switch (s) {
    case PictureStatus::Ok: return "opens";
    case PictureStatus::Unreadable: return "unreadable";
    case PictureStatus::Incomplete: return "damaged";
    case PictureStatus::TooLarge: return "too large";
  }
  return "?";
}

QStringList gWarnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) gWarnings << text;
}

QImage plainRead(const QByteArray& bytes, const QSize& at = {}) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);  // as a viewer shows a photo tagged to be turned
  if (at.isValid()) reader.setScaledSize(reader.size().scaled(at, Qt::KeepAspectRatio));
  return reader.read();
}

// Runs `call` in a child and returns its processor time, the memory it added at its peak and
// the words it gave; a child that dies says so.
struct Measured {
  double seconds = -1, addedMb = -1;
  std::string said;
};
Measured inChild(const std::function<std::string()>& call) {
  // A child has none of the parent's threads: the parent's pool, which drawing a page may have
  // started, gives its threads up first, or the child's work would wait on threads it lacks.
  QThreadPool::globalInstance()->waitForDone();
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    processmemory::PeakMemory memory;
    memory.start();
    const long long start = processmemory::cpuMs();
    const std::string said = call();
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%lld %.1f %s", processmemory::cpuMs() - start, memory.addedMb(),
                                said.c_str());
    (void)!::write(fds[1], line, size_t(n));
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char chunk[512];
  for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Measured m;
  long long ms = 0;
  double mb = 0;
  int used = 0;
  if (std::sscanf(out.c_str(), "%lld %lf %n", &ms, &mb, &used) >= 2) {
    m.seconds = ms / 1000.0;
    m.addedMb = mb;
    m.said = out.substr(size_t(used));
  } else {
    m.said = WIFSIGNALED(status) ? "killed" : "no answer";
  }
  return m;
}

// Of two decodings of a picture: "right" when both give the pixels its samples define,
// "wrong N" for the pixels either gets wrong, and "unstable" when the two differ.
using Judge = std::function<std::string(const QImage&, const QImage&)>;
Judge keyedJudge(const keyedpngs::KeyedPng& png) {
  return [png](const QImage& a, const QImage& b) {
    if (a.isNull()) return std::string("fails");
    std::string wrong = keyedpngs::differences(a, png);
    if (wrong.empty()) wrong = keyedpngs::differences(b, png);
    std::string verdict = wrong.empty() ? "right" : "wrong " + wrong.substr(0, wrong.find(' '));
    if (a != b) verdict += ",unstable";
    return verdict;
  };
}

QByteArray sample(const char* name) {
  QFile file(QStringLiteral(STOWBOOK_PICTURE_SAMPLES "/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void row(const char* what, const QByteArray& bytes, const Judge& judge = {}) {
  const platform::DecodeSize atSlot = [](QSize stored, bool turned, const QByteArray&) {
    const QSize upright = (turned ? stored.transposed() : stored).scaled(kSlot, Qt::KeepAspectRatio);
    return turned ? upright.transposed() : upright;  // as stored
  };
  const auto ours = [&](bool whole) {
    return inChild([&] {
      const platform::LoadedPicture p = whole ? platform::readPicture(bytes) : platform::readPicture(bytes, atSlot);
      if (judge && whole && p.status == PictureStatus::Ok) return judge(p.image, platform::readPicture(bytes).image);
      return std::string(statusName(p.status));
    });
  };
  const auto plain = [&](bool whole) {
    return inChild([&] {
      const QImage image = whole ? plainRead(bytes) : plainRead(bytes, kSlot);
      if (judge && whole) return judge(image, plainRead(bytes));
      return image.isNull() ? std::string("fails") : std::string("opens");
    });
  };
  const Measured cells[] = {ours(true), ours(false), plain(true), plain(false)};
  std::printf("| %-48s | %6.0f KB |", what, bytes.size() / 1024.0);
  for (const Measured& m : cells) std::printf(" %6.2f s %6.0f MB %-16s |", m.seconds, m.addedMb, m.said.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// A photo-like picture as Qt's progressive writer gives it, and without its DC scans (the first
// and its refinement, of all three components), with how far the plain decoder's picture of it
// lies from the whole one's.
void jpegWithoutDcRows() {
  QByteArray whole;
  {
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(bench::generatedPhoto(5, 12, 1600, 1200));
  }
  const picturefixtures::ScanParts parts = picturefixtures::scanParts(whole);
  std::vector<int> noDc;
  for (int i = 0; i < int(parts.scans.size()); ++i)
    if (i != 0 && i != 6) noDc.push_back(i);
  const QByteArray bytes = picturefixtures::withScans(parts, noDc);
  row("1600 x 1200 progressive, whole", whole);
  row("the same without its DC scans", bytes);
  const QImage a = plainRead(whole).convertToFormat(QImage::Format_RGB32);
  gWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  const QImage b = plainRead(bytes).convertToFormat(QImage::Format_RGB32);
  qInstallMessageHandler(previous);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  std::printf("  without DC scans the plain decoder's picture is off by %.1f%% of full scale on average; it said: %s\n",
              100.0 * sum / (3.0 * 255 * a.width() * a.height()), qPrintable(gWarnings.join(" | ")));
}

// What a GIF's frames code against their own pixels: the most of any frame, over the
// frame's pixels and beyond them, and the first frame's, which is the one decoded.
void gifCoding(const QByteArray& bytes) {
  const std::vector<platform::GifCoding> frames = platform::gifFrameCodings(bytes);
  if (frames.empty()) return;
  double most = 0;
  qint64 beyond = std::numeric_limits<qint64>::min();
  for (const platform::GifCoding& f : frames) {
    most = std::max(most, f.framePixels() > 0 ? double(f.coded) / double(f.framePixels()) : double(f.coded));
    beyond = std::max(beyond, f.coded - f.framePixels());
  }
  const platform::GifCoding& first = frames.front();
  std::printf("  %zu frame(s); coded over frame at most %.4f, beyond it at most %lld pixels; the first %dx%d codes %lld\n",
              frames.size(), most, static_cast<long long>(beyond), first.frame.width(), first.frame.height(),
              static_cast<long long>(first.coded));
}

// A 200 MP camera photo (16330 x 12247) as a JPEG tagged with each orientation, a real one
// (grain as a sensor gives it) and a flat one (one colour, a small file); rows of one table.
void turnedPhotos() {
  for (const bool real : {true, false}) {
    QByteArray jpeg;
    {
      QImage photo = real ? bench::generatedPhoto(3, 6, 16330, 12247) : QImage(16330, 12247, QImage::Format_RGB32);
      if (!real) photo.fill(QColor(200, 180, 160));
      QBuffer buffer(&jpeg);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter(&buffer, "JPEG").write(photo);
    }
    for (const int orientation : {1, 6}) {
      const std::string what = std::string("200 MP photo, ") + (real ? "real" : "flat") + ", orientation " +
                               std::to_string(orientation);
      row(what.c_str(), orientationtag::tagged(jpeg, orientation));
    }
  }
}

// How long painting a slot takes on the window's thread: a copy of 1000 x 750 drawn smooth
// onto a canvas (Qt spreads such fills over its global pool and waits for them).
double paintMs() {
  static const QImage copy = bench::generatedPhoto(9, 6, 1000, 750);
  QImage canvas(320, 240, QImage::Format_RGB32);
  QElapsedTimer clock;
  clock.start();
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(canvas.rect(), copy, copy.rect());
  painter.end();
  return clock.nsecsElapsed() / 1e6;
}

// Other Images' sixteen slots of one picture decoded at once, as the program does it (on its
// own pool, at least minWidth wide), and as plain readers on Qt's global pool would (whole, or
// at the slot's size for a photo); with how long a slot takes to paint meanwhile.
void slotsAtOnce(const char* what, const QByteArray& bytes, int minWidth = photostore::kPreviewWidth) {
  const Measured ours = inChild([&] {
    platform::resetDecodeBudgetHighWater();
    photostore::PhotoSet set;
    QList<int> others;
    for (int n = 2; n <= photostore::kSlotCount; ++n) {
      set.setStored(n, bytes);
      others << n;
    }
    QObject context;
    int ready = 0;
    QElapsedTimer clock;
    clock.start();
    set.decodeInBackground(others, &context, [&](int) { ++ready; }, minWidth);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double paint = paintMs();
    while (ready < others.size()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    int shown = 0;
    for (int n : others) shown += set.slot(n).heldPreview().isNull() ? 0 : 1;
    char said[160];
    std::snprintf(said, sizeof said, "%d shown in %.1f s, budget held %lld MB, paint %.0f ms", shown,
                  clock.elapsed() / 1000.0, static_cast<long long>(platform::decodeBudgetHighWater() / 1'000'000), paint);
    return std::string(said);
  });
  const Measured plain = inChild([&] {
    std::atomic<int> shown{0};
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < 16; ++n)
      QThreadPool::globalInstance()->start(
          [&] { shown += (minWidth < 1000 ? plainRead(bytes, kSlot) : plainRead(bytes)).isNull() ? 0 : 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double paint = paintMs();
    QThreadPool::globalInstance()->waitForDone();
    char said[160];
    std::snprintf(said, sizeof said, "%d shown in %.1f s, paint %.0f ms", shown.load(), clock.elapsed() / 1000.0, paint);
    return std::string(said);
  });
  std::printf("| %-48s | %6.0f KB |", what, bytes.size() / 1024.0);
  for (const Measured& m : {ours, plain}) std::printf(" %6.2f s %6.0f MB %-58s |", m.seconds, m.addedMb, m.said.c_str());
  std::printf("  (program | plain readers on the pool; %d threads)\n", QThreadPool::globalInstance()->maxThreadCount());
  std::fflush(stdout);
}

// Pages scanned at 600 dpi as scanner software writes them (1 bit at zlib's level 9), and the
// flattest PNG the rule takes at the largest size: 250 MP of white at one bit.
void scannedPages() {
  using picturefixtures::Page;
  const QSize a4(4960, 7016), a3(7016, 9920);
  auto qtMono = [](const QImage& grey) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(0);  // zlib level 9
    writer.write(grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
    return bytes;
  };
  const QImage letter = picturefixtures::scannedPage(a4, Page::Letter);
  const QImage signature = picturefixtures::scannedPage(a4, Page::Signature);
  row("A4 letter at 600 dpi, 1 bit, level 9", qtMono(letter));
  row("A4 signature page at 600 dpi, 1 bit, level 9", qtMono(signature));
  row("A3 signature page at 600 dpi, 1 bit, level 9", qtMono(picturefixtures::scannedPage(a3, Page::Signature)));
  row("A4 letter, 2-bit palette", picturefixtures::lowBitPng(letter, 2, true));
  row("A4 letter, 4-bit grey", picturefixtures::lowBitPng(letter, 4, false));
  QImage white(15811, 15811, QImage::Format_Grayscale8);
  white.fill(Qt::white);
  const QByteArray flat = picturefixtures::lowBitPng(white, 1, true);
  row("white 1-bit PNG of 15811 x 15811 (250 MP)", flat);
  row("the same cut to its first kilobyte", flat.left(1024));
}

// A slot's preview (photostore::decodePreview, at least kPreviewWidth wide) of a JPEG, and the
// plain reader asked for the size the preview comes at, each in a process of its own, taking
// turns, from the file (a device, as a stored row is read) and from its bytes held in memory (as
// a slot holds a photo file's). The medians of `rounds`, and ours over the plain reader's.
void previewCosts(const char* what, QSize side, int seed, bool progressive, int rounds = 5) {
  const QString path = bench::benchDir().filePath(QStringLiteral("preview.jpg"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    QImageWriter writer(&file, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(bench::generatedPhoto(seed, 6, side.width(), side.height()))) return;
  }
  QByteArray bytes;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    bytes = file.readAll();
  }
  const auto size = [](const QImage& image) {
    return std::to_string(image.width()) + "x" + std::to_string(image.height());
  };
  const auto ours = [&](bool fromFile) {
    return inChild([&] {
      QSize full;
      if (!fromFile) return size(photostore::decodePreview(bytes, photostore::kPreviewWidth, &full));
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return std::string("unread");
      return size(photostore::decodePreview(file, photostore::kPreviewWidth, &full));
    });
  };
  const QSize at((side.width() + 7) / 8, (side.height() + 7) / 8);  // what the preview comes at
  const auto plain = [&](bool fromFile) {
    return inChild([&] {
      QFile file(path);
      QBuffer buffer;
      buffer.setData(bytes);
      QIODevice& device = fromFile ? static_cast<QIODevice&>(file) : buffer;
      if (!device.open(QIODevice::ReadOnly)) return std::string("unread");
      QImageReader reader(&device);
      reader.setScaledSize(at);
      return size(reader.read());
    });
  };
  for (const bool fromFile : {true, false}) {
    std::vector<double> ourSeconds, ourMb, plainSeconds, plainMb;
    std::string said;
    for (int r = 0; r < rounds; ++r) {
      // In turns, each first every other round.
      Measured a, b;
      if (r % 2 == 0) {
        a = ours(fromFile);
        b = plain(fromFile);
      } else {
        b = plain(fromFile);
        a = ours(fromFile);
      }
      ourSeconds.push_back(a.seconds);
      ourMb.push_back(a.addedMb);
      plainSeconds.push_back(b.seconds);
      plainMb.push_back(b.addedMb);
      said = a.said + " | " + b.said;
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double os = median(ourSeconds), om = median(ourMb), ps = median(plainSeconds), pm = median(plainMb);
    std::printf("| %-40s | %-10s | %7.0f KB | ours %6.2f s %6.0f MB | plain %6.2f s %6.0f MB | time %4.2fx memory %4.2fx | %s\n",
                what, fromFile ? "from file" : "from bytes", bytes.size() / 1024.0, os, om, ps, pm, os / qMax(0.01, ps),
                om / qMax(0.1, pm), said.c_str());
    std::fflush(stdout);
  }
}

int checkFiles(int argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  int refused = 0;
  for (int i = 1; i < argc; ++i) {
    QFile file(QString::fromLocal8Bit(argv[i]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::printf("%s: cannot be read\n", argv[i]);
      continue;
    }
    const QByteArray bytes = file.readAll();
    const platform::LoadedPicture p = platform::readPicture(bytes);
    gWarnings.clear();
    const QImage image = plainRead(bytes);
    refused += p.status == PictureStatus::Ok ? 0 : 1;
    std::printf("%s: %s %dx%d; plain reader %s %dx%d%s%s\n", argv[i], statusName(p.status), p.size.width(),
                p.size.height(), image.isNull() ? "fails" : "opens", image.width(), image.height(),
                gWarnings.isEmpty() ? "" : ", warns: ", qPrintable(gWarnings.join(" | ")));
    if (p.status != PictureStatus::Ok) std::printf("  %s\n", qPrintable(platform::refusalReason(p)));
    gifCoding(bytes);
  }
  qInstallMessageHandler(previous);
  std::printf("%d of %d not opened\n", refused, argc - 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  platform::raisePictureSizeLimit();
  const bool turnsOnly = argc == 2 && std::string(argv[1]) == "--turns";
  const bool scansOnly = argc == 2 && std::string(argv[1]) == "--scans";
  if (argc == 2 && std::string(argv[1]) == "--previews") {
    // Warm the decoders' plug-ins and the reader before the parent forks.
    QSize warm;
    (void)photostore::decodePreview(photostore::encodeJpeg(bench::generatedPhoto(1, 6, 400, 300)), 100, &warm);
    previewCosts("200 MP photo, baseline (Qt's writer)", {16330, 12247}, 3, false);
    previewCosts("48 MP photo, progressive (Qt's writer)", {8000, 6000}, 4, true);
    return 0;
  }
  if (argc > 1 && !turnsOnly && !scansOnly) return checkFiles(argc, argv);

  std::printf("| %-48s | %9s | %-36s | %-36s | %-36s | %-36s |\n", "picture", "file", "chosen", "shown",
              "plain reader", "plain reader at the slot");
  // First: the parent must not have started the thread pool's threads when it forks.
  const Measured idle = inChild([] {
    char said[40];
    std::snprintf(said, sizeof said, "%.0f ms", paintMs());
    return std::string(said);
  });
  std::printf("a slot's paint with nothing decoding: %s\n", idle.said.c_str());
  slotsAtOnce("16 slots at once, 35-byte GIF, 5000 x 5000 screen", picturefixtures::gifScreenBomb(5000, 5000));
  slotsAtOnce("16 slots at once, flat GIF of 8000 x 8000", picturefixtures::flatGif(8000, 8000, 8000, 8000, -1));
  {
    QByteArray large;
    {
      QBuffer buffer(&large);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter(&buffer, "JPEG").write(bench::generatedPhoto(3, 6, 16330, 12247));
    }
    slotsAtOnce("16 slots at once, 200 MP photo, previews", large, 200);
  }
  scannedPages();
  if (scansOnly) return 0;
  turnedPhotos();
  if (turnsOnly) return 0;
  row("12 MP photo, baseline", picturefixtures::realPhoto());
  const int side = 15811;
  row("GIF 15811 x 15811, one flat frame", picturefixtures::flatGif(side, side, side, side, -1));
  row("the same, the frame restored after (disposal 3)", picturefixtures::flatGif(side, side, side, side, 3));
  const int half = 11180;  // 125 MP: the screen and the frame kept aside together at the bound
  row("GIF 11180 x 11180, disposal 3", picturefixtures::flatGif(half, half, half, half, 3));
  jpegWithoutDcRows();
  // CMYK of 125 MP, 24 AC scans and no DC, filled up to the bytes its size must have.
  QByteArray cmyk = picturefixtures::manyScanJpeg({.width = 11176, .height = 11176, .acScans = 24, .components = 4, .dcScan = false});
  cmyk += QByteArray(qsizetype(platform::leastJpegFileBytes(cmyk)) - cmyk.size(), '\0');
  row("CMYK 11176 x 11176 progressive, no DC scans", cmyk);
  // GIF frames whose codes stand for far more pixels than they have, and real animations.
  row("GIF 1 x 1 coding 2.25 G pixels", picturefixtures::flatGif(1, 1, 1, 1, -1, 0, 0, 2'250'000'000));
  row("GIF 64 x 64 coding 1.03 G pixels", picturefixtures::flatGif(64, 64, 64, 64, -1, 0, 0, 1'025'000'000));
  row("GIF frame 15812 x 15812 coded outside 16 x 16", picturefixtures::flatGif(16, 16, 15812, 15812, -1));
  row("animated GIF, ImageMagick, 4 frames", sample("anim-imagemagick.gif"));
  row("animated GIF, GraphicsMagick, 2 frames of noise", sample("anim-gm.gif"));
  row("animated GIF, ffmpeg, 5 frames", sample("anim-ffmpeg.gif"));
  // 16-bit PNGs with a transparent colour: whether two decodings give their pixels (the
  // time is of both and the check), and what one costs at a photo's size.
  for (const auto& [what, png] : {std::pair{"16-bit colour keyed 32 x 32 (ftbbn2c16)", keyedpngs::colourKeyed(32, 32)},
                                  std::pair{"the same interlaced (iftbbn2c16)", keyedpngs::colourKeyed(32, 32, true)},
                                  std::pair{"16-bit grey keyed 32 x 32", keyedpngs::greyKeyed(32, 32)}})
    row(what, png.bytes(), keyedJudge(png));
  row("16-bit colour keyed 2000 x 1500", keyedpngs::colourKeyed(2000, 1500).bytes());
  return 0;
}
