// The accessibility trees of the main window, the preferences, customization, PIN and about
// windows and the date picker: every control a user can operate has a name a screen reader
// can announce, and the field captions renamed in the customization window rename the
// fields for screen readers too.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/About.h"
#include "app/App.h"
#include "app/Home.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefControls.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/CustomDefs.h"
#include "settings/FieldCaptions.h"
#include "settings/Prefs.h"
#include "settings/frmCalendar.h"
#include "support/AccessibilityWalk.h"
#include "support/AppWindows.h"

namespace {

using a11ywalk::a11y;
using a11ywalk::unnamedControls;

class AccessibleWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Chest')"));
    const qint64 id = db.lastRowId();
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID, cDescription) VALUES (?, 'Oak')", {id}));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
    startAppObject();
  }
  void TearDown() override {
    setDatePickerModalRunner({});
    closeAppWindows<frmCalendar, CustomDefs, Prefs, Home, About>();
    Module1::initModule();
  }

  // The main window with the asset open, as a user works on it.
  static AssetDef* mainWindowWithAnAsset() {
    AssetDef* w = AssetDefInstance();
    w->AssetList()->setListIndex(0);
    return w;
  }

  platform::FakeDialogs dialogs_;
  QTemporaryDir dir_;
};

}  // namespace

TEST(ControlTableNames, EveryFieldPopupListAndPhotoSlotRowIsNamedByALabelRowOrItself) {
  using mainwindow::ControlClass;
  for (const auto& d : mainwindow::controlDefs()) {
    SCOPED_TRACE(d.name);
    if (d.label) {
      const mainwindow::ControlDef* label = mainwindow::findControl(QLatin1String(d.label));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->cls, ControlClass::Label);
      // Beside it: in the same container, where the labelled-by link reaches.
      EXPECT_EQ(QLatin1String(label->parent), QLatin1String(d.parent));
      EXPECT_EQ(label->page, d.page);
    }
    const bool named = d.label || d.accessibleName;
    switch (d.cls) {
      case ControlClass::CustomTextField:
      case ControlClass::CustomTextArea:
      case ControlClass::PopupMenu:
      case ControlClass::ListBox:
        EXPECT_TRUE(named);
        break;
      case ControlClass::TextField:
        EXPECT_EQ(named, d.visible);  // the hidden id fields are never shown
        break;
      case ControlClass::BevelButton:
        EXPECT_TRUE(named || *d.text);
        break;
      case ControlClass::Canvas:
        EXPECT_EQ(named, (d.events & mainwindow::DropObject) != 0);  // the photo slots
        break;
      default:
        EXPECT_FALSE(named);
    }
  }
}

TEST_F(AccessibleWindowsTest, TheMainWindowNamesEveryControlAUserCanOperate) {
  AssetDef* w = mainWindowWithAnAsset();
  ASSERT_TRUE(w->description()->isEnabled());
  QStringList checked;
  EXPECT_EQ(unnamedControls(w, &checked).join("\n").toStdString(), "");
  for (const char* name : {"ViewBox1", "AssetList", "assetName", "description", "categoryCombo2", "srchCombo1",
                           "goSearchButton", "SaveButton", "BevelButton2", "chkReceiptCaptured", "Canvas1",
                           "Canvas17", "customFldData15", "documentList", "deleteDocumentButton", "notes"})
    EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";

  // Buttons by their captions, with a press that acts as a click.
  EXPECT_EQ(a11y(w->SaveButton())->text(QAccessible::Name), "Save Changes");
  EXPECT_EQ(a11y(w->goSearchButton())->text(QAccessible::Name), "Go");
  EXPECT_EQ(a11y(w->AddNewButton())->role(), QAccessible::Button);
  EXPECT_EQ(a11y(w->BevelButton2())->text(QAccessible::Name), "Date Purchased (calendar)");
  // Fields by the captions of their labels; second controls of a label tell themselves apart.
  EXPECT_EQ(a11y(w->assetName())->text(QAccessible::Name), "Asset Name");
  EXPECT_EQ(a11y(w->description())->text(QAccessible::Name), "Description");
  EXPECT_EQ(w->categoryCombo1()->accessibleName(), "Categories");
  EXPECT_EQ(w->categoryCombo2()->accessibleName(), "Categories (second)");
  EXPECT_EQ(w->policyCombo2()->accessibleName(), "Insurance Policies (second)");
  EXPECT_EQ(a11y(w->customFldData7())->text(QAccessible::Name), "Custom 7");
  EXPECT_EQ(a11y(w->notes())->text(QAccessible::Name), "Notes");
  EXPECT_EQ(a11y(w->AssetList())->text(QAccessible::Name), "Assets");
  // Photo slots by their slot.
  for (int slot = 1; slot <= 17; ++slot)
    EXPECT_EQ(a11y(w->photoCanvas(slot))->text(QAccessible::Name), QStringLiteral("Photo slot %1").arg(slot));
}

// The captions of the labels a control is labelled by.
static QStringList labelsOf(QWidget* control) {
  QStringList out;
  for (const auto& relation : a11y(control)->relations(QAccessible::Label)) out << relation.first->text(QAccessible::Name);
  return out;
}

// A screen reader on Linux hears a drop-down box's name as the row it shows, and its label
// through the labelled-by relation and the description (the box's full name).
TEST_F(AccessibleWindowsTest, DropDownBoxesAreNamedByTheRowTheyShowAndLabelledByTheirLabels) {
  {
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Electronics', 3)"));
    ASSERT_TRUE(db.execute("INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Tools', 4)"));
    ASSERT_TRUE(
        db.execute("INSERT INTO tblInsPolicies (cPolicyNum, cPolicyName, iPolicyID) VALUES ('A-1', 'Home', 7)"));
    ASSERT_TRUE(db.execute("INSERT INTO tblLocations (cName, iLocID) VALUES ('Attic', 11)"));
    ASSERT_TRUE(db.execute("UPDATE tblAssets SET iCatID=3, iCatID2=4, iPolicyID=7, iPolicyID2=7, iLocID=11"));
  }
  AssetDef* w = mainWindowWithAnAsset();
  const struct {
    platform::PopupMenu* box;
    QString row;  // empty: whatever the box shows
    QString description;
    QString label;  // empty: a box with no label beside it
  } cases[] = {
      {w->categoryCombo1(), "Electronics", "Categories", "Categories"},
      {w->categoryCombo2(), "Tools", "Categories (second)", "Categories"},
      {w->policyCombo1(), "", "Insurance Policies", "Insurance Policies"},
      {w->policyCombo2(), "", "Insurance Policies (second)", "Insurance Policies"},
      {w->locationCombo(), "Attic", "Location", "Location"},
      {w->ViewBox1(), "", "View", ""},
      {w->srchCombo1(), "", "Search (and/or)", "Search: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString());
    ASSERT_FALSE(c.box->text().isEmpty()) << "the box shows a row";
    if (!c.row.isEmpty()) {
      EXPECT_EQ(c.box->text(), c.row);
    }
    QAccessibleInterface* iface = a11y(c.box);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(iface->text(QAccessible::Name), c.box->text());
    EXPECT_EQ(iface->text(QAccessible::Value), c.box->text());
    EXPECT_EQ(iface->text(QAccessible::Description), c.description);
    EXPECT_EQ(labelsOf(c.box), c.label.isEmpty() ? QStringList() : QStringList{c.label});
    EXPECT_EQ(a11ywalk::spokenName(iface), c.description);
    // The rows stay reachable below it, as a list.
    ASSERT_EQ(iface->childCount(), 1);
    ASSERT_NE(iface->child(0), nullptr);
    EXPECT_EQ(iface->child(0)->role(), QAccessible::List);
    EXPECT_EQ(iface->indexOfChild(iface->child(0)), 0);
  }

  // Another row is the new name; a box showing no row is named by its label.
  w->categoryCombo1()->setListIndex(w->categoryCombo1()->rowCount() - 1);
  EXPECT_EQ(a11y(w->categoryCombo1())->text(QAccessible::Name), w->categoryCombo1()->text());
  w->categoryCombo2()->setListIndex(-1);
  EXPECT_EQ(a11y(w->categoryCombo2())->text(QAccessible::Name), "Categories (second)");
  EXPECT_EQ(a11y(w->categoryCombo2())->text(QAccessible::Value), "");
}

TEST_F(AccessibleWindowsTest, RenamedCaptionsRenameTheFieldsForScreenReaders) {
  AssetDef* main = mainWindowWithAnAsset();
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsCustomization"));
  CustomDefs* w = CustomDefsInstance();
  w->LabelList()->setCell(0, 1, "Item name");
  w->LabelList()->setCell(4, 1, "Kinds:");
  w->LabelList()->setCell(16, 1, "Colour");
  w->LabelList()->setCell(20, 1, "");
  w->SaveButton()->press();
  ASSERT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();

  EXPECT_EQ(a11y(main->assetName())->text(QAccessible::Name), "Item name");
  EXPECT_EQ(a11y(main->categoryCombo1())->text(QAccessible::Description), "Kinds");
  EXPECT_EQ(a11y(main->categoryCombo2())->text(QAccessible::Description), "Kinds (second)");
  EXPECT_EQ(labelsOf(main->categoryCombo2()), QStringList{"Kinds:"});
  EXPECT_EQ(a11y(main->customFldData2())->text(QAccessible::Name), "Colour");
  // A caption left empty keeps the field's last name rather than leaving it unnamed.
  EXPECT_EQ(a11y(main->customFldData6())->text(QAccessible::Name), "Custom 6");
  EXPECT_EQ(unnamedControls(main).join("\n").toStdString(), "");
}

TEST_F(AccessibleWindowsTest, ThePreferencesWindowNamesEveryControlAUserCanOperate) {
  Prefs* w = PrefsInstance();
  w->Show();
  QStringList checked;
  EXPECT_EQ(unnamedControls(w, &checked).join("\n").toStdString(), "");
  for (const char* name : {"changeButton", "saveButton", "dataLocFld", "pinCheckbox", "pinFld", "imagesCheckbox1"})
    EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  EXPECT_EQ(a11y(w->dataLocFld())->text(QAccessible::Name), "Current Data Location");
  EXPECT_EQ(a11y(w->pinFld())->text(QAccessible::Name), "Current Data PIN");
  EXPECT_EQ(a11y(w->saveButton())->text(QAccessible::Name), "Save Changes");
}

TEST_F(AccessibleWindowsTest, TheDatePickerNamesEveryControlAUserCanOperate) {
  mainWindowWithAnAsset();
  frmCalendar* w = frmCalendarInstance();
  w->prepare(QStringLiteral("3/14/2021"));
  QStringList checked;
  EXPECT_EQ(unnamedControls(w, &checked).join("\n").toStdString(), "");
  EXPECT_TRUE(checked.contains("PushButton2"));
  EXPECT_TRUE(checked.contains("ScrollBar1"));
  EXPECT_EQ(a11y(w->PushButton2())->text(QAccessible::Name), "Cancel");
  EXPECT_EQ(a11y(w->ScrollBar1())->text(QAccessible::Name), "March 2021");
}

TEST_F(AccessibleWindowsTest, TheCustomizationPinAndAboutWindowsNameEveryControlAUserCanOperate) {
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsCustomization"));
  CustomDefs* custom = CustomDefsInstance();
  ASSERT_TRUE(custom->LabelList_CellClick(0, 1, 5, 5));  // the custom label of the first row, open to edit
  QWidget* editor = custom->LabelList()->indexWidget(custom->LabelList()->listModel()->index(0, 1));
  ASSERT_NE(editor, nullptr);
  Home* home = HomeInstance();
  home->Show();
  About* about = AboutInstance();
  about->Timer1()->stop();  // the splash's start-up decision is no part of this test
  const struct {
    platform::Window* window;
    std::vector<const char*> reached;
  } cases[] = {
      {custom, {"LabelList", "SaveButton", "doneButton"}},
      {home, {"PIN", "okButton"}},
      {about, {}},  // a click anywhere hides it: nothing to name yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window->title().toStdString());
    QStringList checked;
    EXPECT_EQ(unnamedControls(c.window, &checked).join("\n").toStdString(), "");
    for (const char* name : c.reached) EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  }
  EXPECT_EQ(a11y(custom->LabelList())->text(QAccessible::Name), "Field Labels");
  EXPECT_EQ(a11y(editor)->text(QAccessible::Name).toStdString(),
            ("Custom Label for " + custom->LabelList()->cell(0, 0)).toStdString());
  EXPECT_EQ(a11y(home->PIN())->text(QAccessible::Name), "Please enter your PIN");
}
