#pragma once
// The pieces the editor, data-tool and report windows build their forms from: the cream
// bevel button, plain text labels, the two window designs they share and the placement
// centred on the screen. What differs between windows (a caption size, an alignment, how
// a label is spoken) is a parameter; everything else is set here once.
#include <QColor>
#include <QRect>
#include <QString>

#include "platform/Controls.h"
#include "platform/Window.h"

class QWidget;

namespace platform {

// The back colour of the windows' bevel buttons.
inline const QColor kButtonCream(0xF2, 0xEB, 0xD0);

// A cream bevel button with a black caption that never takes the focus; screen readers
// speak its caption.
BevelButton* makeCreamButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption,
                             int captionSize = 14);

// Runs handler at every press of button, guarded (an exception becomes a message); the
// connection ends with context.
template <class F>
void onPress(BevelButton* button, QObject* context, F handler) {
  QObject::connect(button, &BevelButton::mouseDown, context, [handler = std::move(handler)] { guarded(handler); });
}

// What a label's accessible name is set to.
enum class LabelSpoken {
  Text,         // the text as given
  TrimmedText,  // the text without surrounding blanks
  Unset,        // none: screen readers read the label's current text
};

struct LabelLook {
  int textSize = 0;        // 0 = the default size
  int align = 0;           // 0 left, 1 centred, 2 right
  bool multiline = false;  // wraps, and sits at the top of its rectangle
  bool opaque = false;     // fills its rectangle instead of letting the parent show through
  LabelSpoken spoken = LabelSpoken::Text;
};

// A label in black showing text.
Label* makeTextLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                     const LabelLook& look = {});

// A data tool: a resizable document window that can be minimised but not maximised, shown
// at once and deleted when closed.
WindowDesign toolWindowDesign(const QString& title, int width, int height);
// A fixed-size dialog with a close box only, shown at once and deleted when closed.
WindowDesign fixedDialogDesign(const QString& title, int width, int height,
                               FrameKind frame = FrameKind::ModelessDialog);

// Places the window centred on the main screen (when there is one).
void centreOnScreen(QWidget* window);

}  // namespace platform
