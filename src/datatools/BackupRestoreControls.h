#pragma once
// Controls shared by the backup and restore windows: their buttons, labels and placement.
#include <QRect>
#include <QString>

#include "platform/HeaderBand.h"

class QWidget;
namespace platform {
class BevelButton;
class Label;
class Window;
}  // namespace platform

namespace datatools {

// A bevel button in the tools' colour, black caption, no keyboard focus.
platform::BevelButton* makeToolButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption,
                                      int captionSize = 14);
// A label in black; multi-line labels wrap, single-line ones are transparent.
platform::Label* makeToolLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                               bool multiline, int textSize = 0);
// Keeps the design's content size when the window is first shown (a hidden window's
// layout still holds the default size the base class laid out).
void keepDesignSize(platform::Window* window);
// Places the window centred on the main screen.
void centreOnScreen(platform::Window* window);
// The header band of a data tool: the logo and the tool's name.
platform::HeaderBand createToolHeader(QWidget* content, const QString& title);

}  // namespace datatools
