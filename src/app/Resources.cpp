/*
 * Each picture accessor hands a fixed file name to cached(), which answers from one map shared by
 * them all or, on a miss, loads through the hook when one is set, else from the compiled-in
 * resources.
 */
#include "app/Resources.h"

#include <QFile>
#include <QImageReader>
#include <map>

// Resources of a static library are registered by name; outside any namespace.
static void initImageResources() {
  // The static's initialiser runs once, so later loads skip the registration.
  static const bool done = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)done;
}

namespace Module1 {

namespace {

std::function<QImage(const QString&)>& loaderHook() {
  static std::function<QImage(const QString&)> hook;
  return hook;
}

std::map<QString, QImage>& cache() {
  static std::map<QString, QImage> c;
  return c;
}

QImage loadFromResources(const QString& fileName) {
  initImageResources();
  QImageReader reader(resourcePath(fileName));
  // A missing or undecodable picture gives a null image here, not an error.
  return reader.read();
}

QImage cached(const QString& fileName) {
  auto& c = cache();
  auto it = c.find(fileName);
  // QImage shares its pixels until written to, so a caller painting on its copy leaves the cached
  // one unchanged.
  if (it != c.end()) return it->second;
  QImage image = loaderHook() ? loaderHook()(fileName) : loadFromResources(fileName);
  if (!image.isNull()) c.emplace(fileName, image);
  return image;
}

}  // namespace

QString resourcePath(const QString& fileName) { return QStringLiteral(":/images/") + fileName; }

QImage stowbook_logo() { return cached(QStringLiteral("stowbook_logo.jpg")); }
QImage Calendar_icon24() { return cached(QStringLiteral("Calendar-icon24.png")); }
QImage stowbook_logo_white_small() { return cached(QStringLiteral("stowbook_logo_white_small.png")); }
QImage stowbook_logo_small() { return cached(QStringLiteral("stowbook_logo_small.png")); }
QImage report_logo() { return cached(QStringLiteral("report_logo.png")); }
QImage img4x6_blue() { return cached(QStringLiteral("4x6_blue.png")); }

// Pictures already cached keep being returned after a swap; clearResourceCache() makes the new
// loader take effect for them.
void setResourceLoaderForTests(std::function<QImage(const QString&)> loader) {
  loaderHook() = std::move(loader);
}

void clearResourceCache() { cache().clear(); }

}  // namespace Module1
