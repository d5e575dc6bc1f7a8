/*
 * Drives the real main window without a user and compares it with the design rows, the layout
 * calculation and the expected dialogs. A typical test sets Module1's globals, creates the window
 * through AssetDefInstance, acts on its controls and then reads back state, geometry or the fake
 * dialogs' record. Order matters, because the window takes up the data folder and its captions as
 * it opens, so these have to be in place before the first AssetDefInstance call. The window and
 * the Module1 globals are shared by the whole process, so the fixture clears both away between
 * tests. Geometry is checked after events have been processed, since Qt delivers part of showing
 * and resizing through the event loop.
 */
#include "mainwindow/AssetDef.h"

#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDefLayout.h"
#include "mainwindow/DesignRows.h"
#include "platform/ControlListBox.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace {

// Gives each test a window of its own: none exists until the test asks for it, and TearDown
// destroys it.
class AssetDefTest : public ::testing::Test {
 protected:
  void SetUp() override { Module1::initModule(); }
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    // Deferred deletions normally wait for an event loop, which a test may not run again. Sending
    // them now finishes the old window before the globals are reset and the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }

  // Counts hidden windows too, since topLevelWidgets lists widgets whether or not they are shown.
  static int mainWindowCount() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<AssetDef*>(w)) ++n;
    return n;
  }

  // Every control's place, in window coordinates.
  static QHash<QString, QRect> placesOf(AssetDef* w) {
    // Keyed by control name and filled from the program's own table, so two results can be
    // compared whole to see whether anything moved.
    QHash<QString, QRect> places;
    for (const auto& d : mainwindow::controlDefs())
      places.insert(QLatin1String(d.name), platform::windowGeometry(w->controlByName(QLatin1String(d.name))));
    return places;
  }

  // As a member it exists before SetUp and outlasts TearDown, so a question raised while the
  // window is being destroyed still meets the fake.
  platform::FakeDialogs dialogs;
};

// An unknown design class gives an empty string, which equals no class name, so a new kind of
// control fails the comparison until it is added here.
QString metaClassFor(const QString& designClass) {
  static const QHash<QString, QString> map = {
      {"Label", "platform::Label"},
      {"TextField", "platform::TextField"},
      {"Module1.customTextField", "Module1::customTextField"},
      {"Module1.customTextArea", "Module1::customTextArea"},
      {"PopupMenu", "platform::PopupMenu"},
      {"Listbox", "platform::ListBox"},
      {"BevelButton", "platform::BevelButton"},
      {"Rectangle", "platform::RectangleControl"},
      {"Canvas", "platform::Canvas"},
      {"CheckBox", "platform::CheckBox"},
      {"TabPanel", "platform::TabPanel"},
  };
  return map.value(designClass);
}

// The casts accept derived classes as well. A control of none of these kinds, such as a canvas,
// gives an empty caption.
QString captionOf(QWidget* w) {
  if (auto* l = qobject_cast<platform::Label*>(w)) return l->text();
  if (auto* b = qobject_cast<platform::BevelButton*>(w)) return b->caption();
  if (auto* c = qobject_cast<platform::CheckBox*>(w)) return c->caption();
  if (auto* f = qobject_cast<platform::TextField*>(w)) return f->text();
  if (auto* a = qobject_cast<platform::TextArea*>(w)) return a->text();
  return {};
}

}  // namespace

TEST_F(AssetDefTest, IsOneHiddenWindowWithItsDesignValues) {
  AssetDef* w = AssetDefInstance();
  EXPECT_EQ(AssetDefInstance(), w);
  EXPECT_EQ(mainWindowCount(), 1);  // the open event reached the same window
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->title(), "Stowbook");
  EXPECT_EQ(w->contentWidth(), 1024);
  EXPECT_EQ(w->contentHeight(), 750);
  EXPECT_NE(w->menuBar(), nullptr);
  EXPECT_EQ(w->mDB, nullptr);
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_FALSE(w->bSearchMode);
  EXPECT_FALSE(w->bLoadingAssetInfo);
  for (int slot = 1; slot <= 17; ++slot) EXPECT_FALSE(w->photos.hasPicture(slot));

  // The user cannot go below the design size or above the largest size.
  EXPECT_EQ(w->content()->minimumSize(), QSize(1024, 750));
  EXPECT_EQ(w->content()->maximumSize(), QSize(5000, 4000));
  w->Show();
  // Smaller than the minimum both ways, so the result is held at 1024 by 750.
  w->setContentSize(800, 600);
  EXPECT_EQ(w->contentWidth(), 1024);
  EXPECT_EQ(w->contentHeight(), 750);
  w->setContentSize(6000, 5000);
  // Compared as upper limits, because a window system may grant less than the largest size.
  EXPECT_LE(w->contentWidth(), 5000);
  EXPECT_LE(w->contentHeight(), 4000);
}

TEST_F(AssetDefTest, BuildsEveryControlAsDesigned) {
  AssetDef* w = AssetDefInstance();
  auto* panel = w->TabPanel1();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->pageCount(), 6);
  // The panel's value counts pages from 0, unlike the page numbers of the design rows.
  EXPECT_EQ(panel->value(), 0);

  QSet<QString> expectedHandlers;
  for (const auto& row : designrows::allRows()) {
    SCOPED_TRACE(row.name.toStdString());
    QWidget* c = w->controlByName(row.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->objectName(), row.name);
    EXPECT_EQ(QString::fromLatin1(c->metaObject()->className()), metaClassFor(row.cls));
    // Three kinds of parent: the window's content, a page of the panel, or another named control
    // such as windowTitleRect or canvas12Rect. A row on page 3 belongs to panel->page(2).
    QWidget* parent = row.parent.isEmpty()             ? w->content()
                      : row.parent == "TabPanel1"      ? panel->page(row.page - 1)
                                                       : w->controlByName(row.parent);
    EXPECT_EQ(c->parentWidget(), parent);
    EXPECT_EQ(platform::windowGeometry(c), row.rect);
    // isHidden reads the control's own flag. isVisible would be false throughout, because the
    // window itself has not been shown.
    EXPECT_EQ(!c->isHidden(), row.visible);
    if (!row.caption.isEmpty()) {
      EXPECT_EQ(captionOf(c), row.caption);
    }
    for (const QString& h : designrows::handlerList(row)) expectedHandlers.insert(h);
  }
  EXPECT_EQ(panel->caption(0), "Primary Image");
  EXPECT_EQ(panel->caption(5), "Notes");

  // Bound exactly the designed handlers, each once.
  const QStringList bound = w->boundHandlers();
  // 43 handlers from the listed rows, 3 for each of 16 photo slots and 15 for the custom fields
  // make 106. The list's size is checked beside the set because a set would swallow a handler
  // bound twice.
  EXPECT_EQ(bound.size(), 106);
  EXPECT_EQ(QSet<QString>(bound.begin(), bound.end()), expectedHandlers);

  // Later controls stack above earlier ones among siblings.
  for (const auto& row : designrows::allRows()) {
    for (const auto& other : designrows::allRows()) {
      QWidget* a = w->controlByName(row.name);
      QWidget* b = w->controlByName(other.name);
      // Stacking means something among siblings alone, and the order test takes each pair once,
      // lower number first.
      if (a->parentWidget() != b->parentWidget() || row.order >= other.order) continue;
      const auto& kids = a->parentWidget()->children();
      // Qt paints siblings in the order of the parent's child list, so a later index lies on top.
      EXPECT_LT(kids.indexOf(a), kids.indexOf(b)) << row.name.toStdString() << " / " << other.name.toStdString();
    }
  }

  // Typed accessors reach the same controls.
  EXPECT_EQ(w->assetName(), w->controlByName("assetName"));
  // A canvas can be reached by its own accessor or by slot number, and both must give the same
  // object.
  EXPECT_EQ(w->Canvas12(), w->photoCanvas(12));
  EXPECT_EQ(w->customFldData15(), w->controlByName("customFldData15"));
  EXPECT_EQ(w->windowTitleRect(), w->controlByName("windowTitleRect"));
}

TEST_F(AssetDefTest, OpensWithoutDataFolder) {
  AssetDef* w = AssetDefInstance();
  auto* list = w->AssetList();
  EXPECT_TRUE(list->hasHeading());
  EXPECT_EQ(list->columnCount(), 4);
  // The fourth column has width 0: it exists and can hold data, but takes no room on screen.
  EXPECT_EQ(list->columnWidths(), "280,75,75,0");
  EXPECT_EQ(list->heading(0), "Item");
  EXPECT_EQ(list->heading(1), "Cost");
  EXPECT_EQ(list->heading(2), "Date Purch");
  EXPECT_EQ(list->heading(3), "");
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_EQ(w->ViewBox1()->rowCount(), 0);

  // The search connectives are there even though no data folder was known at open.
  auto* connective = w->srchCombo1();
  ASSERT_EQ(connective->rowCount(), 2);
  EXPECT_EQ(connective->rowText(0), "AND");
  EXPECT_EQ(connective->rowText(1), "OR");
  // Row 1 is OR, so the search starts with that connective chosen.
  EXPECT_EQ(connective->listIndex(), 1);

  // No asset is open yet, so text fields and photo slots take no input.
  EXPECT_FALSE(w->assetName()->isEnabled());
  EXPECT_FALSE(w->notes()->isEnabled());
  EXPECT_FALSE(w->Canvas5()->isEnabled());
  EXPECT_EQ(w->assetNameLabel()->text(), "Asset Name:");
  EXPECT_EQ(w->customFldLabel1()->text(), "Custom 1");
  EXPECT_FALSE(w->bChangesMade);
}

TEST_F(AssetDefTest, OpensWithDataFolderAndItsCaptions) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QStringList captions;
  for (int row = 0; row < 30; ++row) captions << QStringLiteral("Caption %1").arg(row);
  QFile file(QDir(folder.path()).filePath(Module1::gCustomizationFileName));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(captions.join('\n').toUtf8() + '\n');
  // Closing flushes the file; the window reads it while opening.
  file.close();
  Module1::gDataFolder = folder.path();
  // createDatabase takes no path, so the data folder has to be set first.
  ASSERT_EQ(createDatabase(), "OK");

  AssetDef* w = AssetDefInstance();
  EXPECT_EQ(w->srchCombo1()->rowCount(), 2);
  EXPECT_EQ(w->srchCombo1()->text(), "OR");
  EXPECT_EQ(w->assetNameLabel()->text(), "Caption 0");
  EXPECT_EQ(w->roomAreaLabel()->text(), "Caption 12");
  EXPECT_EQ(w->chkAppraisalDone()->caption(), "Caption 13");
  EXPECT_EQ(w->chkReceiptCaptured()->caption(), "Caption 14");
  EXPECT_EQ(w->customFldLabel15()->text(), "Caption 29");
  // The checklist heading has no line in the file and keeps its designed text.
  EXPECT_EQ(w->checklistLabel()->text(), "Checklist:");
  EXPECT_FALSE(w->assetName()->isEnabled());
  // With no asset open, the hidden id fields hold -1.
  EXPECT_EQ(w->catID1()->text(), "-1");
  EXPECT_EQ(w->locID()->text(), "-1");
}

TEST_F(AssetDefTest, ActivationShowsTheDataPathInTheTitle) {
  AssetDef* w = AssetDefInstance();
  EXPECT_EQ(w->title(), "Stowbook");
  Module1::gDataFolder = QStringLiteral("/home/someone/Stowbook Data");
  w->Event_Activate();
  EXPECT_EQ(w->title(), "Assets - Current data path: /home/someone/Stowbook Data");
  Module1::gDataFolder = QStringLiteral("/elsewhere");
  // A second activation with another folder shows that the path is read anew each time and that
  // the title is replaced, not added to.
  w->Event_Activate();
  EXPECT_EQ(w->title(), "Assets - Current data path: /elsewhere");
}

TEST_F(AssetDefTest, ClosingAsksAboutUnsavedEditsThenQuits) {
  const QString question = "Changes were made to the current item...do you want to save it?";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  using platform::SaveChoice;
  // One closing attempt: the state of the form, the answer waiting in the dialog, and how many
  // questions and quits must follow.
  struct Case {
    bool dirty;
    SaveChoice answer;
    bool dataFolder;  // without one the save fails and the window stays
    int questions;
    int quits;
  };
  for (const Case& c : {Case{false, SaveChoice::Cancel, true, 0, 1}, Case{true, SaveChoice::Discard, true, 1, 1},
                        Case{true, SaveChoice::Save, true, 1, 1}, Case{true, SaveChoice::Save, false, 1, 0},
                        Case{true, SaveChoice::Cancel, true, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "dirty " << c.dirty << " answer " << int(c.answer) << " folder " << c.dataFolder);
    Module1::gDataFolder = c.dataFolder ? folder.path() : QString();
    // The folder is shared by the cases, so the database is made once and later cases find it
    // there.
    if (c.dataFolder && !QFile::exists(Module1::dbFilePath())) {
      ASSERT_EQ(createDatabase(), "OK");
    }
    // A new fake per case starts the questions, notices and quits from zero.
    platform::FakeDialogs fake;
    AssetDef* w = AssetDefInstance();
    w->Show();
    w->bChangesMade = c.dirty;
    w->fldLastChanged = c.dirty ? QStringLiteral("assetName") : QString();
    // Queued for the clean form too; there the expected count of 0 questions shows that the answer
    // was not asked for.
    fake.queueSaveChoice(c.answer);
    w->close();
    EXPECT_EQ(fake.questions().size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(fake.questions().first(), question);
    }
    EXPECT_EQ(fake.quitCount(), c.quits);
    if (c.quits == 0) {
      // A failed save says why; Cancel says nothing. Either way the edits stay.
      EXPECT_EQ(fake.notices().size(), c.answer == SaveChoice::Save ? 1 : 0);
      EXPECT_TRUE(w->bChangesMade);
      EXPECT_TRUE(w->isVisible());
    }
    // Closing does not replace the window: the same object serves the next case.
    EXPECT_EQ(AssetDefInstance(), w);
    // Edits left by a refused close would otherwise still be marked as the next case begins.
    w->bChangesMade = false;
    w->fldLastChanged.clear();
  }
}

TEST_F(AssetDefTest, QuitCommandAsksOnlyWhileTheFormIsDirty) {
  // Has to come before the first AssetDefInstance call, which creates the window.
  EXPECT_TRUE(mainWindowAllowsQuit());  // no main window yet
  AssetDef* w = AssetDefInstance();
  EXPECT_TRUE(mainWindowAllowsQuit());
  EXPECT_TRUE(dialogs.questions().isEmpty());
  w->bChangesMade = true;
  w->fldLastChanged = QStringLiteral("notes");
  dialogs.queueSaveChoice(platform::SaveChoice::Discard);
  EXPECT_TRUE(mainWindowAllowsQuit());
  // One question in all: the two earlier calls, without a window and with a clean form, asked
  // nothing.
  EXPECT_EQ(dialogs.questions().size(), 1);
}

TEST_F(AssetDefTest, EditsReachTheChangeTrackingOnlyWhereBound) {
  AssetDef* w = AssetDefInstance();
  // Fields start out disabled, and a change to a disabled field is not tracked.
  w->enableAssetFields();
  struct Case {
    const char* control;
    bool enabled;
    bool marksDirty;
  };
  // The second assetName case and the price case change a disabled field and must leave the form
  // clean. The search boxes do mark the form as changed, but name no field.
  const Case cases[] = {
      {"assetName", true, true},     {"assetName", false, false},   {"description", true, true},
      {"customFldData9", true, true}, {"notes", true, true},         {"datePurchased", true, true},
      {"price", false, false},       {"srchBox1", true, true},      {"srchBox2", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* field = w->controlByName(c.control);
    field->setEnabled(c.enabled);
    // A field is either a line edit or a plain text edit, so one of the two pointers is null and
    // the matching branch does the work.
    auto* line = qobject_cast<QLineEdit*>(field);
    auto* area = qobject_cast<QPlainTextEdit*>(field);
    // Emptying first makes the later "x" a real change, since a line edit stays silent when given
    // the text it already has. The flags are cleared after this step because emptying can set them
    // itself.
    if (line) line->setText(QString());
    if (area) area->setPlainText(QString());
    w->bChangesMade = false;
    w->fldLastChanged.clear();
    if (line) line->setText(QStringLiteral("x"));
    if (area) area->setPlainText(QStringLiteral("x"));
    EXPECT_EQ(w->bChangesMade, c.marksDirty);
    EXPECT_EQ(w->fldLastChanged, c.marksDirty && QByteArray(c.control).startsWith("srch") == false
                                     ? QString::fromLatin1(c.control) : QString());
    // Gives a disabled field back its enabled state for the cases and steps that follow.
    field->setEnabled(true);
  }

  // Typing goes the same way as an assignment.
  w->assetName()->setText(QString());
  w->bChangesMade = false;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // Sent straight to the widget, so the field needs neither focus nor a shown window.
  QCoreApplication::sendEvent(w->assetName(), &press);
  EXPECT_EQ(w->assetName()->text(), "a");
  EXPECT_TRUE(w->bChangesMade);

  // Popups and check boxes report through their own events.
  w->bChangesMade = false;
  w->categoryCombo2()->addRow("Tools", "3");
  // Adding a row chooses nothing; it is the change of index that reports the edit.
  w->categoryCombo2()->setListIndex(0);
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "categoryCombo2");
  w->bChangesMade = false;
  w->chkReceiptCaptured()->setValue(true);
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "chkReceiptCaptured");
}

TEST_F(AssetDefTest, ResizingPlacesEveryControlByTheLayout) {
  AssetDef* w = AssetDefInstance();
  w->Show();
  QCoreApplication::processEvents();
  // An ASSERT here leaves the lambda and not the test, so a wrong size skips the comparison of
  // places for that size and the test goes on.
  auto expectLayout = [&](int width, int height) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    ASSERT_EQ(w->contentWidth(), width);
    ASSERT_EQ(w->contentHeight(), height);
    // The expected places come from width and height alone, so whatever sizes the window had
    // before must not show in the result.
    const mainwindow::Layout layout = mainwindow::relayout(width, height);
    const auto places = placesOf(w);
    for (auto it = places.begin(); it != places.end(); ++it)
      EXPECT_EQ(it.value(), layout.rect(it.key())) << it.key().toStdString();
    EXPECT_EQ(w->AssetList()->columnWidths(), layout.assetListColumnWidths);
  };

  expectLayout(1024, 750);  // placed when first shown
  w->setContentSize(1600, 1000);
  QCoreApplication::processEvents();
  expectLayout(1600, 1000);
  const auto at1600 = placesOf(w);

  w->Event_Resized();  // a second run at the same size changes nothing
  EXPECT_EQ(placesOf(w), at1600);

  // One pixel over the minimum each way, where rounding or a leftover from the larger size would
  // show.
  w->setContentSize(1025, 751);
  QCoreApplication::processEvents();
  expectLayout(1025, 751);
  w->setContentSize(1600, 1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(placesOf(w), at1600);  // there and back gives the same layout

  // Controls on a page keep their place inside the tab panel while it moves.
  const QRect panel = platform::windowGeometry(w->TabPanel1());
  // From the design: the field at 647, 334 less the panel at 467, 259 gives 180, 75, and the same
  // distance must hold at 1600 by 1000.
  EXPECT_EQ(platform::windowGeometry(w->datePurchased()).topLeft() - panel.topLeft(), QPoint(180, 75));
  // geometry is relative to the parent page, so equal numbers mean that the page starts at the
  // panel's own corner.
  EXPECT_EQ(w->datePurchased()->geometry().topLeft(), QPoint(180, 75));
}

TEST_F(AssetDefTest, LooksRightAtTheDesignSize) {
  // The pictures, for a look by eye, stay in a folder of the test's own unless
  // STOWBOOK_TEST_SHOTS names one to keep them in.
  QTemporaryDir own;
  ASSERT_TRUE(own.isValid());
  // An empty variable counts as unset. A folder named there has to exist, because saving a picture
  // does not create it.
  const QDir shots(qEnvironmentVariableIsEmpty("STOWBOOK_TEST_SHOTS") ? own.path() : qEnvironmentVariable("STOWBOOK_TEST_SHOTS"));
  AssetDef* w = AssetDefInstance();
  w->Show();
  QCoreApplication::processEvents();
  const QImage shot = w->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(shots.filePath("stowbook-mainwindow-1024x750.png")));
  // The blue header band runs across the whole width.
  const int bandY = w->content()->mapTo(w, QPoint(0, 40)).y();
  // Height 40 lies inside the 47 pixel band. The two points are close to the edges, clear of the
  // logo that starts at 8 and the title that ends at 1015, so they meet bare background.
  EXPECT_EQ(shot.pixelColor(1, bandY), QColor(0x00, 0x80, 0xC0));
  EXPECT_EQ(shot.pixelColor(shot.width() - 2, bandY), QColor(0x00, 0x80, 0xC0));

  // Each page, and a larger window, for a look by eye.
  for (int page = 1; page < 6; ++page) {
    w->TabPanel1()->setValue(page);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().toImage().save(shots.filePath(QStringLiteral("stowbook-mainwindow-page%1.png").arg(page + 1))));
  }
  w->setContentSize(1600, 1000);
  QCoreApplication::processEvents();
  w->TabPanel1()->setValue(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->grab().toImage().save(shots.filePath("stowbook-mainwindow-1600x1000.png")));
}

// The list's widths are given for the whole list; the frame and, with many assets, the
// vertical scroll bar take part of that. The item column gives the room up, so a date that
// fills its column is shown whole either way.
TEST_F(AssetDefTest, TheDateColumnShowsWholeDatesWithOrWithoutAScrollBar) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Module1::gDataFolder = folder.path();
  ASSERT_EQ(createDatabase(), "OK");
  const QString date = QStringLiteral("31/12/1999");
  // Replaces the stored assets behind the window's back; the list shows them once fillAssetList
  // has run.
  const auto setAssets = [&](int count) {
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("DELETE FROM tblAssets; DELETE FROM tblAssetDetails"));
    for (int i = 0; i < count; ++i) {
      // Two digits padded with zero, as in Asset 05, so that names sort in the order of their
      // numbers.
      ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset, dtPurchased) VALUES (?, ?)",
                             {QStringLiteral("Asset %1").arg(i, 2, 10, QChar('0')), date}));
      // The id is read before this insert runs, so it is still that of the asset just added, and
      // the details row belongs to it.
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID, cPrice) VALUES (?, '$1,000.00')", {db.lastRowId()}));
    }
  };

  AssetDef* w = AssetDefInstance();
  w->Show();
  QCoreApplication::processEvents();
  platform::ListBox* list = w->AssetList();
  struct Case {
    int assets;
    QSize size;
    bool scrollBar;
  };
  // The order makes the scroll bar come and go between cases, so widths left from the previous
  // state would be caught.
  for (const Case& c : {Case{40, {1024, 750}, true}, Case{5, {1024, 750}, false}, Case{60, {1600, 1000}, true},
                        Case{40, {1025, 751}, true}, Case{5, {1600, 1000}, false}}) {
    SCOPED_TRACE(testing::Message() << c.assets << " assets at " << c.size.width() << "x" << c.size.height());
    setAssets(c.assets);
    w->setContentSize(c.size.width(), c.size.height());
    w->fillAssetList();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->rowCount(), c.assets);
    // The view lays out its rows and scroll bar when the event loop next turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible() == c.scrollBar; }, 2000));

    // Column 2 is the purchase date; row 0 stands for all, as the assets share one date.
    const QRect cell = list->visualRect(list->listModel()->index(0, 2));
    ASSERT_EQ(list->cell(0, 2), date);
    // The viewport leaves out the frame and the scroll bar, so a cell inside it is not covered by
    // either.
    EXPECT_TRUE(list->viewport()->rect().contains(cell)) << cell.right() << " past " << list->viewport()->width();
    EXPECT_EQ(cell.width(), 75);
    // Qt's item views keep this margin, the style's focus frame plus one pixel, on both sides of
    // the text. The date and two margins must fit in 75 pixels or it would be cut short.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    EXPECT_LE(list->fontMetrics().horizontalAdvance(date) + 2 * margin, cell.width());
    // The columns shown fill the viewport: the item column has all the rest.
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
    EXPECT_EQ(list->columnWidth(1), 75);
  }
}

namespace {

// The right end of the dark letters drawn on a light background; -1 when none.
int inkRight(const QImage& image) {
  // Searching from the right means the first dark pixel found is the end of the text. A gray value
  // below 128 counts as ink, which passes over the pale edges of smoothed letters.
  for (int x = image.width() - 1; x >= 0; --x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

}  // namespace

// A caption is measured in the desktop's font, and a user may choose a longer one: where it
// needs more room than the design gave, it is drawn a little smaller and stays whole on its
// line, the "$" beside its word. One that fits keeps the design's size.
TEST_F(AssetDefTest, ACaptionWiderThanItsLabelKeepsItsLastWordOnTheLine) {
  AssetDef* w = AssetDefInstance();
  w->Show();
  // Index 2 is the design's page 3, where the label sits; it has to be in front to be laid out and
  // drawn as a user sees it.
  w->TabPanel1()->setValue(2);
  QCoreApplication::processEvents();
  platform::Label* label = w->estReplacementCostLabel();
  // Taken before any caption changes, as the measure for whether the label later shrank.
  const QFont design = platform::designFont(label->textSize(), label->bold());

  for (const QString& caption : {QStringLiteral("Est Replacement Cost $"), QStringLiteral("Estimated Replacement Cost $"),
                                QStringLiteral("Replacement Cost Today $")}) {
    SCOPED_TRACE(caption.toStdString());
    // Row 8 is this label's entry and column 1 the caption in use; setCustomization then carries
    // it to the window.
    Module1::gFieldCaptions.at(8, 1) = caption;
    w->setCustomization();
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), caption);
    const bool fitsAtDesignSize = QFontMetrics(design).horizontalAdvance(caption) < label->contentsRect().width();
    // Compares two yes-or-no answers: the font keeps its design size exactly when the caption
    // fits, so shrinking without need fails as much as not shrinking when needed.
    EXPECT_EQ(label->font().pixelSize() == design.pixelSize(), fitsAtDesignSize);

    // Drawn alone on a line wide enough, the caption ends where it ends in the label.
    QWidget wide;
    platform::Label whole(caption, &wide);
    // The label's present font, perhaps already reduced, so the two drawings differ in available
    // width alone.
    whole.setFont(label->font());
    whole.resize(label->width() * 3, label->height());
    // If the label broke the line, its last word would move down and the ink would end further
    // left than in the wide copy.
    EXPECT_EQ(inkRight(label->grab().toImage()), inkRight(whole.grab().toImage()));
    EXPECT_LT(inkRight(label->grab().toImage()), label->width());
  }
}
