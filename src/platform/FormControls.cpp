/*
 * Builds buttons, labels and window designs with one shared look, so that a caller passes in only
 * what differs. The two control builders create the control under its parent first and then set
 * its properties; the two design functions only fill in a value and create no window. Nothing is
 * kept between calls.
 */
#include "platform/FormControls.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/Controls.h"

namespace platform {

BevelButton* makeCreamButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption,
                             int captionSize) {
  auto* b = create<BevelButton>(parent, name, rect);
  b->setCaption(caption);
  b->setCaptionSize(captionSize);
  b->setCaptionColor(Qt::black);
  b->setBackColor(kButtonCream);
  b->setAcceptFocus(false);
  b->setAccessibleName(caption);
  return b;
}

Label* makeTextLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                     const LabelLook& look) {
  auto* l = create<Label>(parent, name, rect);
  l->setMultiline(look.multiline);
  l->setTextSize(look.textSize);
  l->setTextAlign(look.align);
  l->setTextColor(Qt::black);
  l->setTransparent(!look.opaque);
  l->setText(text);
  // Text and TrimmedText set the name once, from the text passed here; a label whose text will
  // change takes Unset, so that no earlier text stays as its name.
  switch (look.spoken) {
    case LabelSpoken::Text:
      l->setAccessibleName(text);
      break;
    case LabelSpoken::TrimmedText:
      l->setAccessibleName(text.trimmed());
      break;
    case LabelSpoken::Unset:
      break;
  }
  return l;
}

WindowDesign toolWindowDesign(const QString& title, int width, int height) {
  WindowDesign design;
  design.title = title;
  design.width = width;
  design.height = height;
  design.frame = FrameKind::Document;
  design.resizable = true;
  design.closeBox = true;
  design.minimizeButton = true;
  design.maximizeButton = false;
  design.visible = true;
  design.destroyOnClose = true;
  return design;
}

WindowDesign fixedDialogDesign(const QString& title, int width, int height, FrameKind frame) {
  WindowDesign design;
  design.title = title;
  design.width = width;
  design.height = height;
  design.frame = frame;
  design.resizable = false;
  design.closeBox = true;
  design.minimizeButton = false;
  design.maximizeButton = false;
  design.visible = true;
  design.destroyOnClose = true;
  return design;
}

void centreOnScreen(QWidget* window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The size is read now, so the window must have its final size before this call. The available
    // area leaves out task bars and need not begin at 0,0: with one of 1920 by 1040 at 0,0, a 400
    // by 300 window goes to 760,370.
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

}  // namespace platform
