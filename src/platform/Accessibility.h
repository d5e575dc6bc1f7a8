#pragma once
// What screen readers learn about the platform's controls.
//
// - A BevelButton, a plain QWidget that draws itself, is a button to them: its caption is its
//   name (an accessible name set on it wins, for an icon-only button) and its press action
//   does what a click does. The interface comes from a factory that the first BevelButton
//   installs.
// - A drop-down box of the program (a PopupMenu) is named, as readers on Linux expect of a combo
//   box, by the row it shows (by its label while it shows none); its label is heard through
//   the labelled-by relation and its description, which is its accessible name. The row is
//   also its value. The boxes of Qt's own dialogs keep Qt's interface.
// - A field, popup or list takes the caption of the label beside it as its accessible name
//   (Label::nameControl); a label's new caption renames the controls it names.
// - Windows name their unnamed fields, popups and lists after the label just left of them on
//   the same line (nameControlsByLabels); controls named otherwise keep their names.
#include <QString>

class QWidget;

namespace platform {

// Installs the accessibility factory of the platform's own controls; once is enough, later
// calls do nothing.
void installAccessibility();

// A label's caption as a control's name: the text without a trailing colon and blanks.
QString captionAsName(const QString& caption);

// For every field, popup and list box under root (all descendants) that has no accessible
// name yet: names it after the closest label that lies left of it, on its line, in the same
// container and no further than kLabelGap pixels away.
inline constexpr int kLabelGap = 48;
void nameControlsByLabels(QWidget* root);

}  // namespace platform
