#pragma once
// The white band across the top of the editor and data-tool windows: a borderless white
// rectangle, the small logo at its left and the window's name as a large label. Each
// window gives its own sizes; the band is built here once so they all look alike.
#include <QPixmap>
#include <QRect>
#include <QString>

class QWidget;

namespace platform {

class Canvas;
class Label;
class RectangleControl;

struct HeaderBandDesign {
  QString title;                 // the window's name shown in the band
  QRect bandRect;                // the rectangle, in window content coordinates
  QRect titleRect;               // the name label, in window content coordinates
  QRect logoRect;                // the logo canvas, in window content coordinates
  QPixmap logo;                  // the canvas backdrop
  int titleSize = 20;
  int titleAlign = 1;            // 0 left, 1 centre, 2 right
  QString rectangleName = QStringLiteral("Rectangle1");
  QString titleName = QStringLiteral("windowTitle");
  QString logoName = QStringLiteral("logoCanvas");
};

struct HeaderBand {
  RectangleControl* rectangle = nullptr;
  Label* title = nullptr;
  Canvas* logo = nullptr;
};

// Creates the three controls as children of content, in this order (the rectangle below
// the other two), named as the design says.
HeaderBand createHeaderBand(QWidget* content, const HeaderBandDesign& design);

}  // namespace platform
