// The location editor on a fixture database: its controls, list, form states and the
// three record commands, with their failures.
#include <QFileInfo>

#include "RefListFixture.h"
#include "app/App.h"

namespace {

using reflists::MainRefresh;

// Works the location editor through its controls and checks the window, the tables, the dialogs
// and the recorded refreshes after each command. Selecting a row loads nine fields and the hidden
// locID, which tells Save and Delete which record to act on. A successful save or delete refills
// the list and then notifies the main window, while a failed one leaves the list and the typed
// text alone. The last tests cover the window's lifetime and opening without a data folder.
class LocationWindowTest : public RefListTest {
 protected:
  // Stricter than looking at the buttons: each field must be both empty and disabled, and locID
  // must read -1, the value for no record. One leftover field is enough to fail it.
  static bool formEmptyAndIdle(LocationDef* w) {
    for (platform::TextField* f : w->formFields())
      if (!f->text().isEmpty() || f->isEnabled()) return false;
    return w->locID()->text() == "-1" && w->SaveButton()->isHidden() && w->DeleteButton()->isHidden() &&
           !w->AddNewButton()->isHidden();
  }
  // Values are matched to fields by position, so they must follow the order of formFields. A list
  // that is too short empties the remaining fields, because value returns an empty string past the
  // end.
  static void fill(LocationDef* w, const QStringList& values) {
    for (size_t i = 0; i < w->formFields().size(); ++i) w->formFields()[i]->setText(values.value(static_cast<int>(i)));
  }
};

TEST_F(LocationWindowTest, ControlsStandWhereTheDesignPutsThem) {
  LocationDef* w = LocationDefInstance();
  EXPECT_EQ(w->title(), "Location Definitions");
  EXPECT_EQ(w->contentWidth(), 708);
  EXPECT_EQ(w->contentHeight(), 426);
  EXPECT_FALSE(w->design().resizable);
  EXPECT_TRUE(w->isVisible());
  expectControls(w, {{"label1", {365, 65, 68, 21}, "Location:"},
                     {"locName", {439, 64, 240, 24}, "Location:"},
                     {"Rectangle1", {0, -2, 708, 48}, nullptr},
                     {"windowTitle", {170, 10, 426, 24}, "Location Definitions"},
                     {"logoCanvas", {2, 0, 132, 41}, nullptr},
                     {"LocationList", {8, 58, 330, 307}, nullptr},
                     {"Label2", {365, 99, 68, 21}, "Address 1:"},
                     {"locAddress1", {439, 98, 240, 24}, "Address 1:"},
                     {"Label3", {365, 133, 68, 21}, "Address 2:"},
                     {"locAddress2", {439, 132, 240, 24}, nullptr},
                     {"Label4", {365, 170, 68, 21}, "City:"},
                     {"locCity", {439, 169, 240, 24}, nullptr},
                     {"Label5", {365, 206, 68, 21}, "State:"},
                     {"locState", {439, 205, 240, 24}, nullptr},
                     {"Label6", {365, 240, 68, 21}, "Country:"},
                     {"locCountry", {439, 239, 240, 24}, nullptr},
                     {"Label7", {365, 274, 68, 21}, "Zipcode:"},
                     {"locZipcode", {439, 273, 112, 24}, nullptr},
                     {"Label8", {365, 310, 68, 21}, "Phone #"},
                     {"locPhone", {439, 309, 112, 24}, nullptr},
                     {"Label9", {365, 346, 68, 21}, "Email:"},
                     {"locEmail", {439, 345, 240, 24}, "Email:"},
                     {"SaveButton", {533, 383, 137, 27}, "Save Changes"},
                     {"AddNewButton", {186, 383, 137, 27}, "Add New Location"},
                     {"DeleteButton", {29, 383, 137, 27}, "Delete Location"},
                     {"locID", {350, 377, 47, 24}, nullptr},
                     {"doneButton", {413, 383, 85, 27}, "Done"}});
  // locID has a place in the design but is not for the user: it carries the id of the loaded
  // record.
  EXPECT_TRUE(w->locID()->isHidden());
  EXPECT_EQ(w->DeleteButton()->captionColor(), QColor(0x80, 0x00, 0x00));
  EXPECT_EQ(w->SaveButton()->backColor(), QColor(0xF2, 0xEB, 0xD0));
  // Without a focus policy the button takes no focus from a click or the Tab key, so the focus
  // stays in the field being edited.
  EXPECT_EQ(w->SaveButton()->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(w->logoCanvas()->backdrop().isNull());
  EXPECT_EQ(w->windowTitle()->textSize(), 20);
}

TEST_F(LocationWindowTest, OpensWithCountsSortedByNameAndAnIdleForm) {
  const qint64 attic = addLocation("attic");
  const qint64 barn = addLocation("Barn");
  // The last argument is the asset's location, so attic gets three assets and Barn none.
  for (int i = 0; i < 3; ++i) addAsset("x", {}, {}, {}, -1, -1, -1, -1, attic);
  LocationDef* w = LocationDefInstance();
  platform::ListBox* list = w->LocationList();
  EXPECT_TRUE(list->hasHeading());
  EXPECT_EQ(list->heading(0), "Location Name");
  EXPECT_EQ(list->heading(1), "# Assigned");
  EXPECT_EQ(list->columnWidths(), "250,80");
  // The list's own sort at open ignores case.
  EXPECT_EQ(listColumn(list), QStringList({"attic", "Barn"}));
  // Barn is listed with 0: a location without assets must not drop out of the count.
  EXPECT_EQ(listColumn(list, 1), QStringList({"3", "0"}));
  EXPECT_EQ(list->rowTag(1), QString::number(barn));
  EXPECT_EQ(list->listIndex(), -1);
  EXPECT_TRUE(formEmptyAndIdle(w));
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_TRUE(refreshes.empty());

  // A heading click sorts by the column's text: "10" before "2".
  for (int i = 0; i < 7; ++i) addAsset("y", {}, {}, {}, -1, -1, -1, -1, attic);
  // With these two Barn has 2, and attic has 3 + 7 = 10, a pair that sorts differently as text and
  // as numbers.
  addAsset("z", {}, {}, {}, -1, -1, -1, -1, barn);
  addAsset("z", {}, {}, {}, -1, -1, -1, -1, barn);
  // The assets were written straight to the database, so the open list needs a refill to count
  // them.
  w->fillLocationsList();
  list->pressHeader(1);
  EXPECT_EQ(listColumn(list, 1), QStringList({"10", "2"}));
}

TEST_F(LocationWindowTest, SelectingLoadsAndAClickBelowTheRowsDeselects) {
  const qint64 id = addLocation("home");
  // The address and email are set in SQL so that the checks below can tell loaded values from
  // defaults.
  exec("UPDATE tblLocations SET cAddress1='1 Main', cEmail='a@b' WHERE iLocID=?", {id});
  LocationDef* w = LocationDefInstance();
  clickRow(w->LocationList(), 0);
  EXPECT_EQ(w->locID()->text(), QString::number(id));
  EXPECT_EQ(w->locName()->text(), "home");
  EXPECT_EQ(w->locAddress1()->text(), "1 Main");
  EXPECT_EQ(w->locEmail()->text(), "a@b");
  EXPECT_TRUE(w->locName()->isEnabled());
  EXPECT_TRUE(w->AddNewButton()->isHidden());
  EXPECT_FALSE(w->SaveButton()->isHidden());
  EXPECT_FALSE(w->DeleteButton()->isHidden());

  // Leaves an unsaved edit in the form, so that deselecting has something to discard.
  w->locName()->setText("edited");
  clickBelowRows(w->LocationList());
  EXPECT_EQ(w->LocationList()->listIndex(), -1);
  EXPECT_TRUE(formEmptyAndIdle(w));
  EXPECT_EQ(text("SELECT cName FROM tblLocations"), "home");  // the edit went without a question
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(LocationWindowTest, AddNewStoresAPlaceholderAtTheEndOfTheList) {
  addLocation("zoo");
  LocationDef* w = LocationDefInstance();
  w->AddNewButton()->press();
  platform::ListBox* list = w->LocationList();
  ASSERT_EQ(list->rowCount(), 2);
  // The new row comes after "zoo" although its name sorts earlier: it is appended, and the list is
  // not sorted again.
  EXPECT_EQ(list->cell(1, 0), "NEW LOCATION");
  EXPECT_EQ(list->cell(1, 1), "0");
  EXPECT_EQ(list->listIndex(), 1);
  // Finding the name in the table shows that Add New stores the record at once, before any Save.
  const QString id = text("SELECT iLocID FROM tblLocations WHERE cName='NEW LOCATION'");
  EXPECT_EQ(list->rowTag(1), id);
  EXPECT_EQ(w->locID()->text(), id);
  EXPECT_EQ(w->locName()->text(), "NEW LOCATION");
  EXPECT_TRUE(w->locName()->isEnabled());
  // The main window is not told about a placeholder; the refresh comes with a save or a delete.
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(LocationWindowTest, SaveWritesTheNineFieldsThenRefreshesTheMainWindow) {
  addLocation("b");
  const qint64 id = addLocation("m");
  LocationDef* w = LocationDefInstance();
  // Selects by id, so the test edits the intended record wherever the list has placed it.
  w->LocationList()->setListIndex(rowOfTag(w->LocationList(), QString::number(id)));
  // In formFields order. The name has both kinds of quote, which would break a statement built by
  // pasting text together.
  const QStringList values{"A's \"place\"", "ad1", "ad2", "city", "st", "co", "zip", "ph", "em"};
  fill(w, values);
  w->SaveButton()->press();

  EXPECT_TRUE(dialogs.shown().empty());
  // In SQL, joining with NULL gives NULL, so one NULL column would spoil the whole result. The
  // last three columns have no field in the form, and the expected "orgdescimg" shows that saving
  // leaves them as they were.
  EXPECT_EQ(text("SELECT cName||'|'||cAddress1||'|'||cAddress2||'|'||cCity||'|'||cState||'|'||cCountry||'|'||"
                 "cZipcode||'|'||cPhone||'|'||cEmail||'|'||cOrg||cDesc||cImage FROM tblLocations WHERE iLocID=?",
                 {id}),
            values.join('|') + "|orgdescimg");
  // Refilled in plain text order, the saved row selected and loaded again.
  EXPECT_EQ(listColumn(w->LocationList()), QStringList({"A's \"place\"", "b"}));
  // The record was in row 1 as "m" and moves to row 0 under its new name, so the selection has to
  // follow the id and not the old row number.
  EXPECT_EQ(w->LocationList()->listIndex(), 0);
  EXPECT_EQ(w->locID()->text(), QString::number(id));
  EXPECT_EQ(w->locZipcode()->text(), "zip");
  // The vectors are compared in order: the view filter is refreshed before the locations popup,
  // and each just once.
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::LocationsPopup}));
}

TEST_F(LocationWindowTest, DeleteAsksThenTakesTheReferencesWithIt) {
  const qint64 id = addLocation("gone");
  const qint64 other = addLocation("stays");
  const qint64 a = addAsset("a", {}, {}, {}, -1, -1, -1, -1, id);
  const qint64 b = addAsset("b", {}, {}, {}, -1, -1, -1, -1, other);
  LocationDef* w = LocationDefInstance();
  // Row 0 is "gone", which sorts before "stays".
  w->LocationList()->setListIndex(0);

  // Answering No must leave the record, the form and the main window untouched, which the next
  // checks confirm.
  dialogs.queueAnswer(false);
  w->DeleteButton()->press();
  EXPECT_EQ(dialogs.questions(), QStringList({"Are you sure you want to delete this location?"}));
  EXPECT_EQ(rows("tblLocations"), 2);
  EXPECT_EQ(w->locName()->text(), "gone");
  EXPECT_TRUE(refreshes.empty());

  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(listColumn(w->LocationList()), QStringList({"stays"}));
  // The asset itself survives; only its reference is reset to -1, so it does not point at a
  // missing location.
  EXPECT_EQ(text("SELECT iLocID FROM tblAssets WHERE iAssetID=?", {a}), "-1");
  // An asset at another location keeps its reference, so the reset is limited to the deleted id.
  EXPECT_EQ(text("SELECT iLocID FROM tblAssets WHERE iAssetID=?", {b}), QString::number(other));
  EXPECT_TRUE(formEmptyAndIdle(w));
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::LocationsPopup}));
}

TEST_F(LocationWindowTest, FailuresAreReportedAndChangeNothingOnScreen) {
  const qint64 id = addLocation("home");
  const qint64 a = addAsset("a", {}, {}, {}, -1, -1, -1, -1, id);
  LocationDef* w = LocationDefInstance();
  w->LocationList()->setListIndex(0);
  w->locName()->setText("typed");

  refuse("UPDATE", "tblLocations");
  w->SaveButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: UPDATE refused");
  EXPECT_EQ(w->locName()->text(), "typed");
  EXPECT_EQ(text("SELECT cName FROM tblLocations"), "home");

  refuse("DELETE", "tblLocations");
  // Without a queued Yes the command would stop at the question and never reach the refused
  // DELETE.
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: DELETE refused");
  EXPECT_EQ(listColumn(w->LocationList()), QStringList({"home"}));
  // The text typed before the first failure has now outlasted two of them, so the user can still
  // try again.
  EXPECT_EQ(w->locName()->text(), "typed");
  // A refused delete must not leave the references cleared, or the asset would lose a location
  // that still exists.
  EXPECT_EQ(text("SELECT iLocID FROM tblAssets WHERE iAssetID=?", {a}), QString::number(id));

  // Deselecting brings back Add New, which is hidden while a record is loaded.
  w->LocationList()->setListIndex(-1);
  refuse("INSERT", "tblLocations");
  w->AddNewButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: INSERT refused");
  EXPECT_EQ(w->LocationList()->rowCount(), 1);
  EXPECT_TRUE(formEmptyAndIdle(w));
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(LocationWindowTest, SavingARowDeletedMeanwhileWritesNothing) {
  addLocation("home");
  LocationDef* w = LocationDefInstance();
  w->LocationList()->setListIndex(0);
  // Removes the record behind the open window, whose form still holds the old id.
  exec("DELETE FROM tblLocations");
  w->locName()->setText("typed");
  w->SaveButton()->press();
  // Compares the whole list, so a second message for the same failure would fail the test.
  EXPECT_EQ(dialogs.notices(), QStringList({"This location is no longer in the database; nothing was saved."}));
  // Still empty: a save that finds no row to update must not insert one and so bring the deleted
  // record back.
  EXPECT_EQ(rows("tblLocations"), 0);
  EXPECT_EQ(w->locName()->text(), "typed");
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(LocationWindowTest, DoneHidesAndKeepsTheFormTheCloseBoxStartsAfresh) {
  addLocation("home");
  LocationDef* w = LocationDefInstance();
  w->LocationList()->setListIndex(0);
  // This text exists only in the form, so finding it later proves that the window was kept and not
  // rebuilt.
  w->locCity()->setText("unsaved");
  w->doneButton()->press();
  EXPECT_FALSE(w->isVisible());
  App app;
  EXPECT_TRUE(app._SettingsLocation_Action());
  EXPECT_TRUE(w->isVisible());
  // The same pointer means that the menu action showed the hidden window again instead of creating
  // a second one.
  EXPECT_EQ(LocationDefInstance(), w);
  EXPECT_EQ(w->locCity()->text(), "unsaved");

  w->close();
  // Closing deletes the window through a deferred event, and no event loop runs here to process
  // it, so it is delivered by hand. From here on w is dangling and must not be used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<LocationDef>());
  LocationDef* fresh = LocationDefInstance();
  EXPECT_EQ(fresh->LocationList()->rowCount(), 1);
  EXPECT_TRUE(formEmptyAndIdle(fresh));
}

TEST_F(LocationWindowTest, WithNoDataFolderTheMissingDatabaseIsReportedAndNothingIsCreated) {
  // Has to come before the window is created, since the database is opened while it is being set
  // up.
  Module1::gDataFolder.clear();
  LocationDef* w = LocationDefInstance();
  ASSERT_FALSE(dialogs.notices().isEmpty());
  EXPECT_TRUE(dialogs.notices().first().startsWith("Database does not exist at: "));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->LocationList()->rowCount(), 0);
  // The window stays usable without a connection: the insert fails and no row appears in the list.
  w->AddNewButton()->press();
  EXPECT_EQ(w->LocationList()->rowCount(), 0);
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  // With an empty folder the path could shrink to the bare file name, and SQLite can create a
  // missing file on opening, which would leave a stray database in the working directory.
  EXPECT_FALSE(QFileInfo::exists("stowbook.sqlite"));
}

}  // namespace
