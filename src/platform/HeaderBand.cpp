/*
 * Creates the band's three sibling controls from a design and returns plain pointers to them; the
 * content widget, as their parent, owns them.
 */
#include "platform/HeaderBand.h"

#include "platform/Controls.h"

namespace platform {

HeaderBand createHeaderBand(QWidget* content, const HeaderBandDesign& d) {
  HeaderBand band;
  band.rectangle = create<RectangleControl>(content, d.rectangleName, d.bandRect);
  band.rectangle->setFillColor(Qt::white);
  band.rectangle->setBorderWidth(0);

  band.logo = create<Canvas>(content, d.logoName, d.logoRect);
  band.logo->setBackdrop(d.logo);
  band.logo->setFocusPolicy(Qt::NoFocus);
  band.logo->setAccessibleName(QStringLiteral("Logo"));

  band.title = create<Label>(content, d.titleName, d.titleRect);
  band.title->setText(d.title);
  band.title->setTextSize(d.titleSize);
  band.title->setTextAlign(d.titleAlign);
  band.title->setTextColor(Qt::black);
  band.title->setTransparent(true);
  band.title->setAccessibleName(d.title);

  // Each call lifts its control above all its siblings, so the title, raised last, is uppermost
  // where it overlaps the logo.
  band.logo->raise();
  band.title->raise();
  return band;
}

}  // namespace platform
