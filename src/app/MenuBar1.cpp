/*
 * Turns the menu data of app::menuBarDefinition into Qt menus and routes each chosen item to its
 * handler. The constructor builds the menus by index, and every plain item is connected to
 * choose() under its name, which is the only link between an action and its command. choose()
 * sends quit to app::quitProgram, the Edit names to runStandardEditCommand and other names to the
 * App object. One shared bar is made on demand and belongs to the main window once installed.
 */
#include "app/MenuBar1.h"

#include "app/App.h"
#include "app/MenuDefinition.h"
#include "app/Program.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {
// A QPointer turns null when the window that took the bar deletes it, so releaseMenuBar cannot
// delete it twice and MenuBar1Instance can make a new one.
QPointer<MenuBar1> gMenuBar;
}

MenuBar1::MenuBar1() {
  setObjectName(QStringLiteral("MenuBar1"));
  Untitled0();
  Untitled1();
  Untitled2();
  Untitled3();
  Untitled4();
  Untitled5();
}

void MenuBar1::Untitled0() { buildMenu(0); }
void MenuBar1::Untitled1() { buildMenu(1); }
void MenuBar1::Untitled2() { buildMenu(2); }
void MenuBar1::Untitled3() { buildMenu(3); }
void MenuBar1::Untitled4() { buildMenu(4); }
void MenuBar1::Untitled5() { buildMenu(5); }

namespace {

// Calls itself for submenus, so nesting may go to any depth. An entry with a submenu becomes a
// menu title only: its shortcut and quit mark are not read.
void appendItems(MenuBar1* bar, QMenu* menu, const std::vector<app::MenuItemDef>& items) {
  for (const app::MenuItemDef& def : items) {
    if (!def.submenu.empty()) {
      QMenu* sub = menu->addMenu(def.caption);
      sub->setObjectName(def.name);
      // The menu and its title action share the name, so menu() and item() both find the entry.
      sub->menuAction()->setObjectName(def.name);
      appendItems(bar, sub, def.submenu);
      continue;
    }
    QAction* action = new QAction(menu);
    action->setObjectName(def.name);
    if (def.isSeparator()) {
      action->setSeparator(true);
    } else {
      action->setText(def.caption);
      action->setShortcut(app::shortcutKeySequence(def.shortcut));
      if (def.quitItem) action->setMenuRole(QAction::QuitRole);
      const QString name = def.name;
      // Passing the bar as context ends the connection when the bar is destroyed; the lambda holds
      // its own copy of the name.
      QObject::connect(action, &QAction::triggered, bar, [bar, name] { bar->choose(name); });
    }
    menu->addAction(action);
  }
}

}  // namespace

void MenuBar1::buildMenu(int index) {
  // at() throws for an index outside the definition, so each index used by the constructor needs
  // its entry there.
  const app::MenuDef& def = app::menuBarDefinition().at(static_cast<size_t>(index));
  QMenu* menu = addMenu(def.caption);
  menu->setObjectName(def.name);
  menu->menuAction()->setObjectName(def.name);
  appendItems(this, menu, def.items);
}

QAction* MenuBar1::item(const QString& name) const {
  const auto actions = findChildren<QAction*>(name);
  return actions.isEmpty() ? nullptr : actions.first();
}

QMenu* MenuBar1::menu(const QString& name) const { return findChild<QMenu*>(name); }

// The Edit names are tested before the App object is asked, so they never reach handleMenuCommand,
// even when no text control has the focus.
void MenuBar1::choose(const QString& name) {
  platform::guarded([&] {
    if (name == QLatin1String("FileQuit")) {
      // Unsaved edits of the open asset are settled first, as on every way out.
      app::quitProgram();
    } else if (app::standardEditItemNames().contains(name)) {
      app::runStandardEditCommand(name);
    } else if (App* application = AppInstance()) {
      application->handleMenuCommand(name);
    }
  });
}

MenuBar1* MenuBar1Instance() {
  if (!gMenuBar) gMenuBar = new MenuBar1();
  return gMenuBar;
}

void installMenuBar(QMainWindow* window) {
  if (window) window->setMenuBar(MenuBar1Instance());
}

void releaseMenuBar() {
  // A bar with a parent is left for the window to delete; only one that was never installed is
  // deleted here.
  if (gMenuBar && !gMenuBar->parent()) delete gMenuBar;
  gMenuBar = nullptr;
}

namespace app {

bool runStandardEditCommand(const QString& itemName) {
  QWidget* focus = QApplication::focusWidget();
  // A combo box that is not editable has no line edit; focus then becomes null, the casts below
  // fail and the result is false.
  if (auto* combo = qobject_cast<QComboBox*>(focus)) focus = combo->lineEdit();
  // These four are refused in a read-only control, while Copy and Select All still work there.
  // EditClear further needs a selection in a QLineEdit, since del() without one would remove the
  // character after the cursor.
  const bool changesText = itemName == QLatin1String("EditUndo") || itemName == QLatin1String("EditCut") ||
                           itemName == QLatin1String("EditPaste") || itemName == QLatin1String("EditClear");
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    if (changesText && line->isReadOnly()) return false;
    if (itemName == QLatin1String("EditUndo")) line->undo();
    else if (itemName == QLatin1String("EditCut")) line->cut();
    else if (itemName == QLatin1String("EditCopy")) line->copy();
    else if (itemName == QLatin1String("EditPaste")) line->paste();
    else if (itemName == QLatin1String("EditClear")) { if (line->hasSelectedText()) line->del(); }
    else if (itemName == QLatin1String("EditSelectAll")) line->selectAll();
    else return false;
    return true;
  }
  // QTextEdit and QPlainTextEdit share no base class with these calls, so a generic lambda serves
  // both. Removing the text through the cursor does nothing when there is no selection.
  auto apply = [&](auto* edit) {
    if (changesText && edit->isReadOnly()) return false;
    if (itemName == QLatin1String("EditUndo")) edit->undo();
    else if (itemName == QLatin1String("EditCut")) edit->cut();
    else if (itemName == QLatin1String("EditCopy")) edit->copy();
    else if (itemName == QLatin1String("EditPaste")) edit->paste();
    else if (itemName == QLatin1String("EditClear")) edit->textCursor().removeSelectedText();
    else if (itemName == QLatin1String("EditSelectAll")) edit->selectAll();
    else return false;
    return true;
  };
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return apply(text);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return apply(plain);
  return false;
}

}  // namespace app
