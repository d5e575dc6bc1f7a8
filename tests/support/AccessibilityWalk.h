#pragma once
// A walk of a window's accessibility tree that lists every control a user can operate and a
// screen reader could not name, as "Class objectName role N".
#include <QAbstractItemView>
#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "platform/Controls.h"

namespace a11ywalk {

inline QAccessibleInterface* a11y(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

inline bool isOperable(QAccessibleInterface* iface) {
  switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
      return true;
    default:
      break;
  }
  auto* w = qobject_cast<QWidget*>(iface->object());
  if (qobject_cast<platform::BevelButton*>(w)) return true;
  if (auto* canvas = qobject_cast<platform::Canvas*>(w)) return canvas->fileDrops() != platform::FileDrops::None;
  return w != nullptr && (w->focusPolicy() & Qt::TabFocus);
}

// What a screen reader announces as the control's name: the label it is labelled by, else
// its own name. A drop-down box's own name is the row it shows, so there its description
// (its full name, "Categories (second)") or its label counts.
inline QString spokenName(QAccessibleInterface* iface) {
  if (iface->role() == QAccessible::ComboBox) {
    const QString description = iface->text(QAccessible::Description);
    if (!description.trimmed().isEmpty()) return description;
    for (const auto& relation : iface->relations(QAccessible::Label)) {
      const QString label = relation.first->text(QAccessible::Name);
      if (!label.trimmed().isEmpty()) return label;
    }
    return {};
  }
  for (const auto& relation : iface->relations(QAccessible::Label)) {
    const QString label = relation.first->text(QAccessible::Name);
    if (!label.trimmed().isEmpty()) return label;
  }
  return iface->text(QAccessible::Name);
}

inline QString describe(QAccessibleInterface* iface) {
  QObject* o = iface->object();
  QString path = o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()
                   : QStringLiteral("(no object)");
  return path + QStringLiteral(" role ") + QString::number(iface->role());
}

// Every control of the window's accessibility tree that a user can operate and that has no
// name. Controls hidden on their own are left out (the window's hidden id fields), except
// buttons, which the window shows and hides as the user works; the controls of hidden tab
// pages count. The cells of lists and the rows of popups are named by their content and are
// not walked; a cell editor open on a list is. checked receives the object names of every
// control looked at.
inline QStringList unnamedControls(QWidget* window, QStringList* checked = nullptr) {
  QStringList unnamed;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* parent) {
    for (int i = 0; i < parent->childCount(); ++i) {
      QAccessibleInterface* child = parent->child(i);
      if (!child) continue;
      auto* w = qobject_cast<QWidget*>(child->object());
      const bool hiddenForGood = w && w->isHidden() && !qobject_cast<platform::BevelButton*>(w);
      if (isOperable(child) && !hiddenForGood) {
        if (checked && child->object()) *checked << child->object()->objectName();
        if (spokenName(child).trimmed().isEmpty()) unnamed << describe(child);
      }
      switch (child->role()) {
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
          // A cell editor open on a list is no cell of it: a field of its own to the reader.
          if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            for (QWidget* editor : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
              QAccessibleInterface* e = a11y(editor);
              if (editor->isHidden() || !e || !isOperable(e)) continue;
              if (checked) *checked << editor->objectName();
              if (spokenName(e).trimmed().isEmpty())
                unnamed << describe(e) + QStringLiteral(" (cell editor of ") + view->objectName() + QLatin1Char(')');
            }
          }
          break;
        case QAccessible::ComboBox:
          break;
        default:
          walk(child);
      }
    }
  };
  walk(a11y(window));
  return unnamed;
}

// The name a screen reader speaks for the control called name under window; "<missing>"
// when there is no such control.
inline QString spokenNameOf(QWidget* window, const char* name) {
  auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
  if (!w) return QStringLiteral("<missing>");
  QAccessibleInterface* iface = a11y(w);
  return iface ? spokenName(iface) : QString();
}

}  // namespace a11ywalk
