/*
 * Supplies the menu bar as constant data, together with the helpers that interpret it. MenuBar1
 * walks the definition to create its menus, converts each shortcut text through
 * shortcutKeySequence and, when an item is chosen, uses standardEditItemNames to pick out the Edit
 * commands. The item names tie these parts together, so renaming one here means renaming it
 * wherever it is compared.
 */
#include "app/MenuDefinition.h"

#include <QKeySequence>

namespace app {

// MenuBar1 fetches the menus by position, 0 for File to 5 for Help, so moving an entry moves the
// menu and a seventh would need a further buildMenu call. Item values follow the field order of
// MenuItemDef: name, caption, shortcut, quit mark, submenu. Only FileQuit sets the quit mark, and
// only ToolsImportData has a submenu.
const std::vector<MenuDef>& menuBarDefinition() {
  // Built once on the first call and kept until the program ends, so callers may hold references
  // into it.
  static const std::vector<MenuDef> menus = {
      {QStringLiteral("FileMenu"), QStringLiteral("&File"),
       {{QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QStringLiteral("Cmd+Q"), true, {}}}},
      {QStringLiteral("EditMenu"), QStringLiteral("&Edit"),
       {
           {QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"), false, {}},
           {QStringLiteral("UntitledMenu1"), QStringLiteral("-"), {}, false, {}},
           {QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"), false, {}},
           {QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), false, {}},
           {QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"), false, {}},
           {QStringLiteral("EditClear"), QStringLiteral("&Delete"), {}, false, {}},
           {QStringLiteral("UntitledMenu0"), QStringLiteral("-"), {}, false, {}},
           {QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"), false, {}},
       }},
      {QStringLiteral("SettingsMenu"), QStringLiteral("Settings"),
       {
           {QStringLiteral("SettingsLocation"), QStringLiteral("Location Information"), {}, false, {}},
           {QStringLiteral("SettingsInsurance"), QStringLiteral("Insurance Information"), {}, false, {}},
           {QStringLiteral("SettingsCategories"), QStringLiteral("Category Definitions"), {}, false, {}},
           {QStringLiteral("SettingsCustomization"), QStringLiteral("Field Customization"), {}, false, {}},
           {QStringLiteral("SettingsPreferences"), QStringLiteral("Preferences..."), {}, false, {}},
       }},
      {QStringLiteral("ReportsMenu"), QStringLiteral("Reports"),
       {
           {QStringLiteral("printSummaryReportHTML"), QStringLiteral("Assets Summary"), {}, false, {}},
           {QStringLiteral("printBinderCard"), QStringLiteral("Asset Binder Card"), {}, false, {}},
           {QStringLiteral("printAssetDetailsHTML"), QStringLiteral("Asset Details"), {}, false, {}},
       }},
      {QStringLiteral("ToolsMenu"), QStringLiteral("Tools"),
       {
           {QStringLiteral("ToolsImportData"), QStringLiteral("Import Data"), {}, false,
            {
                {QStringLiteral("ImportDataFromPrevVersion"), QStringLiteral("From Previous Version"), {}, false, {}},
                {QStringLiteral("ImportDataFromTextFile"), QStringLiteral("From Text File"), {}, false, {}},
            }},
           {QStringLiteral("ToolsExportData"), QStringLiteral("Export Data"), {}, false, {}},
           {QStringLiteral("UntitledSeparator"), QStringLiteral("-"), {}, false, {}},
           {QStringLiteral("ToolsBackup"), QStringLiteral("Data Backup"), {}, false, {}},
           {QStringLiteral("ToolsRestore"), QStringLiteral("Data Restore"), {}, false, {}},
       }},
      {QStringLiteral("helpMenu"), QStringLiteral("Help"),
       {
           {QStringLiteral("HelpOpen"), QStringLiteral("Help"), {}, false, {}},
           {QStringLiteral("HelpAbout"), QStringLiteral("About"), {}, false, {}},
       }},
  };
  return menus;
}

QKeySequence shortcutKeySequence(const QString& shortcut) {
  // An empty text gives an empty key sequence, which leaves the item without a shortcut.
  if (shortcut.isEmpty()) return {};
  QString portable = shortcut;
  // Qt's "Ctrl" is the command key on desktops that have one.
  if (portable.startsWith(QLatin1String("Cmd+"))) portable.replace(0, 3, QStringLiteral("Ctrl"));
  // The portable format is read the same way whatever the user's language. For "Cmd+Z" the three
  // letters "Cmd" were replaced and the plus sign kept, so "Ctrl+Z" is parsed here.
  return QKeySequence(portable, QKeySequence::PortableText);
}

// Each name must match an item of the Edit menu above and a branch in runStandardEditCommand. A
// name missing here would go to the App object instead; the two separators are left out because
// they carry no command.
const QStringList& standardEditItemNames() {
  static const QStringList names = {QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
                                    QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"),
                                    QStringLiteral("EditClear"), QStringLiteral("EditSelectAll")};
  return names;
}

}  // namespace app
