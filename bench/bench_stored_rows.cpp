// Showing a stored PNG photo row at a slot's size, beside the plain reader (Qt's decoder asked
// for that size, on the same bytes in memory): processor time, wall time and the memory each
// adds at its peak, for generated 8-bit colour photos of 12, 48 and 200 megapixels (and a
// 12 MP one with transparency). Prints one table; the ratios matter, not the absolute figures.
//
//   bench_stored_rows            every size
//   bench_stored_rows 12 48      only those (megapixels: 12, 12a, 48, 200)
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "photostore/PhotoRows.h"
#include "photostore/PhotoSet.h"
#include "photostore/PictureCodec.h"
#include "platform/Database.h"

#include "BenchSupport.h"

namespace {

struct Size {
  const char* name;
  int width, height;
  bool alpha;
};
const Size kSizes[] = {
    {"12", 4000, 3000, false},
    {"12a", 4000, 3000, true},
    {"48", 8000, 6000, false},
    {"200", 16330, 12248, false},
};

// A photo-like picture (smooth colour with grain), as the program stores it in a row: PNG at
// the photo rows' level. The picture is let go before anything is measured.
QByteArray storedPhoto(const Size& s) {
  QImage image = bench::generatedPhoto(7, 6, s.width, s.height);
  if (s.alpha) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] = (line[x] & 0xFFFFFF) | (uint(255 - 200 * x / s.width) << 24);
    }
  }
  return photostore::encodePng(image);
}

struct Cost {
  double cpuMs = 0, wallMs = 0, addedMb = 0;
  QSize size;
};

Cost measure(const std::function<QImage()>& show) {
  // What the allocator holds free would take the decoding's allocations unseen by the peak.
  malloc_trim(0);
  bench::PeakMemory memory;
  memory.start();
  const long long cpu = processmemory::cpuMs();
  QElapsedTimer wall;
  wall.start();
  const QImage shown = show();
  Cost c;
  c.wallMs = double(wall.elapsed());
  c.cpuMs = double(processmemory::cpuMs() - cpu);
  c.addedMb = memory.addedMb();
  c.size = shown.size();
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList wanted = app.arguments().mid(1);
  const QString folder = bench::benchDir().path();
  platform::Database db(QDir(folder).filePath(QStringLiteral("rows.sqlite")));
  if (!db.create() ||
      !db.execute(QStringLiteral("CREATE TABLE tblAssetImages (iAssetID INTEGER, cFilename TEXT, iSize INTEGER, "
                                 "iPos INTEGER, cImage BLOB)"))) {
    std::fprintf(stderr, "no database\n");
    return 1;
  }
  std::printf("Showing a stored PNG row at the slot's size (a copy at least %d wide), beside the plain reader\n",
              photostore::kPreviewWidth);
  std::printf("%-12s %-11s %9s | %9s %9s %8s | %9s %9s %8s | %6s %6s\n", "photo", "shown at", "row MB", "ours cpu",
              "wall ms", "peak MB", "plain cpu", "wall ms", "peak MB", "time x", "mem x");
  // Both readers' first use (the decoders' plug-ins, the database) is paid before the table.
  {
    const QByteArray small = photostore::encodePng(bench::generatedPhoto(1, 6, 400, 300));
    if (!db.execute(QStringLiteral("INSERT INTO tblAssetImages VALUES (1000, '', 0, 1, ?1)"), {small})) return 1;
    photostore::PhotoSet set;
    if (!photostore::loadPhotoRows(set, db, 1000)) return 1;
    set.decodePreviews({1});
    QBuffer buffer;
    buffer.setData(small);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(100, 75));
    (void)reader.read();
  }
  qint64 asset = 0;
  for (const Size& s : kSizes) {
    if (!wanted.isEmpty() && !wanted.contains(QLatin1String(s.name))) continue;
    const QByteArray png = storedPhoto(s);
    ++asset;
    if (!db.execute(QStringLiteral("INSERT INTO tblAssetImages VALUES (?1, '', 0, 1, ?2)"), {asset, png})) return 1;

    // Ours: the row loaded as the form loads it, then its drawing copy decoded from the row.
    photostore::PhotoSet set;
    if (!photostore::loadPhotoRows(set, db, asset)) return 1;
    const Cost ours = measure([&] {
      set.decodePreviews({1});
      return set.slot(1).preview();
    });
    // The plain reader at the size ours gave, on the same bytes in memory.
    const Cost plain = measure([&] {
      QBuffer buffer;
      buffer.setData(png);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      reader.setScaledSize(ours.size);
      return reader.read();
    });
    const QString photo = QStringLiteral("%1 MP %2").arg(QString::fromLatin1(s.name).remove(QLatin1Char('a')),
                                                         s.alpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"));
    const QString at = QStringLiteral("%1x%2").arg(ours.size.width()).arg(ours.size.height());
    std::printf("%-12s %-11s %9.1f | %9.0f %9.0f %8.1f | %9.0f %9.0f %8.1f | %6.2f %6.2f\n", qPrintable(photo),
                qPrintable(at), png.size() / 1e6, ours.cpuMs, ours.wallMs, ours.addedMb, plain.cpuMs, plain.wallMs,
                plain.addedMb, ours.cpuMs / qMax(1.0, plain.cpuMs), ours.addedMb / qMax(0.1, plain.addedMb));
    std::fflush(stdout);
    if (!db.execute(QStringLiteral("DELETE FROM tblAssetImages"))) return 1;
  }
  return 0;
}
