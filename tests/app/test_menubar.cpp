/*
 * Checks the menu bar against a table of expected titles, items, captions and shortcuts, then
 * checks what commands do when they are triggered. The fixture creates the application object,
 * binds the handlers and holds a FakeDialogs, from which the tests read back messages, questions,
 * opened files and quits. The menu bar, the windows and the Module1 globals are shared across the
 * process, so TearDown releases or resets what the next test would otherwise inherit. The shipped
 * guide's HTML is also compared with the menu definition, so the two have to change together.
 */
#include "mainwindow/AssetDef.h"
#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/MenuDefinition.h"
#include "app/Module1.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"
#include "settings/Prefs.h"
#include "support/ScopedEnv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QFile>
#include <QRegularExpression>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// One row of the expected menu bar. An empty shortcut is a demand too: the item must have none.
struct Expected {
  const char* name;
  const char* caption;
  const char* shortcut;  // portable text
};

// The menu bar as the user must see it, menu by menu; "-" is a separator.
const std::vector<std::pair<Expected, std::vector<Expected>>> kMenus = {
    {{"FileMenu", "&File", ""}, {{"FileQuit", "&Quit", "Ctrl+Q"}}},
    {{"EditMenu", "&Edit", ""},
     {{"EditUndo", "&Undo", "Ctrl+Z"},
      {"UntitledMenu1", "-", ""},
      {"EditCut", "Cu&t", "Ctrl+X"},
      {"EditCopy", "&Copy", "Ctrl+C"},
      {"EditPaste", "&Paste", "Ctrl+V"},
      {"EditClear", "&Delete", ""},
      {"UntitledMenu0", "-", ""},
      {"EditSelectAll", "Select &All", "Ctrl+A"}}},
    {{"SettingsMenu", "Settings", ""},
     {{"SettingsLocation", "Location Information", ""},
      {"SettingsInsurance", "Insurance Information", ""},
      {"SettingsCategories", "Category Definitions", ""},
      {"SettingsCustomization", "Field Customization", ""},
      {"SettingsPreferences", "Preferences...", ""}}},
    {{"ReportsMenu", "Reports", ""},
     {{"printSummaryReportHTML", "Assets Summary", ""},
      {"printBinderCard", "Asset Binder Card", ""},
      {"printAssetDetailsHTML", "Asset Details", ""}}},
    {{"ToolsMenu", "Tools", ""},
     {{"ToolsImportData", "Import Data", ""},
      {"ToolsExportData", "Export Data", ""},
      {"UntitledSeparator", "-", ""},
      {"ToolsBackup", "Data Backup", ""},
      {"ToolsRestore", "Data Restore", ""}}},
    {{"helpMenu", "Help", ""}, {{"HelpOpen", "Help", ""}, {"HelpAbout", "About", ""}}},
};

// The assertion on a null action leaves only this helper, so the calling loop goes on to the next
// item.
void expectItem(QAction* action, const Expected& want) {
  ASSERT_NE(action, nullptr) << want.name;
  EXPECT_EQ(action->objectName(), QString::fromUtf8(want.name));
  // A separator has no caption to compare, but its name, shortcut and state are still checked
  // below.
  if (QString::fromUtf8(want.caption) == QLatin1String("-")) {
    EXPECT_TRUE(action->isSeparator()) << want.name;
  } else {
    EXPECT_FALSE(action->isSeparator()) << want.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(want.caption)) << want.name;
  }
  // An empty string makes an empty key sequence, so this line also catches a shortcut where none
  // is wanted.
  EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(want.shortcut))) << want.name;
  EXPECT_TRUE(action->isVisible()) << want.name;
  EXPECT_TRUE(action->isEnabled()) << want.name;
}

// Gives each test a freshly bound application object over reset globals. GoogleTest makes a new
// fixture object per test, so the dialog record starts anew as well.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    createAppObject();
    // Binding comes after creation because the handlers are registered with the application
    // object.
    bindMenuHandlers();
  }
  void TearDown() override {
    platform::destroyInstance<Prefs>();
    // Deferred deletions normally wait for an event loop, and none runs between tests. Sending
    // them here finishes pending ones before the menu bar and the application object are released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseMenuBar();
    releaseAppObject();
    Module1::initModule();
  }
  platform::FakeDialogs dialogs;
};

TEST_F(MenuTest, MenuBarHoldsEveryTitleItemCaptionAndShortcut) {
  MenuBar1* bar = MenuBar1Instance();
  const QList<QAction*> titles = bar->actions();
  // Fatal on purpose: the loop indexes titles by the table's size and would run past the end of a
  // shorter list. The item count below is fatal for the same reason.
  ASSERT_EQ(titles.size(), static_cast<qsizetype>(kMenus.size()));
  for (size_t m = 0; m < kMenus.size(); ++m) {
    const auto& [menuWant, itemsWant] = kMenus[m];
    QAction* title = titles[static_cast<qsizetype>(m)];
    EXPECT_EQ(title->objectName(), QString::fromUtf8(menuWant.name));
    EXPECT_EQ(title->text(), QString::fromUtf8(menuWant.caption));
    ASSERT_NE(title->menu(), nullptr);
    const QList<QAction*> items = title->menu()->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(itemsWant.size())) << menuWant.name;
    for (size_t i = 0; i < itemsWant.size(); ++i) expectItem(items[static_cast<qsizetype>(i)], itemsWant[i]);
  }

  // Tools > Import Data opens a submenu of two items.
  QAction* importData = bar->item("ToolsImportData");
  ASSERT_NE(importData, nullptr);
  ASSERT_NE(importData->menu(), nullptr);
  const QList<QAction*> sub = importData->menu()->actions();
  // The table has no level for submenus, so the two items are checked by hand here.
  ASSERT_EQ(sub.size(), 2);
  expectItem(sub[0], {"ImportDataFromPrevVersion", "From Previous Version", ""});
  expectItem(sub[1], {"ImportDataFromTextFile", "From Text File", ""});

  // The same menu bar comes back on every call.
  EXPECT_EQ(MenuBar1Instance(), bar);
}

// The fifteen are five Settings items, three Reports items, five under Tools counting the two
// import items of the submenu, and two under Help.
TEST_F(MenuTest, FifteenCommandsAreBoundToItemsByName) {
  MenuBar1* bar = MenuBar1Instance();
  QStringList bound = AppInstance()->menuHandlerNames();
  QStringList expected = appMenuCommandNames();
  // Both lists are sorted because the order of binding is not part of the check.
  bound.sort();
  expected.sort();
  EXPECT_EQ(bound, expected);
  EXPECT_EQ(bound.size(), 15);
  for (const QString& name : bound) {
    QAction* item = bar->item(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // A command must sit on an item that opens no submenu.
    EXPECT_EQ(item->menu(), nullptr) << name.toStdString();
  }
  // The framework's own items and the menu titles carry no command.
  for (const char* name : {"FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear",
                           "EditSelectAll", "ToolsImportData", "helpMenu", "FileMenu"})
    EXPECT_FALSE(AppInstance()->hasMenuHandler(name)) << name;
}

TEST_F(MenuTest, HelpTitleAndHelpItemShareACaptionButNotACommand) {
  QTemporaryDir home;  // Help writes the guide out before opening it
  ASSERT_TRUE(home.isValid());
  const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", home.path().toUtf8());
  MenuBar1* bar = MenuBar1Instance();
  // The title and the item both read "Help", so a lookup by caption would run the command here as
  // well. Nothing may be shown until the item itself is triggered.
  bar->item("helpMenu")->trigger();
  EXPECT_TRUE(dialogs.shown().empty());

  bar->item("HelpOpen")->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, platform::FakeDialogs::Kind::OpenWithDefaultApp);
}

// The guide writes menu paths as <span class="menu">Tools &gt; Import Data &gt; From Text
// File</span>; each must name a menu and items of the menu bar as their captions read on
// screen, so a renamed or moved command cannot leave the guide pointing nowhere.
void expectGuideMenuPathsExist(const QString& html) {
  // The lazy match stops at the first closing tag, so two paths in one paragraph stay apart. The
  // dot also matches line breaks, since a path may be wrapped in the HTML source.
  static const QRegularExpression span(QStringLiteral("<span class=\"menu\">(.*?)</span>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  // Definitions carry the mnemonic mark and the guide does not: "&File" has to compare as "File".
  const auto shown = [](QString caption) { return caption.remove(QLatin1Char('&')); };
  int paths = 0;
  for (QRegularExpressionMatchIterator it = span.globalMatch(html); it.hasNext();) {
    // simplified() turns a line break inside a path into one space, so a wrapped "From Text File"
    // still equals its caption. The captured text is raw HTML, which is why the split below looks
    // for the escaped greater-than sign.
    const QString path = it.next().captured(1).simplified();
    ++paths;
    const QStringList steps = path.split(QStringLiteral(" &gt; "));
    const app::MenuDef* menu = nullptr;
    for (const app::MenuDef& m : app::menuBarDefinition())
      if (shown(m.caption) == steps.first()) menu = &m;
    // A menu title alone is no command, so a path needs at least two steps. The loop goes on after
    // a failure, and one run reports each faulty path.
    if (menu == nullptr || steps.size() < 2) {
      ADD_FAILURE() << "no menu command: " << path.toStdString();
      continue;
    }
    // Points at the level being searched and moves down one level per step. For Tools, Import
    // Data, From Text File it is first the Tools items and then the submenu of Import Data.
    const std::vector<app::MenuItemDef>* items = &menu->items;
    for (int i = 1; i < steps.size(); ++i) {
      const app::MenuItemDef* found = nullptr;
      for (const app::MenuItemDef& item : *items)
        if (!item.isSeparator() && shown(item.caption) == steps.at(i)) found = &item;
      if (found == nullptr) {
        ADD_FAILURE() << "no item " << steps.at(i).toStdString() << " in " << path.toStdString();
        break;
      }
      // A path ends at a command, not at a submenu.
      EXPECT_EQ(i == steps.size() - 1, found->submenu.empty()) << path.toStdString();
      items = &found->submenu;
    }
  }
  // Guards against a pattern that no longer matches the guide: with no paths found, the loop above
  // would pass without checking anything.
  EXPECT_GE(paths, 10);
}

// Help opens the guide shipped with the program, written out where the desktop can open
// it; a desktop that cannot open it is named in a message with the guide's path.
TEST_F(MenuTest, HelpOpensTheShippedGuideOrSaysWhereItIs) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Sends the written guide to the temporary folder instead of the user's data folder. It is
  // declared after home and so is destroyed before that folder goes.
  const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", home.path().toUtf8());
  const QString guide = home.filePath("stowbook/user-guide.html");

  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "opens" : "cannot open");
    // Drops the record of the previous pass, which would otherwise add to the counts checked
    // below.
    dialogs.clear();
    dialogs.setOpenWithResult(opens);
    MenuBar1Instance()->item("HelpOpen")->trigger();
    // The request to open is recorded in both passes; only its result differs.
    EXPECT_EQ(dialogs.texts(platform::FakeDialogs::Kind::OpenWithDefaultApp), QStringList{guide});
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // The guide covers what a new user needs, from set-up to exchanging data.
    for (const char* section : {"id=\"setup\"", "id=\"folder\"", "id=\"photos\"", "id=\"reports\"",
                                "id=\"backup\"", "id=\"exchange\"", "~/.local/share/stowbook.pref"})
      EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
    // ...and what users looked for in vain: photo slots, search, dates, captions, documents,
    // export and import, the previous version's data.
    for (const char* section : {"id=\"search\"", "id=\"dates\"", "id=\"captions\"", "id=\"documents\"",
                                "id=\"export\"", "id=\"import\"", "id=\"convert\""})
      EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
    // ...and the names the program gives on its own: the folder it proposes, the photos it
    // sets aside.
    for (const char* name : {"<code>Stowbook</code>", "-set-aside.jpg"})
      EXPECT_TRUE(html.contains(QLatin1String(name))) << name;
    // Every menu path the guide names leads to an item of the menu bar.
    expectGuideMenuPathsExist(html);
    if (opens) {
      EXPECT_TRUE(dialogs.notices().isEmpty());
    } else {
      ASSERT_EQ(dialogs.notices().size(), 1);
      EXPECT_TRUE(dialogs.notices()[0].contains(guide)) << dialogs.notices()[0].toStdString();
    }
  }

  // A guide that cannot be written says where it was to go.
  dialogs.clear();
  // Opening would succeed again, so the notice expected below can only come from the failed write.
  dialogs.setOpenWithResult(true);
  QFile blocker(home.filePath("stowbook"));
  QFile::remove(guide);
  // rmdir removes only an empty folder, so the guide had to be deleted first. A plain file then
  // takes the folder's name, which stops the folder from being created.
  QDir(home.path()).rmdir("stowbook");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  MenuBar1Instance()->item("HelpOpen")->trigger();
  EXPECT_TRUE(dialogs.texts(platform::FakeDialogs::Kind::OpenWithDefaultApp).isEmpty());
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].contains(home.filePath("stowbook")));

}

TEST_F(MenuTest, QuitItemQuitsAndWritesNothing) {
  MenuBar1Instance()->item("FileQuit")->trigger();
  // The fake counts the quit request, so the test process itself keeps running.
  EXPECT_EQ(dialogs.quitCount(), 1);
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_EQ(MenuBar1Instance()->item("FileQuit")->menuRole(), QAction::QuitRole);
}

TEST_F(MenuTest, QuitAsksAboutUnsavedEditsFirst) {
  AssetDef* window = AssetDefInstance();
  window->bChangesMade = true;
  window->fldLastChanged = QStringLiteral("assetName");
  // The answer is queued before the trigger because the question is asked and answered while the
  // command runs.
  dialogs.queueSaveChoice(platform::SaveChoice::Discard);
  MenuBar1Instance()->item("FileQuit")->trigger();
  EXPECT_EQ(dialogs.questions(),
            QStringList{QStringLiteral("Changes were made to the current item...do you want to save it?")});
  EXPECT_EQ(dialogs.quitCount(), 1);
  // TearDown does not destroy the main window, so these edits would make a later quit ask again.
  window->bChangesMade = false;
  window->fldLastChanged.clear();
}

TEST_F(MenuTest, PreferencesCommandFillsTheDataLocationEvenWithoutAFolder) {
  MenuBar1Instance()->item("SettingsPreferences")->trigger();
  ASSERT_TRUE(platform::hasInstance<Prefs>());
  EXPECT_TRUE(PrefsInstance()->isVisible());
  EXPECT_TRUE(PrefsInstance()->dataLocFld()->text().isEmpty());
  EXPECT_TRUE(dialogs.notices().isEmpty());

  Module1::gDataFolder = QStringLiteral("/home/me/Stowbook Data");
  Module1::gDataPathFound = true;
  // The window already exists by now, so this shows that the field is filled on each command and
  // not just when the window is made.
  MenuBar1Instance()->item("SettingsPreferences")->trigger();
  EXPECT_EQ(PrefsInstance()->dataLocFld()->text(), QStringLiteral("/home/me/Stowbook Data"));
}

TEST_F(MenuTest, AnExceptionInAHandlerBecomesAMessage) {
  // The return type is written out because a body that only throws would be deduced as void.
  AppInstance()->addMenuHandler("Boom", []() -> bool { throw std::runtime_error("boom"); });
  EXPECT_NO_THROW(AppInstance()->handleMenuCommand("Boom"));
  EXPECT_EQ(dialogs.notices(), QStringList{"Sorry, an error occurred: boom"});
  EXPECT_FALSE(AppInstance()->handleMenuCommand("NoSuchItem"));
}

TEST_F(MenuTest, OnlyTheWindowThatInstallsItGetsTheMenuBar) {
  QMainWindow main;
  QMainWindow other;
  installMenuBar(&main);
  EXPECT_EQ(main.menuWidget(), MenuBar1Instance());
  // menuWidget() is asked because menuBar() would create an empty bar in a window that has none.
  EXPECT_EQ(other.menuWidget(), nullptr);
}

TEST_F(MenuTest, EditCommandsActOnTheFocusedTextField) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* locked = new QLineEdit(&window);
  locked->move(0, 40);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  QApplication::processEvents();
  // The edit commands go to the widget with the focus, so without it the checks below would say
  // nothing about them.
  if (QApplication::focusWidget() != field) GTEST_SKIP() << "no keyboard focus on this platform";

  MenuBar1* bar = MenuBar1Instance();
  field->setText("hello world");
  bar->item("EditSelectAll")->trigger();
  EXPECT_EQ(field->selectedText(), QStringLiteral("hello world"));
  bar->item("EditCopy")->trigger();
  bar->item("EditClear")->trigger();
  EXPECT_TRUE(field->text().isEmpty());
  bar->item("EditClear")->trigger();  // nothing selected: nothing more happens
  bar->item("EditPaste")->trigger();
  // Getting the text back shows that the copy took place and that the delete left the clipboard
  // alone.
  EXPECT_EQ(field->text(), QStringLiteral("hello world"));
  field->setCursorPosition(5);
  bar->item("EditClear")->trigger();  // no selection: the character after the cursor stays
  EXPECT_EQ(field->text(), QStringLiteral("hello world"));

  locked->setText("fixed");
  locked->setReadOnly(true);
  locked->setFocus();
  QApplication::processEvents();
  bar->item("EditSelectAll")->trigger();
  // Everything is selected, so a cut that got through alone would empty the field, and a paste
  // that got through alone would put the copied "hello world" in place of "fixed".
  bar->item("EditCut")->trigger();
  bar->item("EditPaste")->trigger();
  EXPECT_EQ(locked->text(), QStringLiteral("fixed"));
}

// Qt's CTRL modifier stands for the Command key on macOS and for Ctrl elsewhere, so one mapping
// serves each platform.
TEST(MenuShortcuts, CommandKeyMapsToThePlatformModifier) {
  EXPECT_EQ(app::shortcutKeySequence("Cmd+Q"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(app::shortcutKeySequence("Cmd+A"), QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_TRUE(app::shortcutKeySequence(QString()).isEmpty());
}

}  // namespace
