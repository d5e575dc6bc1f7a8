#pragma once
// The asset form's text controls: they pass content changes on to the window only while
// they are enabled, so a change to a disabled field (by the user or the program) never
// counts as an edit. Only the control's own enabled flag counts (setEnabled on the control
// itself), not the state of a panel it lies on.
#include "platform/Controls.h"

namespace Module1 {

class customTextField : public platform::TextField {
  Q_OBJECT
 public:
  explicit customTextField(QWidget* parent = nullptr);
  // Replaces the whole text; raises TextChange exactly as typing would (when enabled).
  void setByCode(const QString& text);

 signals:
  // Raised synchronously for every content change while the control is enabled.
  void TextChange(QWidget* control);

 protected:
  void handleTextChange() override;
};

class customTextArea : public platform::TextArea {
  Q_OBJECT
 public:
  explicit customTextArea(QWidget* parent = nullptr);
  void setByCode(const QString& text);

 signals:
  void TextChange(QWidget* control);

 protected:
  void handleTextChange() override;
};

}  // namespace Module1
