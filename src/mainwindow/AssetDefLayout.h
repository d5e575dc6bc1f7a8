#pragma once
// The main window's proportional layout: a pure function from the content size to the
// place and size of every control, in window coordinates.
#include <QHash>
#include <QRect>
#include <QString>

namespace mainwindow {

struct Layout {
  QHash<QString, QRect> rects;    // every control by name, window coordinates
  QString assetListColumnWidths;  // the asset list's column widths text

  QRect rect(const QString& name) const { return rects.value(name); }
};

// Places every control for a content area of width x height. Controls no rule moves keep
// their design places; controls on the tab pages move with the tab panel. The result
// depends on the size alone, so applying it twice at one size changes nothing.
Layout relayout(int width, int height);

// The whole number a real becomes when stored in a place or size: the fraction is dropped,
// so a half goes down (every value here is positive).
int toPixels(double x);

}  // namespace mainwindow
