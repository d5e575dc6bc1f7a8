#include "platform/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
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

// A drop-down box named as every other control: by its accessible name, else the label
// it is the buddy of; what it shows is its value. Qt's own interface on Linux gives the row
// shown as the name, so a reader announces "Electronics" and never "Category".
class ComboBoxAccessible : public QAccessibleWidget {
 public:
  explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return QAccessibleWidget::text(t);
      case QAccessible::Value:
        return shown();
      case QAccessible::Accelerator:
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // The list of rows, and the field of an editable box.
  int childCount() const override { return box()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == box()->view()) return 0;
    if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QLineEdit* field = box()->isEditable() ? box()->lineEdit() : nullptr;
    if (field && box()->isVisible() && field->rect().contains(field->mapFromGlobal(QPoint(x, y))))
      return QAccessible::queryAccessibleInterface(field);
    return nullptr;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  QString localizedActionDescription(const QString& action) const override {
    if (action == showMenuAction() || action == pressAction()) return QStringLiteral("Open the list of choices");
    return {};
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (box()->view()->isVisible())
      box()->hidePopup();
    else
      box()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
  QString shown() const { return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText(); }
};

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String("platform::BevelButton"))
    return new BevelButtonAccessible(static_cast<BevelButton*>(object));
  if (className == QLatin1String("QComboBox")) return new ComboBoxAccessible(static_cast<QComboBox*>(object));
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
