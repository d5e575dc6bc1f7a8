#include "datatools/BackupRestoreControls.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
#include <QScreen>

#include "app/Resources.h"
#include "platform/Controls.h"
#include "platform/HeaderBand.h"
#include "platform/Window.h"

namespace datatools {

platform::BevelButton* makeToolButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption,
                                      int captionSize) {
  auto* b = platform::create<platform::BevelButton>(parent, name, rect);
  b->setCaption(caption);
  b->setCaptionSize(captionSize);
  b->setCaptionColor(Qt::black);
  b->setBackColor(QColor(0xF2, 0xEB, 0xD0));
  b->setAcceptFocus(false);
  b->setAccessibleName(caption);
  return b;
}

platform::Label* makeToolLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                               bool multiline, int textSize) {
  auto* l = platform::create<platform::Label>(parent, name, rect);
  l->setMultiline(multiline);
  l->setTextSize(textSize);
  l->setTextColor(Qt::black);
  l->setTransparent(true);
  l->setText(text);
  l->setAccessibleName(text);
  return l;
}

void keepDesignSize(platform::Window* window) {
  if (QLayout* l = window->layout()) l->invalidate();
  window->setContentSize(window->design().width, window->design().height);
}

void centreOnScreen(platform::Window* window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

platform::HeaderBand createToolHeader(QWidget* content, const QString& title) {
  platform::HeaderBandDesign band;
  band.title = title;
  band.bandRect = QRect(0, 0, 599, 48);
  band.titleRect = QRect(255, 8, 235, 29);
  band.logoRect = QRect(2, 2, 132, 41);
  band.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  band.titleSize = 20;
  band.titleAlign = 1;
  band.titleName = QStringLiteral("windowTitle1");
  band.logoName = QStringLiteral("logoCanvas1");
  return platform::createHeaderBand(content, band);
}

}  // namespace datatools
