#include "reflists/EditorControls.h"

#include <QPixmap>

#include "app/Resources.h"

namespace reflists {

platform::TextField* makeField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken) {
  auto* f = platform::create<platform::TextField>(parent, name, rect);
  f->setLimitText(0);
  f->setAccessibleName(spoken);
  return f;
}

platform::TextField* makeIdField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken) {
  platform::TextField* f = makeField(parent, name, rect, spoken);
  f->setVisible(false);
  f->setFocusPolicy(Qt::NoFocus);
  return f;
}

platform::ListBox* makeList(QWidget* parent, const QString& name, const QRect& rect, int columns,
                            const QString& spoken) {
  auto* l = platform::create<platform::ListBox>(parent, name, rect);
  l->setColumnCount(columns);
  l->setRowHeight(18);
  l->setHasHeading(false);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  l->setAccessibleName(spoken);
  l->setVerticalGridLines(true);
  return l;
}

platform::HeaderBand makeEditorBand(QWidget* content, const QString& title, const QRect& band, const QRect& titleRect,
                                    const QRect& logoRect) {
  platform::HeaderBandDesign d;
  d.title = title;
  d.bandRect = band;
  d.titleRect = titleRect;
  d.logoRect = logoRect;
  d.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  d.titleSize = 20;
  d.titleAlign = 1;
  return platform::createHeaderBand(content, d);
}

}  // namespace reflists
