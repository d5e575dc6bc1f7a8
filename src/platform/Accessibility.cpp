#include "platform/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QWidget>

#include "platform/Controls.h"

namespace platform {

namespace {

// A BevelButton as a push button: named by its caption, pressed by its press action.
class BevelButtonAccessible : public QAccessibleWidget {
 public:
  explicit BevelButtonAccessible(BevelButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString own = widget()->accessibleName();
      return own.isEmpty() ? button()->caption() : own;
    }
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == pressAction())
      button()->press();  // acts only while enabled, as a click does
    else
      QAccessibleWidget::doAction(action);
  }

  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction() && button()->focusPolicy() != Qt::NoFocus)
      return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(action);
  }

 private:
  BevelButton* button() const { return static_cast<BevelButton*>(widget()); }
};

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("platform::BevelButton") && object && object->isWidgetType())
    return new BevelButtonAccessible(static_cast<BevelButton*>(object));
  return nullptr;
}

bool takesLabelName(const QWidget* w) {
  return qobject_cast<const TextField*>(w) || qobject_cast<const TextArea*>(w) ||
         qobject_cast<const PopupMenu*>(w) || qobject_cast<const ListBox*>(w);
}

// The label that names control by its place, or nullptr.
Label* labelLeftOf(const QWidget* control) {
  const QWidget* parent = control->parentWidget();
  if (!parent) return nullptr;
  const QRect c = control->geometry();
  Label* best = nullptr;
  int bestRight = 0;
  for (QObject* o : parent->children()) {
    auto* label = qobject_cast<Label*>(o);
    if (!label || label->isHidden() || captionAsName(label->text()).isEmpty()) continue;
    const QRect l = label->geometry();
    const int right = l.x() + l.width();
    const int gap = c.x() - right;
    if (gap < -2 || gap > kLabelGap) continue;
    const bool sameLine = (l.center().y() >= c.top() && l.center().y() <= c.bottom()) ||
                          (c.center().y() >= l.top() && c.center().y() <= l.bottom());
    if (!sameLine) continue;
    if (!best || right > bestRight) {
      best = label;
      bestRight = right;
    }
  }
  return best;
}

}  // namespace

void installAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(controlsFactory);
    return true;
  }();
  (void)installed;
}

QString captionAsName(const QString& caption) {
  QString name = caption.trimmed();
  while (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name.trimmed();
}

void nameControlsByLabels(QWidget* root) {
  if (!root) return;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!takesLabelName(w) || !w->accessibleName().isEmpty()) continue;
    if (Label* label = labelLeftOf(w)) label->nameControl(w);
  }
}

}  // namespace platform
