#pragma once
// The application object: the menu commands, bound to menu items by item name.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class App : public QObject {
  Q_OBJECT
 public:
  using MenuHandler = std::function<bool()>;

  App();
  ~App() override;

  // Registers the handler run when the item named itemName is chosen.
  void addMenuHandler(const QString& itemName, MenuHandler handler);
  bool hasMenuHandler(const QString& itemName) const;
  QStringList menuHandlerNames() const;
  // Runs the handler bound to itemName; false when none is bound. An exception becomes
  // a message and never leaves this call.
  bool handleMenuCommand(const QString& itemName);

  // The application's executable file.
  QString executableFile() const;

  bool _SettingsLocation_Action();
  bool _SettingsPreferences_Action();
  bool _SettingsCategories_Action();
  bool _SettingsInsurance_Action();
  bool _SettingsCustomization_Action();
  bool _ImportDataFromPrevVersion_Action();
  bool _ToolsBackup_Action();
  bool _ToolsRestore_Action();
  bool _HelpAbout_Action();
  bool _printBinderCard_Action();
  bool _ImportDataFromTextFile_Action();
  bool _HelpOpen_Action();
  bool _ToolsExportData_Action();
  bool _printSummaryReportHTML_Action();
  bool _printAssetDetailsHTML_Action();

  void openHelpDocument();

 private:
  std::map<QString, MenuHandler> handlers_;
};

// The running application object, or nullptr before createAppObject; never creates one.
App* AppInstance();
// Creates the one application object (a second call keeps the first).
void createAppObject();
// Releases the application object at program end.
void releaseAppObject();
// Binds the fifteen menu commands to their items by name.
void bindMenuHandlers();

// The fifteen command item names in binding order.
const QStringList& appMenuCommandNames();
// The user guide compiled into the program.
inline const QString kUserGuideResource = QStringLiteral(":/help/user-guide.html");
// Where Help puts the guide for the desktop to open: the program's folder in the user's
// application data (may not exist yet).
QString userGuideFolder();
// Writes the guide into folder, made when missing; the file's path, or empty with the
// reason in *error.
QString installUserGuide(const QString& folder, QString* error);
