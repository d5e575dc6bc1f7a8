#include "platform/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QWidget>

#include <algorithm>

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

// A drop-down box of the program. Screen readers on Linux hear a combo box's name as the row it
// shows (the AT-SPI bridge carries no value text for it, and announces a new row as a new name),
// so the row is its name. The label is heard through the labelled-by relation, which reaches
// every label that names the box (a "(second)" box's too), and through the description, which
// is the box's full accessible name ("Categories (second)", "View"). A box showing no row is
// named by its label.
class PopupMenuAccessible : public QAccessibleWidget {
 public:
  explicit PopupMenuAccessible(PopupMenu* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        const QString row = shown();
        return row.isEmpty() ? labelName() : row;
      }
      case QAccessible::Description: {
        const QString own = box()->accessibleDescription();
        if (!own.isEmpty()) return own;
        const QString label = labelName();
        return label.isEmpty() ? QAccessibleWidget::text(t) : label;
      }
      case QAccessible::Value:
        return shown();
      case QAccessible::Accelerator:
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if (!(match & QAccessible::Label)) return found;
    // The buddy label is found by Qt already; a label naming the box with a suffix is not.
    for (Label* label : box()->window()->findChildren<Label*>()) {
      if (!label->namesControl(box())) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
      if (!iface) continue;
      const bool listed = std::any_of(found.begin(), found.end(), [iface](const auto& r) { return r.first == iface; });
      if (!listed) found.append({iface, QAccessible::Label});
    }
    return found;
  }

  // The list of rows.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == box()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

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
  PopupMenu* box() const { return static_cast<PopupMenu*>(widget()); }
  QString shown() const { return box()->text(); }
  // The box's accessible name, else the caption of the label it is the buddy of.
  QString labelName() const { return QAccessibleWidget::text(QAccessible::Name); }
};

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String("platform::BevelButton"))
    return new BevelButtonAccessible(static_cast<BevelButton*>(object));
  // Only the program's own boxes: the boxes of Qt's dialogs keep Qt's interface.
  if (className == QLatin1String("platform::PopupMenu"))
    if (auto* box = qobject_cast<PopupMenu*>(object)) return new PopupMenuAccessible(box);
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
