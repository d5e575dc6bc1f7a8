#pragma once
// The pictures compiled into the program. Each accessor loads its picture on the first
// call and keeps it; a load that yields nothing is not kept, so the next call tries again.
#include <QImage>
#include <QString>
#include <functional>

namespace Module1 {

QImage stowbook_logo();              // splash and PIN windows (207 x 62)
QImage Calendar_icon24();            // calendar button icon (24 x 24)
QImage stowbook_logo_white_small();  // main window's dark header band (143 x 42)
QImage stowbook_logo_small();        // header bands of the editors and tools (132 x 41)
QImage report_logo();                // HTML reports
QImage img4x6_blue();                // binder card background, 6 x 4 inches

// The resource path of a picture file name, e.g. ":/images/report_logo.png".
QString resourcePath(const QString& fileName);

// Test hooks: replace how a picture is loaded (nullptr restores the real loader), and
// forget every cached picture.
void setResourceLoaderForTests(std::function<QImage(const QString& fileName)> loader);
void clearResourceCache();

}  // namespace Module1
