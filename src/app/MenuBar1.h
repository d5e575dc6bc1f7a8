#pragma once
// The program's one menu bar, built from the menu definition. Only the main window
// installs it.
#include <QMenuBar>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

class MenuBar1 : public QMenuBar {
  Q_OBJECT
 public:
  MenuBar1();

  // Each builds one menu: File, Edit, Settings, Reports, Tools, Help.
  void Untitled0();
  void Untitled1();
  void Untitled2();
  void Untitled3();
  void Untitled4();
  void Untitled5();

  // The item (or title, separator, submenu) of that name, or nullptr.
  QAction* item(const QString& name) const;
  // The menu or submenu of that name, or nullptr.
  QMenu* menu(const QString& name) const;

  // What choosing the named item does: the quit item quits, the Edit items act on the
  // focused text control, the rest go to the application object's handlers.
  void choose(const QString& name);

 private:
  void buildMenu(int index);
};

// The shared menu bar, created on the first call.
MenuBar1* MenuBar1Instance();
// Makes the shared menu bar the window's own; the window takes it over.
void installMenuBar(QMainWindow* window);
// Deletes the shared menu bar when no window has taken it.
void releaseMenuBar();

namespace app {
// Carries out one of the standard Edit commands on the focused text control; false when
// no text control has the focus or the name is not an Edit command.
bool runStandardEditCommand(const QString& itemName);
}
