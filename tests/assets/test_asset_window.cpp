// The main window's asset records on a fixture database: list, popups, load, change
// tracking, saving and navigation, driven through the window's own handlers.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "AssetFixture.h"
#include "app/DataFolderLoss.h"
#include "datatools/ToolDatabase.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/PhotoFiles.h"
#include "platform/Dialogs.h"
#include "reporting/ReportFile.h"
#include "settings/FieldCaptions.h"
#include "support/FileSizeLimit.h"

namespace {

const QString kQuestion = QStringLiteral("Changes were made to the current item...do you want to save it?");

class AssetWindowTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    exec("INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Furniture', 3), ('Art', 5)");
    exec("INSERT INTO tblInsPolicies (cPolicyNum, cPolicyName, iPolicyID) VALUES ('A-100', 'Home', 7), "
         "('', 'Rider', 8)");
    exec("INSERT INTO tblLocations (cName, iLocID) VALUES ('Attic', 11), ('Cellar', 12)");
  }
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }

  AssetDef* open() {
    w = AssetDefInstance();
    return w;
  }

  // Selects the list row of the asset, as a click would.
  void choose(qint64 id) {
    const int row = rowOf(id);
    ASSERT_GE(row, 0) << "asset " << id << " is not listed";
    w->AssetList()->setListIndex(row);
  }
  int rowOf(qint64 id) const {
    for (int i = 0; i < w->AssetList()->rowCount(); ++i)
      if (w->AssetList()->cell(i, 3) == QString::number(id)) return i;
    return -1;
  }
  static void selectTag(platform::PopupMenu* popup, const QString& tag) {
    for (int i = 0; i < popup->rowCount(); ++i)
      if (popup->rowTag(i) == tag) return popup->setListIndex(i);
    ADD_FAILURE() << "no row tagged " << tag.toStdString() << " in " << popup->objectName().toStdString();
  }
  Module1::customTextField* custom(int n) const {
    return qobject_cast<Module1::customTextField*>(w->controlByName(QStringLiteral("customFldData%1").arg(n)));
  }
  QVariant column(const QString& table, const QString& name, qint64 id) {
    auto rs = db().select(QStringLiteral("SELECT %1 FROM %2 WHERE iAssetID=?").arg(name, table), {id});
    EXPECT_TRUE(rs && !rs->eof()) << table.toStdString() << " row of " << id;
    return rs && !rs->eof() ? rs->value(name) : QVariant();
  }
  int assetCount() {
    auto rs = db().select("SELECT count(*) AS n FROM tblAssets");
    return rs ? rs->integer("n") : -1;
  }
  QStringList visibleButtons() const {
    QStringList out;
    for (QWidget* b : {static_cast<QWidget*>(w->prevAssetButton()), static_cast<QWidget*>(w->nextAssetButton()),
                       static_cast<QWidget*>(w->AddNewButton()), static_cast<QWidget*>(w->SaveButton()),
                       static_cast<QWidget*>(w->SaveAsCopyButton()), static_cast<QWidget*>(w->cancelButton()),
                       static_cast<QWidget*>(w->DeleteButton())})
      if (!b->isHidden()) out << b->objectName();
    return out;
  }
  bool dirty() const { return w->bChangesMade && !w->fldLastChanged.isEmpty(); }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
};

// ---- List -------------------------------------------------------------------------------

TEST_F(AssetWindowTest, ListShowsAssetsWithDetailsInNameOrderAndCountsThem) {
  const qint64 b = addAsset("bowl", "$12.00");
  const qint64 a = addAsset("Anvil", "$80");
  addAsset("ghost", {}, {}, {}, -1, -1, -1, -1, -1, /*withDetails=*/false);
  const qint64 c = addAsset("  clock", "");
  open();

  platform::ListBox* list = w->AssetList();
  ASSERT_EQ(list->rowCount(), 3);
  const QStringList expected[] = {{"  clock", "", "date of   clock", QString::number(c)},
                                  {"Anvil", "$80", "date of Anvil", QString::number(a)},
                                  {"bowl", "$12.00", "date of bowl", QString::number(b)}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(list->cell(r, col), expected[r][col]) << r << "," << col;
  EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 3");
  EXPECT_EQ(list->listIndex(), -1);
  EXPECT_EQ(w->assetID()->text(), "-1");

  // A refill selects the shown asset again; the list-end rule then sees every row.
  choose(b);
  w->fillAssetList();
  EXPECT_EQ(list->cell(list->listIndex(), 3), QString::number(b));
  EXPECT_TRUE(w->nextAssetButton()->isHidden());
  EXPECT_FALSE(w->prevAssetButton()->isHidden());

  // A failed query empties the list and says why, rather than passing for "nothing found".
  exec("ALTER TABLE tblAssetDetails RENAME COLUMN cPrice TO cGone");
  w->fillAssetList();
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 0");
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Sorry, an error occurred: ")) << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.notices()[0].contains("cPrice")) << dialogs.notices()[0].toStdString();
  EXPECT_FALSE(Module1::gDataFolder.isEmpty());
}

TEST_F(AssetWindowTest, ListFollowsViewFilterAndSearchTermsAsBoundValues) {
  const qint64 quote = addAsset("O'Brien lamp", {}, "oak base");
  const qint64 lamp = addAsset("lamp", {}, "pine");
  const qint64 oak = addAsset("chest", {}, {}, "oak", 3);
  const qint64 second = addAsset("stool", {}, {}, {}, 5, 3);
  open();
  auto listed = [&] {
    QSet<QString> ids;
    for (int i = 0; i < w->AssetList()->rowCount(); ++i) ids << w->AssetList()->cell(i, 3);
    return ids;
  };
  auto ids = [](std::initializer_list<qint64> list) {
    QSet<QString> out;
    for (qint64 id : list) out << QString::number(id);
    return out;
  };

  struct Case {
    const char* name;
    QString viewTag;
    bool search;
    QString term1, connective, term2;
    QSet<QString> expected;
  };
  const Case cases[] = {
      {"all", "-1", false, {}, "OR", {}, ids({quote, lamp, oak, second})},
      {"first category only", "CATEGORY-3", false, {}, "OR", {}, ids({oak})},
      {"search ignores the view filter", "CATEGORY-3", true, "lamp", "OR", {}, ids({quote, lamp})},
      {"quote in a term", "-1", true, "O'Brien", "OR", {}, ids({quote})},
      {"AND means both terms", "-1", true, "lamp", "AND", "oak", ids({quote})},
      {"OR means either term", "-1", true, "lamp", "OR", "oak", ids({quote, lamp, oak})},
      {"only the second term", "-1", true, {}, "AND", "pine", ids({lamp})},
  };
  w->srchCombo1()->setListIndex(-1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->ViewBox1()->blockSignals(true);
    w->ViewBox1()->deleteAllRows();
    w->ViewBox1()->addRow("view", c.viewTag);
    w->ViewBox1()->setListIndex(0);
    w->ViewBox1()->blockSignals(false);
    w->bSearchMode = c.search;
    w->srchBox1()->setText(c.term1);
    w->srchBox2()->setText(c.term2);
    w->srchCombo1()->setListIndex(c.connective == "AND" ? 0 : 1);
    w->fillAssetList();
    EXPECT_EQ(listed(), c.expected);
    EXPECT_EQ(w->totalNumAssetsLabel()->text(), QStringLiteral("Total # of Assets: %1").arg(c.expected.size()));
  }
}

// ---- Popups -----------------------------------------------------------------------------

TEST_F(AssetWindowTest, PopupsListReferencesAndSelectOnlyWhatTheHiddenFieldNames) {
  open();
  struct Case {
    QString hidden;
    int row;
  };
  const Case cases[] = {{"-1", -1}, {"5", 1}, {"3", 2}, {"03", -1}, {"", -1}, {"99", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden.toStdString());
    w->categoryCombo1()->setListIndex(-1);
    w->catID1()->setText(c.hidden);
    w->catID2()->setText("3");
    w->fillCategoryPopups();
    w->fillPolicyPopups();
    EXPECT_EQ(w->categoryCombo1()->listIndex(), c.row);
    EXPECT_EQ(w->categoryCombo2()->listIndex(), 2);
  }
  platform::PopupMenu* p = w->policyCombo2();
  ASSERT_EQ(p->rowCount(), 3);
  EXPECT_EQ(p->rowText(0), "");
  EXPECT_EQ(p->rowTag(0), "-1");
  EXPECT_EQ(p->rowText(1), "Rider");  // no number: the name alone, no leading blank
  EXPECT_EQ(p->rowText(2), "A-100 Home");
  EXPECT_EQ(p->rowTag(2), "7");

  // Filling twice gives the same rows and selection.
  w->locID()->setText("12");
  w->fillLocationsPopup();
  w->fillLocationsPopup();
  EXPECT_EQ(w->locationCombo()->rowCount(), 3);
  EXPECT_EQ(w->locationCombo()->rowTag(w->locationCombo()->listIndex()), "12");

  // A failed statement still leaves the empty row.
  exec("DROP TABLE tblLocations");
  w->fillLocationsPopup();
  EXPECT_EQ(w->locationCombo()->rowCount(), 1);
  EXPECT_EQ(w->locationCombo()->rowTag(0), "-1");
  EXPECT_EQ(w->locationCombo()->listIndex(), -1);
}

TEST_F(AssetWindowTest, RefillAskedForByAnotherWindowKeepsTheFormsChangeState) {
  const qint64 id = addAsset("desk", {}, {}, {}, 3, -1, 7, -1, 11);
  open();
  choose(id);
  ASSERT_FALSE(dirty());

  // Clean stays clean.
  w->fillPolicyPopups();
  w->fillLocationsPopup();
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_TRUE(dialogs.questions().isEmpty());

  // A pending choice survives the refill, and the form stays dirty.
  selectTag(w->policyCombo1(), "8");
  ASSERT_TRUE(dirty());
  w->fillPolicyPopups();
  EXPECT_TRUE(dirty());
  EXPECT_EQ(w->fldLastChanged, "policyCombo1");
  EXPECT_EQ(w->policyCombo1()->selectedTag(), "8");
}

// ---- Loading ----------------------------------------------------------------------------

TEST_F(AssetWindowTest, LoadFillsEveryFieldAndLeavesTheFormClean) {
  const QString longName(40000, QLatin1Char('n'));
  exec("INSERT INTO tblAssets (iAssetID,cAsset,dtPurchased,cValue,iCatID,iCatID2,iPolicyID,iPolicyID2,iLocID) "
       "VALUES (21,?, '3/15/2015', 'ignored', -1, 5, 8, NULL, 12)",
       {longName});
  exec("INSERT INTO tblAssetDetails (iAssetID,cName,cPrice,cReplacementCost,cDescription,cSerial,cModel,"
       "bAppraisal,bReceipt,cPurchasedFrom,cWilledTo,cRoom,cNotes) VALUES (21,'x','  99','$1,200','line 1\r\nline "
       "2','SN','MD',1,0,'shop','heir','attic','n1\rn2')");
  exec("INSERT INTO tblAssetCustom (iAssetID,cFld1,cFld8,cFld15) VALUES (21,'c1','c8','c15')");
  const qint64 other = addAsset("zeta");
  exec("UPDATE tblAssetCustom SET cFld2='leftover' WHERE iAssetID=?", {other});
  open();
  choose(other);
  choose(21);

  EXPECT_EQ(w->assetID()->text(), "21");
  EXPECT_EQ(w->assetName()->text(), longName);  // never cut
  EXPECT_EQ(w->datePurchased()->text(), "3/15/2015");
  EXPECT_EQ(w->price()->text(), "  99");
  EXPECT_EQ(w->replacementCost()->text(), "$1,200");
  EXPECT_EQ(w->description()->text().split('\n'), QStringList({"line 1", "line 2"}));
  EXPECT_EQ(w->serialNum()->text(), "SN");
  EXPECT_EQ(w->modelNum()->text(), "MD");
  EXPECT_TRUE(w->chkAppraisalDone()->value());
  EXPECT_FALSE(w->chkReceiptCaptured()->value());
  EXPECT_EQ(w->purchasedFrom()->text(), "shop");
  EXPECT_EQ(w->willedTo()->text(), "heir");
  EXPECT_EQ(w->roomArea()->text(), "attic");
  EXPECT_EQ(custom(1)->text(), "c1");
  EXPECT_EQ(custom(2)->text(), "");  // not the other asset's value
  EXPECT_EQ(custom(15)->text(), "c15");
  EXPECT_EQ((QStringList{w->catID1()->text(), w->catID2()->text(), w->policyID1()->text(), w->policyID2()->text(),
                         w->locID()->text()}),
            (QStringList{"-1", "5", "8", "", "12"}));
  EXPECT_EQ(w->categoryCombo1()->listIndex(), -1);
  EXPECT_EQ(w->categoryCombo2()->selectedTag(), "5");
  EXPECT_EQ(w->policyCombo1()->selectedTag(), "8");
  EXPECT_EQ(w->policyCombo2()->listIndex(), -1);
  EXPECT_EQ(w->locationCombo()->selectedTag(), "12");
  EXPECT_EQ(Module1::gSelectedAssetID, 21);
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_TRUE(w->fldLastChanged.isEmpty());
  EXPECT_FALSE(w->bLoadingAssetInfo);
  EXPECT_TRUE(w->assetName()->isEnabled());
  EXPECT_EQ(visibleButtons(), QStringList({"nextAssetButton", "SaveButton", "SaveAsCopyButton", "cancelButton",
                                           "DeleteButton"}));

  // A missing custom row empties the custom fields instead of keeping another asset's.
  exec("DELETE FROM tblAssetCustom WHERE iAssetID=21");
  choose(other);
  choose(21);
  EXPECT_EQ(custom(2)->text(), "");
  EXPECT_EQ(custom(1)->text(), "");
}

// ---- Change tracking --------------------------------------------------------------------

TEST_F(AssetWindowTest, EveryEditableControlMakesTheFormDirtyAndNamesItself) {
  const qint64 id = addAsset("desk");
  open();
  choose(id);
  QStringList names = mainwindow::assetFieldNames();  // datePurchased included
  names << mainwindow::kCheckBoxes << mainwindow::kPopups;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    w->bChangesMade = false;
    w->fldLastChanged.clear();
    QWidget* c = w->controlByName(name);
    if (auto* f = qobject_cast<platform::TextField*>(c)) f->setText(f->text() + "x");
    else if (auto* a = qobject_cast<platform::TextArea*>(c)) a->setText(a->text() + "x");
    else if (auto* b = qobject_cast<platform::CheckBox*>(c)) b->setValue(!b->value());
    else if (auto* p = qobject_cast<platform::PopupMenu*>(c)) p->setListIndex(p->listIndex() == 1 ? 2 : 1);
    EXPECT_TRUE(w->bChangesMade);
    EXPECT_EQ(w->fldLastChanged, name);
  }

  // A disabled popup marks the form without naming itself; a load names without marking.
  w->fldLastChanged.clear();
  w->bChangesMade = false;
  w->locationCombo()->setEnabled(false);
  w->locationCombo()->setListIndex(w->locationCombo()->listIndex() == 1 ? 2 : 1);
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_TRUE(w->fldLastChanged.isEmpty());
  w->locationCombo()->setEnabled(true);
  w->bChangesMade = false;
  w->bLoadingAssetInfo = true;
  w->serialNum()->setText("during load");
  w->bLoadingAssetInfo = false;
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "serialNum");
}

TEST_F(AssetWindowTest, LeavingADirtyAssetAsksAndSavesOnYes) {
  const qint64 a = addAsset("apple");
  const qint64 b = addAsset("banana");
  open();
  choose(a);

  // Clean: nothing asked.
  EXPECT_TRUE(w->checkForChanges());
  EXPECT_TRUE(dialogs.questions().isEmpty());

  // No: the edit is dropped when the other asset loads over it.
  w->serialNum()->setText("dropped");
  dialogs.queueAnswer(false);
  choose(b);
  EXPECT_EQ(dialogs.questions(), QStringList({kQuestion}));
  EXPECT_EQ(dialogs.shown().back().defaultButton, QMessageBox::Yes);  // Enter keeps the edits
  EXPECT_EQ(w->assetID()->text(), QString::number(b));
  EXPECT_EQ(column("tblAssetDetails", "cSerial", a).toString(), "");

  // Yes: saved, the saved asset stays shown and selected, the note shows.
  w->serialNum()->setText("kept");
  dialogs.queueAnswer(true);
  choose(a);
  EXPECT_EQ(dialogs.questions().size(), 2);
  EXPECT_EQ(column("tblAssetDetails", "cSerial", b).toString(), "kept");
  EXPECT_EQ(w->assetID()->text(), QString::number(b));
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(b));
  EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
  EXPECT_FALSE(w->bJustSaved);
  EXPECT_FALSE(dirty());

  // The purchase date counts as an edit like any other field.
  w->datePurchased()->setText("1/2/2003");
  EXPECT_TRUE(dirty());
  dialogs.queueAnswer(false);
  EXPECT_TRUE(w->checkForChanges());
  EXPECT_EQ(dialogs.questions().size(), 3);
}

TEST_F(AssetWindowTest, YesWhoseSaveFailsKeepsTheFormAndStops) {
  const qint64 a = addAsset("apple");
  const qint64 b = addAsset("banana");
  open();
  choose(a);
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON tblAssetDetails BEGIN SELECT RAISE(ABORT, 'details refused'); END");
  w->serialNum()->setText("edit");
  dialogs.queueAnswer(true);
  choose(b);

  EXPECT_EQ(dialogs.notices(), QStringList({"Sorry, an error occurred: details refused"}));
  EXPECT_EQ(w->assetID()->text(), QString::number(a));
  EXPECT_EQ(w->serialNum()->text(), "edit");
  EXPECT_TRUE(dirty());
  EXPECT_EQ(w->saveMsgText()->text(), "");
  EXPECT_FALSE(w->bJustSaved);
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(a));
  EXPECT_EQ(column("tblAssets", "cAsset", a).toString(), "apple");  // nothing half written

  // Quitting is held back the same way.
  dialogs.queueSaveChoice(platform::SaveChoice::Save);
  EXPECT_FALSE(mainWindowAllowsQuit());
}

// ---- Saving -----------------------------------------------------------------------------

TEST_F(AssetWindowTest, SaveWritesTheFormsColumnsOnTheUpdatePath) {
  exec("INSERT INTO tblAssets (iAssetID,cAsset,cFile) VALUES (30,'old','keep.me')");
  exec("INSERT INTO tblAssetDetails (iAssetID,cOther,cDescription,cNotes) VALUES (30,'other','d1\r\nd2','n1\rn2')");
  // No custom row: the save adds it.
  open();
  choose(30);

  w->assetName()->setText(" new name");
  w->datePurchased()->setText("12/31/1999");
  w->replacementCost()->setText("$5");
  w->price()->setText("4.50");
  w->serialNum()->setText("S");
  w->modelNum()->setText("M");
  w->purchasedFrom()->setText("fair");
  w->willedTo()->setText("niece");
  w->roomArea()->setText("hall");
  w->chkReceiptCaptured()->setValue(true);
  w->notes()->setText("typed\nnotes");
  for (int n = 1; n <= 15; ++n) custom(n)->setText(QStringLiteral("f%1").arg(n));
  selectTag(w->categoryCombo1(), "3");
  selectTag(w->policyCombo2(), "7");
  selectTag(w->locationCombo(), "11");
  w->SaveButton()->press();

  const std::vector<std::tuple<QString, QString, QVariant>> expected = {
      {"tblAssets", "cAsset", " new name"},         {"tblAssets", "cValue", "$5"},
      {"tblAssets", "dtPurchased", "12/31/1999"},   {"tblAssets", "iCatID", 3},
      {"tblAssets", "iCatID2", -1},                 {"tblAssets", "iPolicyID", -1},
      {"tblAssets", "iPolicyID2", 7},               {"tblAssets", "iLocID", 11},
      {"tblAssets", "cFile", "keep.me"},            {"tblAssetDetails", "cName", " new name"},
      {"tblAssetDetails", "cDatePurch", "12/31/1999"}, {"tblAssetDetails", "cPrice", "4.50"},
      {"tblAssetDetails", "cReplacementCost", "$5"}, {"tblAssetDetails", "cSerial", "S"},
      {"tblAssetDetails", "cModel", "M"},           {"tblAssetDetails", "cPurchasedFrom", "fair"},
      {"tblAssetDetails", "cWilledTo", "niece"},    {"tblAssetDetails", "cRoom", "hall"},
      {"tblAssetDetails", "cOther", ""},            {"tblAssetDetails", "cDescription", "d1\r\nd2"},
      {"tblAssetDetails", "cNotes", "typed\nnotes"}, {"tblAssetCustom", "cFld1", "f1"},
      {"tblAssetCustom", "cFld15", "f15"},
  };
  for (const auto& [table, name, value] : expected)
    EXPECT_EQ(column(table, name, 30).toString(), value.toString()) << table.toStdString() << "." << name.toStdString();
  EXPECT_TRUE(column("tblAssetDetails", "bReceipt", 30).toBool());
  EXPECT_FALSE(column("tblAssetDetails", "bAppraisal", 30).toBool());
  EXPECT_EQ(count("tblAssets", 30) + count("tblAssetDetails", 30) + count("tblAssetCustom", 30), 3);
  EXPECT_EQ(assetCount(), 1);

  EXPECT_EQ(w->assetID()->text(), "30");
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 0), " new name");
  EXPECT_FALSE(dirty());
  EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
  EXPECT_EQ(visibleButtons(), QStringList({"SaveButton", "SaveAsCopyButton", "cancelButton", "DeleteButton"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->saveMsgText()->text().isEmpty(); }, 3000));
}

TEST_F(AssetWindowTest, SaveAsCopyMakesANewAssetAndLeavesTheOriginalAlone) {
  const qint64 id = addAsset("vase", "$3", "blue", {}, 5);
  open();
  choose(id);
  w->assetName()->setText("vase copy");

  dialogs.queueAnswer(false);
  w->SaveAsCopyButton()->press();
  EXPECT_EQ(assetCount(), 1);
  EXPECT_EQ(w->assetID()->text(), QString::number(id));
  EXPECT_TRUE(dirty());

  dialogs.queueAnswer(true);
  w->SaveAsCopyButton()->press();
  EXPECT_EQ(dialogs.questions().last(),
            "This action will save the current details as a new asset...ok to continue?");
  ASSERT_EQ(assetCount(), 2);
  const qint64 copy = w->assetID()->text().toLongLong();
  EXPECT_GT(copy, id);
  EXPECT_EQ(column("tblAssets", "cAsset", copy).toString(), "vase copy");
  EXPECT_EQ(column("tblAssets", "iCatID", copy).toInt(), 5);
  EXPECT_EQ(column("tblAssetDetails", "cDescription", copy).toString(), "blue");
  EXPECT_EQ(count("tblAssetCustom", copy), 1);
  EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "vase");
  EXPECT_EQ(column("tblAssetDetails", "cOther", id).toString(), "other");
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(copy));
  EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
}

TEST_F(AssetWindowTest, NewAssetIsInsertedAcrossThreeTablesOnce) {
  addAsset("anchor");
  open();
  w->clearAssetFields();
  w->enableAssetFields();
  w->assetName()->setByCode("new thing");
  w->notes()->setText("note");
  w->fillLocationsPopup();
  selectTag(w->locationCombo(), "12");
  ASSERT_TRUE(w->SaveAsset());

  const qint64 id = w->assetID()->text().toLongLong();
  ASSERT_GT(id, 0);
  EXPECT_EQ(count("tblAssets", id) + count("tblAssetDetails", id) + count("tblAssetCustom", id), 3);
  EXPECT_EQ(column("tblAssets", "iLocID", id).toInt(), 12);
  EXPECT_EQ(column("tblAssets", "iCatID", id).toInt(), -1);
  EXPECT_EQ(column("tblAssetDetails", "cNotes", id).toString(), "note");
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(id));

  // Saving again updates the same rows.
  w->assetName()->setText("renamed");
  ASSERT_TRUE(w->SaveAsset());
  EXPECT_EQ(assetCount(), 2);
  EXPECT_EQ(column("tblAssetDetails", "cName", id).toString(), "renamed");
}

TEST_F(AssetWindowTest, FailedInsertLeavesNoRowsAndTheFormDirty) {
  addAsset("anchor");
  open();
  exec("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetCustom BEGIN SELECT RAISE(ABORT, 'custom refused'); END");
  w->clearAssetFields();
  w->enableAssetFields();
  w->assetName()->setText("doomed");
  w->SaveButton()->press();

  EXPECT_EQ(dialogs.notices(), QStringList({"DB Error: custom refused"}));
  EXPECT_EQ(assetCount(), 1);
  auto rs = db().select("SELECT count(*) AS n FROM tblAssetDetails WHERE cName='doomed'");
  EXPECT_EQ(rs->integer("n"), 0);
  EXPECT_EQ(w->assetID()->text(), "-1");
  EXPECT_TRUE(dirty());
  EXPECT_EQ(w->saveMsgText()->text(), "");
  EXPECT_EQ(w->AssetList()->rowCount(), 1);
  EXPECT_FALSE(w->SaveButton()->isHidden());  // the form still holds the unsaved asset
}

TEST_F(AssetWindowTest, FailedPhotoStepRollsBackTheRowsAndKeepsTheForm) {
  const QString blocker = QDir(Module1::gDataFolder).filePath("photos");
  for (const bool inRows : {false, true}) {
    SCOPED_TRACE(inRows ? "rows" : "files");
    Module1::gImagesInDatabase = inRows;
    open();
    dialogs.clear();
    // Rows mode: the photo row is refused; files mode: "photos" is a file, not a folder.
    if (inRows) {
      exec("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetImages BEGIN SELECT RAISE(ABORT, 'no photos'); END");
    } else {
      QFile file(blocker);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    w->clearAssetFields();
    w->enableAssetFields();
    w->assetName()->setText("pictured");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    w->photos.setPicture(2, red);
    const int before = assetCount();

    EXPECT_FALSE(w->SaveAsset());
    ASSERT_EQ(dialogs.notices().size(), 1);
    EXPECT_TRUE(dialogs.notices().first().startsWith("Sorry, an error occurred: ")) << dialogs.notices().first().toStdString();
    EXPECT_EQ(assetCount(), before);
    EXPECT_EQ(db().select("SELECT count(*) AS n FROM tblAssetImages")->integer("n"), 0);
    EXPECT_EQ(w->assetID()->text(), "-1");
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(w->photos.hasPicture(2));

    if (inRows) exec("DROP TRIGGER refuse");
    else ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(w->SaveAsset());
    const qint64 id = w->assetID()->text().toLongLong();
    if (inRows)
      EXPECT_EQ(db().select("SELECT count(*) AS n FROM tblAssetImages WHERE iAssetID=? AND iPos=2", {id})->integer("n"), 1);
    else
      EXPECT_TRUE(QFile::exists(photostore::photoFilePath(Module1::gDataFolder, id, 2)));
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A disk that fills up while a replaced photo is written: no "Saved!", the old photo file
// stays whole, the rows roll back, the disk's own reason is shown and the form stays dirty.
// A file-size limit above the database's size stands in for the full disk.
TEST_F(AssetWindowTest, FullDiskDuringThePhotoWriteKeepsTheOldPhotoAndTheEdits) {
  Module1::gImagesInDatabase = false;
  const qint64 id = addAsset("Painting");
  open();
  choose(id);
  QImage small(16, 16, QImage::Format_RGB32);
  small.fill(Qt::red);
  w->photos.setPicture(1, small);
  w->setChangesMade(w->photoCanvas(1));
  w->SaveButton()->press();
  ASSERT_EQ(w->saveMsgText()->text(), "Saved!");
  const QString file = photostore::photoFilePath(Module1::gDataFolder, id, 1);
  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray oldPhoto = stored.readAll();
  stored.close();

  QImage noise(1000, 1000, QImage::Format_RGB32);
  quint32 seed = 7;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      noise.setPixel(x, y, seed >> 8);
    }
  w->assetName()->setText("Painting, reframed");
  w->photos.setPicture(1, noise);
  w->setChangesMade(w->photoCanvas(1));
  dialogs.clear();
  w->setSaveMsg(QString());

  const qint64 limit = QFileInfo(Module1::dbFilePath()).size() + 256 * 1024;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit capped = saved;
  capped.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
  w->SaveButton()->press();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(w->saveMsgText()->text(), "");
  ASSERT_EQ(dialogs.notices().size(), 1);
  const QString notice = dialogs.notices()[0];
  EXPECT_TRUE(notice.startsWith("Sorry, an error occurred: ")) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << notice.toStdString();
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), oldPhoto);
  EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "Painting");
  EXPECT_TRUE(dirty());
  EXPECT_EQ(w->assetName()->text(), "Painting, reframed");
  EXPECT_TRUE(w->photos.slot(1).isChanged());

  // With room again, the same Save goes through.
  w->SaveButton()->press();
  EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
  EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "Painting, reframed");
}

// Another program holds the database past the busy timeout: a passing state. The window
// says so once, keeps its data folder, list and edits, never shows one asset's fields
// under another's id, and the next command after the lock goes works.
TEST_F(AssetWindowTest, LockedDatabaseKeepsTheFolderAndTheEditsForTheNextTry) {
  const qint64 anvil = addAsset("Anvil");
  const qint64 bowl = addAsset("Bowl");
  const QString folder = Module1::gDataFolder;
  open();
  choose(anvil);
  w->assetName()->setText("Anvil, heavy");

  platform::Database locker(Module1::dbFilePath());
  ASSERT_TRUE(locker.open());
  ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
  dialogs.clear();
  w->SaveButton()->press();  // waits out the busy timeout once
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_EQ(dialogs.notices()[0], "Connection error: " + platform::Database::lockedText());
  EXPECT_EQ(w->saveMsgText()->text(), "");
  EXPECT_EQ(Module1::gDataFolder, folder);
  w->Event_Activate();
  EXPECT_EQ(w->title(), "Assets - Current data path: " + QDir::toNativeSeparators(folder));
  EXPECT_TRUE(dirty());
  EXPECT_EQ(w->AssetList()->rowCount(), 2);
  QCoreApplication::processEvents();  // the next command

  // Moving to another asset while locked: the edits are not saved (No), and the form
  // stays on the asset it shows rather than taking the other's id over these fields.
  dialogs.clear();
  dialogs.queueAnswer(false);
  w->AssetList()->setListIndex(rowOf(bowl));
  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_EQ(w->assetID()->text(), QString::number(anvil));
  EXPECT_EQ(w->assetName()->text(), "Anvil, heavy");
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(anvil));
  QCoreApplication::processEvents();

  locker.rollback();
  locker.close();
  dialogs.clear();
  w->SaveButton()->press();
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
  EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
  EXPECT_EQ(column("tblAssets", "cAsset", anvil).toString(), "Anvil, heavy");
}

// A Save As Copy that fails leaves every file at the copy's photo names as it found it: the
// user's own pictures there are never the copy's to delete, whether the photo write failed
// (the disk fills: a file-size limit) or the rows could not be committed after the photos
// were written (a reader holds the database). Slot 4 holds a photo that cannot be read, which
// a copy has nothing to take from: what stands at its name is not even set aside.
TEST_F(AssetWindowTest, FailedSaveAsCopyKeepsTheFilesAtTheCopysPhotoNames) {
  Module1::gImagesInDatabase = false;
  const QString photos = QDir(Module1::gDataFolder).filePath("photos");
  const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  const auto readBytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  };
  QImage noise(1000, 1000, QImage::Format_RGB32);
  quint32 seed = 11;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      noise.setPixel(x, y, seed >> 8);
    }

  struct Case {
    const char* what;
    bool commitFails;  // otherwise the photo write fails
  };
  for (const Case c : {Case{"photo write fails", false}, Case{"commit fails", true}}) {
    SCOPED_TRACE(c.what);
    const qint64 vase = addAsset(QStringLiteral("Vase ") + c.what);
    const qint64 copy = vase + 1;  // the identifier the copy is given, and given again
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(writeBytes(photostore::photoFilePath(Module1::gDataFolder, vase, 4), {}));
    const QString userPhoto = photostore::photoFilePath(Module1::gDataFolder, copy, 1);
    const QString userUnread = photostore::photoFilePath(Module1::gDataFolder, copy, 4);
    ASSERT_TRUE(writeBytes(userPhoto, "USER'S OWN PICTURE"));
    ASSERT_TRUE(writeBytes(userUnread, "USER'S OTHER PICTURE"));
    const QStringList before = QDir(photos).entryList(QDir::Files);

    open();
    choose(vase);
    w->photos.setPicture(1, c.commitFails ? QImage(noise.copy(0, 0, 16, 16)) : noise);
    w->setChangesMade(w->photoCanvas(1));
    dialogs.clear();
    dialogs.queueAnswer(true);
    if (c.commitFails) {
      platform::Database reader(Module1::dbFilePath());
      ASSERT_TRUE(reader.open());
      ASSERT_TRUE(reader.execute("BEGIN"));
      ASSERT_TRUE(reader.select("SELECT count(*) FROM tblAssets"));
      w->SaveAsCopyButton()->press();  // the commit waits out the busy timeout
      reader.rollback();
    } else {
      const qint64 limit = QFileInfo(Module1::dbFilePath()).size() + 256 * 1024;
      withFileSizeLimit(static_cast<rlim_t>(limit), [&] {
        w->SaveAsCopyButton()->press();
        return 0;
      });
    }

    EXPECT_EQ(w->saveMsgText()->text(), "");
    EXPECT_FALSE(dialogs.notices().isEmpty());
    EXPECT_EQ(assetCount(), static_cast<int>(vase));
    EXPECT_EQ(w->assetID()->text(), QString::number(vase));
    EXPECT_EQ(readBytes(userPhoto), "USER'S OWN PICTURE");
    EXPECT_EQ(readBytes(userUnread), "USER'S OTHER PICTURE");
    EXPECT_EQ(QDir(photos).entryList(QDir::Files), before);
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QDir(photos).removeRecursively());
  }
}

// Another program holds the database locked as the window opens: said once, with the promise
// of a try again. The list and the view filter, left empty, are read again once the database
// answers, without a command of the user's and without another word while the lock holds.
TEST_F(AssetWindowTest, ListLeftEmptyByALockIsFilledOnceTheDatabaseAnswers) {
  addAsset("Anvil", "$3");
  addAsset("Bowl");
  platform::Database locker(Module1::dbFilePath());
  ASSERT_TRUE(locker.open());
  ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
  open();  // waits out the busy timeout once
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].endsWith(platform::Database::lockedText())) << dialogs.notices()[0].toStdString();
  EXPECT_EQ(w->AssetList()->rowCount(), 0);
  QTest::qWait(1500);  // looked again at least once, the lock still held
  EXPECT_EQ(w->AssetList()->rowCount(), 0);
  EXPECT_EQ(dialogs.notices().size(), 1);

  locker.rollback();
  locker.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->AssetList()->rowCount() == 2; }, 3000));
  EXPECT_EQ(w->AssetList()->cell(0, 1), "$3");
  EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 2");
  QStringList tags;
  for (int r = 0; r < w->ViewBox1()->rowCount(); ++r) tags << w->ViewBox1()->rowTag(r);
  EXPECT_TRUE(tags.contains("CATEGORY-5")) << tags.join(' ').toStdString();
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(dialogs.notices().size(), 1);
}

// A reference list that could not be read says so in its box and leaves the asset's choices
// as stored: the next save keeps its category, policies and location instead of storing
// "none" over them. Read again, the lists fill as before.
TEST_F(AssetWindowTest, ReferenceListsThatCouldNotBeReadKeepTheStoredChoices) {
  const QStringList tables = {"tblCategories", "tblInsPolicies", "tblLocations"};
  const std::vector<std::pair<const char*, qint64>> stored = {
      {"iCatID", 3}, {"iCatID2", 5}, {"iPolicyID", 7}, {"iPolicyID2", 8}, {"iLocID", 11}};
  struct Case {
    const char* what;
    bool beforeTheWindowOpened;  // no list was ever read; otherwise the rows read before stay
  };
  for (const Case c : {Case{"never read", true}, Case{"read before", false}}) {
    SCOPED_TRACE(c.what);
    const qint64 desk = addAsset(QStringLiteral("desk ") + c.what, {}, {}, {}, 3, 5, 7, 8, 11);
    const qint64 other = addAsset(QStringLiteral("other ") + c.what);
    // Each table is still there by name, as the open checks, but gives none of the columns
    // its list asks for: the list's query fails on a connection that opened.
    const auto hide = [&] {
      for (const QString& t : tables) {
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away").arg(t));
        exec(QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS unreadable FROM %1_away").arg(t));
      }
    };
    if (c.beforeTheWindowOpened) hide();
    open();
    if (!c.beforeTheWindowOpened) {
      choose(other);  // reads the lists
      hide();
    }
    dialogs.clear();
    choose(desk);
    if (c.beforeTheWindowOpened) {
      for (const QString& name : mainwindow::kPopups) {
        auto* popup = qobject_cast<platform::PopupMenu*>(w->controlByName(name));
        EXPECT_EQ(popup->listIndex(), -1) << name.toStdString();
        EXPECT_EQ(popup->placeholderText(), "(could not be read)") << name.toStdString();
      }
    } else {
      EXPECT_EQ(w->categoryCombo2()->text(), "Art");  // the rows read before show the stored choice
    }
    w->assetName()->setText("desk, edited");
    w->SaveButton()->press();
    EXPECT_EQ(column("tblAssets", "cAsset", desk).toString(), "desk, edited");
    for (const auto& [name, id] : stored) EXPECT_EQ(column("tblAssets", name, desk).toLongLong(), id) << name;

    // Readable again: the lists fill as before, and a choice made there is stored.
    for (const QString& t : tables) {
      exec(QStringLiteral("DROP VIEW %1").arg(t));
      exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1").arg(t));
    }
    choose(other);
    choose(desk);
    EXPECT_EQ(w->categoryCombo1()->text(), "Furniture");
    EXPECT_EQ(w->locationCombo()->text(), "Attic");
    EXPECT_TRUE(w->categoryCombo1()->placeholderText().isEmpty());
    selectTag(w->categoryCombo1(), "-1");
    w->SaveButton()->press();
    EXPECT_EQ(column("tblAssets", "iCatID", desk).toLongLong(), -1);
    EXPECT_EQ(column("tblAssets", "iCatID2", desk).toLongLong(), 5);
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Edits begun while another program holds the database stay when it lets go: the list that
// could not be read then is read again only once the edits are settled, so the refill
// neither asks about them nor drops them.
TEST_F(AssetWindowTest, EditsTypedWhileLockedStayWhenTheLockGoes) {
  const qint64 anvil = addAsset("Anvil", "$3");
  addAsset("Bowl");
  open();
  choose(anvil);
  platform::Database locker(Module1::dbFilePath());
  ASSERT_TRUE(locker.open());
  ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
  dialogs.clear();
  w->ViewBox1()->setListIndex(2);  // a view the lock keeps from being listed: the filter goes back
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].contains(platform::Database::lockedText())) << dialogs.notices()[0].toStdString();
  w->assetName()->setText("Anvil, typed while locked");
  w->notes()->setText("typed notes");

  locker.rollback();
  locker.close();
  QTest::qWait(2500);  // the database answers again at least twice meanwhile
  EXPECT_EQ(w->assetName()->text(), "Anvil, typed while locked");
  EXPECT_EQ(w->notes()->text(), "typed notes");
  EXPECT_EQ(w->assetID()->text(), QString::number(anvil));
  EXPECT_TRUE(dirty());
  EXPECT_TRUE(dialogs.questions().isEmpty()) << dialogs.questions().join(" | ").toStdString();
  EXPECT_EQ(dialogs.notices().size(), 1);

  // Settled by a save: stored, and the list follows the view the filter shows.
  w->SaveButton()->press();
  EXPECT_EQ(column("tblAssets", "cAsset", anvil).toString(), "Anvil, typed while locked");
  EXPECT_TRUE(dialogs.questions().isEmpty());
}

TEST_F(AssetWindowTest, SavedAssetThatLeavesTheListLeavesOnlyAddNew) {
  const qint64 lamp = addAsset("lamp");
  addAsset("table");
  open();
  w->bSearchMode = true;
  w->srchBox1()->setText("lamp");
  w->fillAssetList();
  choose(lamp);
  w->assetName()->setText("torch");
  w->SaveButton()->press();

  EXPECT_EQ(column("tblAssets", "cAsset", lamp).toString(), "torch");
  EXPECT_EQ(w->AssetList()->rowCount(), 0);
  EXPECT_EQ(w->assetID()->text(), "-1");
  EXPECT_FALSE(w->assetName()->isEnabled());
  EXPECT_EQ(visibleButtons(), QStringList({"AddNewButton"}));
}

// ---- Clearing, buttons, navigation -------------------------------------------------------

TEST_F(AssetWindowTest, ClearEmptiesEveryFieldWithoutAskingOrSaving) {
  const qint64 id = addAsset("desk", "$1", "d", "n", 3, 5, 7, 8, 11);
  exec("UPDATE tblAssetDetails SET bReceipt=1, bAppraisal=1 WHERE iAssetID=?", {id});
  exec("UPDATE tblAssetCustom SET cFld4='four' WHERE iAssetID=?", {id});
  QDir().mkpath(QDir(Module1::gDataFolder).filePath(QStringLiteral("docs/%1").arg(id)));
  QFile doc(QDir(Module1::gDataFolder).filePath(QStringLiteral("docs/%1/receipt.pdf").arg(id)));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  open();
  choose(id);
  ASSERT_EQ(w->documentList()->rowCount(), 1);
  w->assetName()->setText("unsaved edit");

  w->clearAssetFields();
  EXPECT_TRUE(dialogs.questions().isEmpty());
  EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "desk");
  for (const QString& name : mainwindow::assetFieldNames()) {
    QWidget* c = w->controlByName(name);
    const QString text = qobject_cast<platform::TextField*>(c) ? qobject_cast<platform::TextField*>(c)->text()
                                                               : qobject_cast<platform::TextArea*>(c)->text();
    EXPECT_EQ(text, "") << name.toStdString();
  }
  EXPECT_FALSE(w->chkAppraisalDone()->value());
  EXPECT_FALSE(w->chkReceiptCaptured()->value());
  EXPECT_EQ(w->documentList()->rowCount(), 0);
  for (const QString& name : mainwindow::kReferenceFields)
    EXPECT_EQ(qobject_cast<platform::TextField*>(w->controlByName(name))->text(), "-1");
  for (const QString& name : mainwindow::kPopups)
    EXPECT_EQ(qobject_cast<platform::PopupMenu*>(w->controlByName(name))->listIndex(), -1);
  EXPECT_EQ(w->assetID()->text(), "-1");
  EXPECT_EQ(w->AssetList()->listIndex(), -1);
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_EQ(visibleButtons(), QStringList({"AddNewButton"}));
}

// Emptying the notes of a closed form names no control, so that a later search term cannot
// make the empty form look changed, whose Yes would store a blank asset.
TEST_F(AssetWindowTest, ClosingAnAssetLeavesNoChangedFieldBehind) {
  addAsset("anchor");
  open();
  // An added item that could not be stored: on the form, without a list row.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetCustom BEGIN SELECT RAISE(ABORT, 'refused'); END");
  w->AddNewButton()->press();
  exec("DROP TRIGGER refuse");
  ASSERT_EQ(w->AssetList()->listIndex(), -1);
  w->notes()->setText("typed notes");
  custom(3)->setText("typed");

  dialogs.queueAnswer(false);
  w->cancelButton()->press();
  ASSERT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(w->notes()->text(), "");
  EXPECT_TRUE(w->fldLastChanged.isEmpty()) << w->fldLastChanged.toStdString();

  w->srchBox1()->setText("anchor");  // marks the form, names nothing
  EXPECT_TRUE(w->checkForChanges());
  EXPECT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(assetCount(), 1);
}

// A click on another page's tab while a field of the page being left has the focus: the next
// key typed overwrites no field, and a save stores the asset as it was.
TEST_F(AssetWindowTest, ATabSwitchLeavesNoFieldSelectedForTheNextKey) {
  const qint64 id = addAsset("Grandfather clock");
  open();
  w->Show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  choose(id);
  platform::TabPanel* panel = w->TabPanel1();
  struct Case {
    const char* field;
    int page;  // the field's page
    int next;  // the page clicked
  };
  const Case cases[] = {{"roomArea", 2, 3}, {"notes", 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    panel->setValue(c.page);
    QWidget* field = w->controlByName(QLatin1String(c.field));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(panel->tabBar(), Qt::LeftButton, {}, panel->tabBar()->tabRect(c.next).center());
    ASSERT_EQ(panel->value(), c.next);
    EXPECT_FALSE(w->assetName()->hasSelectedText());
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(w), Qt::Key_Z);
    w->SaveButton()->press();
    EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "Grandfather clock");
    EXPECT_EQ(w->assetName()->text(), "Grandfather clock");
  }
}

TEST_F(AssetWindowTest, ButtonModesAndTheListEnds) {
  for (const char* name : {"a", "b", "c"}) addAsset(name);
  open();
  struct Case {
    int rows;  // list length used
    int selected;
    int mode;
    bool prev, next, save, add;
  };
  const Case cases[] = {
      {3, 0, 1, false, true, true, false},  {3, 2, 1, true, false, true, false},
      {3, -1, 1, true, true, true, false},  {1, 0, 1, false, false, true, false},
      {0, -1, 1, true, false, true, false}, {3, 1, 2, false, false, false, true},
      {3, 1, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.selected << ", mode " << c.mode);
    const QSignalBlocker quiet(w->AssetList());
    w->AssetList()->deleteAllRows();
    for (int i = 0; i < c.rows; ++i) w->AssetList()->addRow({"x", "", "", QString::number(100 + i)});
    w->AssetList()->setListIndex(c.selected);
    w->hideButtons(c.mode);
    EXPECT_EQ(!w->prevAssetButton()->isHidden(), c.prev);
    EXPECT_EQ(!w->nextAssetButton()->isHidden(), c.next);
    EXPECT_EQ(!w->SaveButton()->isHidden(), c.save);
    EXPECT_EQ(!w->AddNewButton()->isHidden(), c.add);
  }
  // Another mode only applies the list-end rule to the buttons as they are.
  w->hideButtons(1);
  w->AssetList()->blockSignals(true);
  w->AssetList()->setListIndex(0);
  w->AssetList()->blockSignals(false);
  w->hideButtons(7);
  EXPECT_TRUE(w->prevAssetButton()->isHidden());
  EXPECT_FALSE(w->SaveButton()->isHidden());
}

TEST_F(AssetWindowTest, NextAndPreviousStepThroughTheList) {
  const qint64 a = addAsset("a");
  const qint64 b = addAsset("b");
  const qint64 c = addAsset("c");
  open();

  w->nextAssetButton()->press();  // no selection: the first asset
  EXPECT_EQ(w->assetID()->text(), QString::number(a));
  EXPECT_EQ(w->assetName()->text(), "a");
  w->nextAssetButton()->press();
  w->nextAssetButton()->press();
  EXPECT_EQ(w->assetID()->text(), QString::number(c));
  EXPECT_TRUE(w->nextAssetButton()->isHidden());
  w->nextAssetButton()->press();  // at the end: nothing
  EXPECT_EQ(w->assetID()->text(), QString::number(c));

  // With pending edits: asked once; No drops them.
  w->assetName()->setText("c edited");
  dialogs.queueAnswer(false);
  w->prevAssetButton()->press();
  EXPECT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(w->assetID()->text(), QString::number(b));
  EXPECT_EQ(w->assetName()->text(), "b");
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_EQ(column("tblAssets", "cAsset", c).toString(), "c");
  w->prevAssetButton()->press();
  w->prevAssetButton()->press();
  EXPECT_EQ(w->assetID()->text(), QString::number(a));
  EXPECT_TRUE(w->prevAssetButton()->isHidden());
}

// ---- No data folder, missing database ----------------------------------------------------

TEST_F(AssetWindowTest, WithoutADataFolderNothingTouchesTheDatabase) {
  const qint64 id = addAsset("kept");
  Module1::gDataFolder.clear();
  open();
  EXPECT_EQ(w->AssetList()->rowCount(), 0);
  EXPECT_EQ(w->assetID()->text(), "-1");
  w->Event_Activate();
  EXPECT_EQ(w->title(), "Assets - Current data path: ");
  w->enableAssetFields();
  w->assetName()->setText("changed");
  w->fillAssetList();
  w->fillCategoryPopups();
  EXPECT_EQ(w->categoryCombo1()->rowCount(), 0);
  EXPECT_TRUE(dialogs.notices().isEmpty());
  // A save has nowhere to go and says so; the edits stay.
  EXPECT_FALSE(w->SaveAsset());
  EXPECT_EQ(dialogs.notices(), QStringList({"Sorry, an error occurred: No data folder is set."}));
  EXPECT_TRUE(dirty());
  EXPECT_EQ(column("tblAssets", "cAsset", id).toString(), "kept");
  EXPECT_EQ(assetCount(), 1);
}

// The data folder deleted while the program runs: the save that finds it gone says where it
// looked, and what runs after it, finding no data folder, names the folder that went rather
// than speaking of one never set.
TEST_F(AssetWindowTest, DataFolderDeletedWhileRunningIsNamedByWhatComesAfter) {
  const qint64 id = addAsset("Kettle");
  const QString folder = Module1::gDataFolder;
  open();
  choose(id);
  w->assetName()->setText("Kettle, copper");
  ASSERT_TRUE(QDir(folder).removeRecursively());

  dialogs.clear();
  w->SaveButton()->press();
  EXPECT_EQ(dialogs.notices(),
            QStringList{"Database does not exist at: " + QDir::toNativeSeparators(folder + "/stowbook.sqlite")});
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_TRUE(dirty());

  const QString gone = "The data folder " + QDir::toNativeSeparators(folder) +
                       " no longer exists. Please choose a data folder under Settings > Preferences.";
  struct Case {
    const char* what;
    std::function<QString()> message;
  };
  const Case cases[] = {
      {"save", [&] {
         dialogs.clear();
         w->SaveButton()->press();
         return dialogs.lastNotice();
       }},
      {"document", [&] {
         dialogs.clear();
         w->attachDocumentButton()->press();
         return dialogs.lastNotice();
       }},
      {"tool window", [&] {
         dialogs.clear();
         EXPECT_FALSE(datatools::openToolDatabase());
         return dialogs.lastNotice();
       }},
      {"report", [] { return reporting::writeReportFile(Module1::gDataFolder, "<html/>", "r.html").error; }},
      {"assets summary", [&] {
         dialogs.clear();
         w->printSummaryReportHTML();
         return dialogs.lastNotice();
       }},
      {"asset details", [&] {
         dialogs.clear();
         w->printAssetDetailsHTML();
         return dialogs.lastNotice();
       }},
      {"binder card", [&] {
         dialogs.clear();
         w->printBinderCard();
         return dialogs.lastNotice();
       }},
      {"captions", [] { return settings::writeFieldCaptions(Module1::gDataFolder, {}).message; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.message().endsWith(gone)) << c.message().toStdString();
  }
  EXPECT_TRUE(dirty());

  // With the folder back but its database still gone, the message says that instead.
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(Module1::noDataFolderText("none"), "The data folder " + QDir::toNativeSeparators(folder) +
                                                   " no longer holds its database. Please choose a data folder "
                                                   "under Settings > Preferences.");
  // A folder never set is still told as such.
  Module1::initModule();
  EXPECT_EQ(Module1::noDataFolderText("none"), "none");
}

TEST_F(AssetWindowTest, MissingDatabaseIsReportedOnceAndForgetsTheFolder) {
  open();
  const QString missing = QDir(Module1::gDataFolder).filePath("elsewhere");
  QDir().mkpath(missing);
  Module1::gDataFolder = missing;
  w->fillAssetList();
  w->fillAssetList();
  EXPECT_EQ(dialogs.notices(),
            QStringList({"Database does not exist at: " + QDir::toNativeSeparators(missing + "/stowbook.sqlite")}));
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 0");
}

}  // namespace
