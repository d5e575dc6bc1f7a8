/*
 * Keeps the one application object and the table that ties menu item names to handlers. A chosen
 * command enters through handleMenuCommand, which looks the name up and runs the bound handler, an
 * action method that shows a window or passes the work on to one. createAppObject has to run
 * before bindMenuHandlers, because binding goes through AppInstance(). Help takes a longer path:
 * the guide is copied from the program's resources to disk and then handed to the desktop.
 */
#include "app/App.h"

#include "app/About.h"
#include "app/Module1.h"
#include "app/Navigation.h"
#include "app/PrefsFile.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataBackup.h"
#include "datatools/DataRestore.h"
#include "legacy/DataConversion.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "platform/SafeWrite.h"
#include "platform/Window.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/PolicyDef.h"
#include "settings/CustomDefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

namespace {
// Owns the object; null before createAppObject and again after releaseAppObject, which drops the
// bound handlers with it.
std::unique_ptr<App> gApp;
}

App::App() = default;
App::~App() = default;

// Registering a name a second time replaces its handler. The name must match the menu item's
// exactly, as the lookup is case-sensitive.
void App::addMenuHandler(const QString& itemName, MenuHandler handler) {
  handlers_[itemName] = std::move(handler);
}

bool App::hasMenuHandler(const QString& itemName) const { return handlers_.count(itemName) > 0; }

// The names come out in the map's sorted order, not in the order they were bound.
QStringList App::menuHandlerNames() const {
  QStringList names;
  for (const auto& [name, handler] : handlers_) names << name;
  return names;
}

bool App::handleMenuCommand(const QString& itemName) {
  const auto it = handlers_.find(itemName);
  if (it == handlers_.end()) return false;
  // Without the copy, rebinding this item from inside its own handler would destroy the callable
  // while it runs.
  MenuHandler handler = it->second;  // a copy: the handler may rebind items
  return platform::guardedValue(true, handler);
}

// Qt knows the path only once an application object exists; before that the result is empty.
QString App::executableFile() const {
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

bool App::_SettingsLocation_Action() {
  LocationDefInstance()->Show();
  return true;
}
bool App::_SettingsCategories_Action() {
  CategoryDefInstance()->Show();
  return true;
}
// The companies list is filled after Show and on every call, so choosing the command again also
// refills it for a window already open.
bool App::_SettingsInsurance_Action() {
  PolicyDef* window = PolicyDefInstance();
  window->Show();
  window->fillInsCompaniesList();
  return true;
}
bool App::_ImportDataFromTextFile_Action() {
  DataImportInstance()->Show();
  return true;
}

bool App::_ToolsExportData_Action() {
  DataExportInstance()->Show();
  return true;
}

bool App::_ToolsBackup_Action() {
  DataBackupInstance()->Show();  // an open window comes to the front
  return true;
}

bool App::_ToolsRestore_Action() {
  DataRestoreInstance()->Show();
  return true;
}

bool App::_SettingsPreferences_Action() {
  // With no data folder the field is left empty; the window fills it on activation.
  const QString path =
      Module1::gDataFolder.isEmpty() ? QString() : QDir::toNativeSeparators(Module1::gDataFolder);
  app::showPreferences(path);
  return true;
}

// Here the list is loaded before the window is shown, again on every call.
bool App::_SettingsCustomization_Action() {
  CustomDefs* window = CustomDefsInstance();
  window->loadCustomizationIntoList();
  window->Show();
  return true;
}

bool App::_printBinderCard_Action() {
  AssetDefInstance()->printBinderCard();
  return true;
}

bool App::_printSummaryReportHTML_Action() {
  AssetDefInstance()->printSummaryReportHTML();
  return true;
}

bool App::_printAssetDetailsHTML_Action() {
  AssetDefInstance()->printAssetDetailsHTML();
  return true;
}

// Setting the status on every call replaces whatever text an earlier use of the window left there.
bool App::_ImportDataFromPrevVersion_Action() {
  DataConversionInstance()->Show();
  DataConversionInstance()->statusText()->setText(QStringLiteral("Ready to convert..."));
  return true;
}

bool App::_HelpAbout_Action() {
  AboutInstance()->Show();
  return true;
}

bool App::_HelpOpen_Action() {
  openHelpDocument();
  return true;
}

// The guide is written to disk first because another program cannot read a path inside the Qt
// resources. Each of the two steps has its own notice, and the second names the written file so
// that the user can open it by hand.
void App::openHelpDocument() {
  const QString folder = userGuideFolder();
  QString why;
  const QString guide = installUserGuide(folder, &why);
  if (guide.isEmpty()) {
    platform::dialogs().notice(QStringLiteral("The user guide could not be written to %1: %2")
                                   .arg(QDir::toNativeSeparators(folder), why));
    return;
  }
  if (platform::dialogs().openWithDefaultApp(guide) != platform::OpenResult::Opened)
    platform::dialogs().notice(
        QStringLiteral("No program on this desktop could open the user guide %1. Open it with a web browser.")
            .arg(QDir::toNativeSeparators(guide)));
}

App* AppInstance() { return gApp.get(); }

void createAppObject() {
  if (!gApp) gApp = std::make_unique<App>();
}

void releaseAppObject() { gApp.reset(); }

// The order matters: bindMenuHandlers pairs each name with the method at the same index of its own
// table.
const QStringList& appMenuCommandNames() {
  static const QStringList names = {
      QStringLiteral("SettingsLocation"),      QStringLiteral("SettingsPreferences"),
      QStringLiteral("SettingsCategories"),    QStringLiteral("SettingsInsurance"),
      QStringLiteral("SettingsCustomization"), QStringLiteral("ImportDataFromPrevVersion"),
      QStringLiteral("ToolsBackup"),           QStringLiteral("ToolsRestore"),
      QStringLiteral("HelpAbout"),             QStringLiteral("printBinderCard"),
      QStringLiteral("ImportDataFromTextFile"), QStringLiteral("HelpOpen"),
      QStringLiteral("ToolsExportData"),       QStringLiteral("printSummaryReportHTML"),
      QStringLiteral("printAssetDetailsHTML")};
  return names;
}

// Pairs names and methods by position: index 2, for example, ties SettingsCategories to
// _SettingsCategories_Action. The loop runs to the number of names and indexes methods without a
// check, so a new command needs an entry at the same place in both lists.
void bindMenuHandlers() {
  using Method = bool (App::*)();
  static const Method methods[] = {
      &App::_SettingsLocation_Action,      &App::_SettingsPreferences_Action,
      &App::_SettingsCategories_Action,    &App::_SettingsInsurance_Action,
      &App::_SettingsCustomization_Action, &App::_ImportDataFromPrevVersion_Action,
      &App::_ToolsBackup_Action,           &App::_ToolsRestore_Action,
      &App::_HelpAbout_Action,             &App::_printBinderCard_Action,
      &App::_ImportDataFromTextFile_Action, &App::_HelpOpen_Action,
      &App::_ToolsExportData_Action,       &App::_printSummaryReportHTML_Action,
      &App::_printAssetDetailsHTML_Action};
  const QStringList& names = appMenuCommandNames();
  for (int i = 0; i < names.size(); ++i) {
    const Method method = methods[i];
    // The lambda keeps the method pointer by value and asks for the application object only when
    // the command runs.
    AppInstance()->addMenuHandler(names.at(i), [method] { return (AppInstance()->*method)(); });
  }
}

QString userGuideFolder() {
  return QDir(app::prefsHomeFolder()).filePath(QStringLiteral("stowbook"));
}

// The resource is read before the folder is touched, so a failed read leaves no new folder behind.
// error may be null; an empty result alone signals failure.
QString installUserGuide(const QString& folder, QString* error) {
  QFile resource(kUserGuideResource);
  if (!resource.open(QIODevice::ReadOnly)) {
    if (error) *error = resource.errorString();
    return {};
  }
  const QByteArray bytes = resource.readAll();
  // A blank folder is refused first, since QDir takes an empty path as the current directory.
  // mkpath also succeeds when the folder already exists.
  if (folder.trimmed().isEmpty() || !QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("the folder could not be created");
    return {};
  }
  const QString path = QDir(folder).filePath(QStringLiteral("user-guide.html"));
  // Rewritten at every call, so the guide always matches the program that shows it.
  if (!platform::writeWholeFile(path, bytes, error)) return {};
  return path;
}
