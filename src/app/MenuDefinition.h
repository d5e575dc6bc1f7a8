#pragma once
// The menu bar as data: every title, item, caption, separator and shortcut in display
// order. Items are known by name; the name is the command key the handlers are bound to.
#include <QString>
#include <QStringList>
#include <vector>

class QKeySequence;

namespace app {

struct MenuItemDef {
  QString name;
  QString caption;    // "&" marks the access key; "-" makes a separator
  QString shortcut;   // "Cmd+X" style; empty for none
  bool quitItem = false;
  std::vector<MenuItemDef> submenu;  // items of a submenu, in display order

  bool isSeparator() const { return caption == QLatin1String("-"); }
};

struct MenuDef {
  QString name;
  QString caption;
  std::vector<MenuItemDef> items;
};

// The six menus of the menu bar, in display order.
const std::vector<MenuDef>& menuBarDefinition();

// "Cmd+Q" -> the platform's command modifier with Q (Ctrl on this desktop).
QKeySequence shortcutKeySequence(const QString& shortcut);

// The names of the six standard Edit commands carried out on the focused text control.
const QStringList& standardEditItemNames();

}  // namespace app
