#include "app/CustomText.h"

namespace Module1 {

customTextField::customTextField(QWidget* parent) : platform::TextField(parent) {}

void customTextField::setByCode(const QString& text) { setText(text); }

void customTextField::handleTextChange() {
  // The base notification stops here; the window hears only changes of an enabled field.
  if (testAttribute(Qt::WA_ForceDisabled)) return;  // its own Enabled flag
  emit TextChange(this);
}

customTextArea::customTextArea(QWidget* parent) : platform::TextArea(parent) {}

void customTextArea::setByCode(const QString& text) { setText(text); }

void customTextArea::handleTextChange() {
  if (testAttribute(Qt::WA_ForceDisabled)) return;  // its own Enabled flag
  emit TextChange(this);
}

}  // namespace Module1
