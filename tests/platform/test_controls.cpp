/*
 * Drives the platform's controls directly, by method calls and by synthetic key, mouse and drop
 * events, and checks their state, painting and signals. Tests count signals with a Spy, often
 * created after the setup so that the counts start at zero. Much of the file pins down when a
 * signal is due: a change raises one, while repeating the current value raises none. Tests that
 * send input show their window first, and some also activate it, because focus and row positions
 * depend on that. Small helpers build the root widget, filled lists, files on disk and
 * drag-and-drop sequences.
 */
#include "platform/Controls.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>
#include <QUrl>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "support/EventHelpers.h"

using namespace platform;


namespace {

// A window-like root that is no container, so window coordinates are its own coordinates.
struct Root {
  // Qt deletes child widgets with their parent, so the tests can keep plain pointers to controls
  // placed below this root.
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
  // Large enough for the coordinates used below: the tab panel at (467, 259) sized 542 x 423 ends
  // at x 1009 and y 682.
  Root() { w->resize(1024, 750); }
};

// Reads one column from top to bottom, so comparing the result with a list checks the order of the
// rows as well as their text.
QStringList rowTexts(const ListBox& list, int col) {
  QStringList out;
  for (int r = 0; r < list.rowCount(); ++r) out << list.cell(r, col);
  return out;
}

// Puts a real file on disk, because the drop tests tell existing paths from missing ones. The
// QFile closes as it goes out of scope, so the content is written by the time the caller has the
// path.
QString touch(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return path;
}

// Sends drag-enter and, when accepted, drop; answers whether the drop was accepted.
bool dropFiles(QWidget* target, const QStringList& paths) {
  // The events hold a pointer to this object and do not copy it, so it has to outlive both of
  // them.
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPoint pos(5, 5);
  QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // Stops here as a real drag would: a widget that refuses the enter gets no drop.
  if (!enter.isAccepted()) return false;
  // sendEvent delivers before it returns, so callers can count filesDropped signals straight after
  // this helper.
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

// ---------------------------------------------------------------------------------------

TEST(DesignFont, PointSizesRenderAsPixelsAndZeroIsTheDefault) {
  // QFont answers -1 for pixelSize() when its size was set in points, so this also proves that the
  // size was set in pixels.
  EXPECT_EQ(designFont(14).pixelSize(), 14);
  EXPECT_EQ(designFont(0).pixelSize(), kDefaultTextSize);
  EXPECT_TRUE(designFont(16, true).bold());
  Label l;
  l.setTextSize(20);
  EXPECT_EQ(l.font().pixelSize(), 20);
}

TEST(DesignColor, ParsesDesignNotation) {
  // The six digits are red, green and blue in hexadecimal: 0080C0 gives 0, 128 and 192.
  EXPECT_EQ(colorFromDesign("&c0080C0"), QColor(0x00, 0x80, 0xC0));
  EXPECT_EQ(colorFromDesign("#F2EBD0"), QColor(0xF2, 0xEB, 0xD0));
  // Unreadable digits give an invalid QColor, which callers can tell from black.
  EXPECT_FALSE(colorFromDesign("&cZZ").isValid());
}

TEST(Label, ShowsMarkupAsPlainText) {
  // Under QLabel's default automatic format this text would be taken for rich text and show a bold
  // x without its tags.
  Label l("<b>x</b>", nullptr);
  EXPECT_EQ(l.textFormat(), Qt::PlainText);
}

// ---------------------------------------------------------------------------------------
// Placement in window coordinates

TEST(Placement, ControlsInsideContainersUseWindowCoordinates) {
  Root root;
  auto* panel = create<TabPanel>(root.w.get(), "TabPanel1", QRect(467, 259, 542, 423));
  panel->setTabDefinition("Primary Image\rOther Images\rDetails");
  auto* frame = create<RectangleControl>(panel->page(1), "canvas12Rect", QRect(743, 486, 116, 85));
  auto* canvas = create<Canvas>(frame, "Canvas12", QRect(745, 488, 111, 81));
  // Built without a parent and handed to the page afterwards. addToPage takes window coordinates
  // too, so both ways of placing a control must agree.
  auto* field = new TextField;
  field->setObjectName("price");
  panel->addToPage(2, field, QRect(858, 334, 83, 24));

  EXPECT_EQ(canvas->objectName(), "Canvas12");
  EXPECT_EQ(windowGeometry(frame), QRect(743, 486, 116, 85));
  EXPECT_EQ(windowGeometry(canvas), QRect(745, 488, 111, 81));
  // Qt's own geometry is relative to the parent: 745 - 743 and 488 - 486 give (2, 2), while
  // windowGeometry adds the parents' offsets back.
  EXPECT_EQ(canvas->geometry().topLeft(), QPoint(2, 2));  // inside its frame
  EXPECT_EQ(windowGeometry(field), QRect(858, 334, 83, 24));

  // Page controls move with the panel.
  panel->setLeft(500);
  // The panel's left went from 467 to 500, so its controls shift by 33: 858 becomes 891 here, and
  // the canvas goes from 745 to 778.
  EXPECT_EQ(windowGeometry(field), QRect(891, 334, 83, 24));
  EXPECT_EQ(windowGeometry(canvas), QRect(778, 488, 111, 81));
  panel->setGeometry(400, 300, 600, 400);
  // Moving from (467, 259) to (400, 300) is 67 to the left and 41 down. The panel's new size plays
  // no part in where the field's corner lands.
  EXPECT_EQ(windowGeometry(field).topLeft(), QPoint(858 - 67, 334 + 41));
}

TEST(TabPanel, OnlyTheSelectedPageShowsAndChangesAreSignalled) {
  Root root;
  auto* panel = create<TabPanel>(root.w.get(), "TabPanel1", QRect(467, 259, 542, 423));
  // Mixes two line endings on purpose. CR LF has to count as one separator; counted as two it
  // would give four pages, with an empty caption second.
  panel->setTabDefinition("A\r\nB\rC");
  ASSERT_EQ(panel->pageCount(), 3);
  EXPECT_EQ(panel->caption(1), "B");
  auto* onA = create<Label>(panel->page(0), "a", QRect(480, 300, 50, 20));
  auto* onB = create<Label>(panel->page(1), "b", QRect(480, 300, 50, 20));
  // Hidden before it joins the page, to check that showing the page does not override a control's
  // own hidden state.
  auto* hiddenOnC = new BevelButton;
  hiddenOnC->setParent(root.w.get());
  hiddenOnC->hide();
  panel->addToPage(2, hiddenOnC, QRect(480, 300, 50, 20));
  // isVisible() is true only when every ancestor is shown too, so the checks below need the root
  // on screen.
  root.w->show();

  Spy spy(panel, &TabPanel::Change);
  EXPECT_EQ(panel->value(), 0);
  EXPECT_TRUE(onA->isVisible());
  EXPECT_FALSE(onB->isVisible());

  panel->setValue(1);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(onA->isVisible());
  EXPECT_TRUE(onB->isVisible());
  panel->setValue(1);
  panel->setValue(7);
  // Neither the repeated value 1 nor the page 7, which does not exist, raised a signal.
  EXPECT_EQ(spy.count(), 1);

  // A control hidden on purpose stays hidden on its page; shown later it appears with it.
  panel->setValue(2);
  EXPECT_FALSE(hiddenOnC->isVisible());
  hiddenOnC->show();
  EXPECT_TRUE(hiddenOnC->isVisible());
  panel->setValue(0);
  EXPECT_FALSE(hiddenOnC->isVisible());
  // isHidden() reports the control's own flag, isVisible() the combined state of it and its
  // ancestors. Switching pages must change the second without touching the first, or the panel
  // would forget which controls were hidden on purpose.
  EXPECT_FALSE(hiddenOnC->isHidden());  // its own flag is kept

  // The user picking a tab.
  panel->tabBar()->setCurrentIndex(1);
  EXPECT_EQ(panel->value(), 1);
  // One signal for each real change: to page 1, to 2, to 0, and now the user's pick of 1.
  EXPECT_EQ(spy.count(), 4);

  // New captions keep the pages and their controls.
  QPointer<Label> guardA(onA);
  // The QPointer turns null if its label is deleted, so it shows whether the pages were kept or
  // rebuilt under the new captions.
  panel->setTabDefinition("One\rTwo\rThree");
  EXPECT_EQ(panel->caption(0), "One");
  EXPECT_EQ(panel->pageCount(), 3);
  EXPECT_FALSE(guardA.isNull());
  EXPECT_EQ(panel->value(), 1);
}

// ---------------------------------------------------------------------------------------
// Text controls

TEST(TextField, EveryContentChangeIsSignalledSynchronously) {
  TextField f;
  f.show();
  Spy spy(&f, &TextField::TextChanged);
  f.setText("abc");
  // Counted with no event processing in between, so the signal has to come from within setText
  // itself.
  EXPECT_EQ(spy.count(), 1);
  ev::key(&f, Qt::Key_D, "d");
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(f.text(), "abcd");
  f.setText("");
  EXPECT_EQ(spy.count(), 3);
}

TEST(TextField, TabIsInputOnlyWhenAccepted) {
  QWidget w;
  auto* f = new TextField(&w);
  // A second field gives Tab somewhere to move the focus; with a lone field the key would have no
  // other target.
  auto* other = new TextField(&w);
  w.show();
  f->setFocus();
  QApplication::setActiveWindow(&w);

  f->setAcceptTabs(true);
  ev::key(f, Qt::Key_Tab);
  EXPECT_EQ(f->text(), "\t");

  f->setAcceptTabs(false);
  ev::key(f, Qt::Key_Tab);
  // Still the single tab from the first press: the second one was not taken as text.
  EXPECT_EQ(f->text(), "\t");
  (void)other;
}

TEST(TextField, DesignMaskLimitsWhatCanBeTyped) {
  struct Case {
    QString mask, input;
    bool ok;
  };
  const std::vector<Case> cases{
      {"####", "", true},      {"####", "12", true},   {"####", "1234", true},
      {"####", "12345", false}, {"####", "12a", false}, {"##-##", "12-3", true},
      {"##-##", "1203", false}, {"??&", "ab!", true},   {"??&", "a1", false},
      {"\\#A", "#x", true},    {"\\#A", "1x", false},
  };
  for (const Case& c : cases) {
    DesignMaskValidator v(c.mask);
    // validate() takes its text and cursor position by non-const reference, so it needs a copy
    // that it may change.
    QString in = c.input;
    int pos = 0;
    EXPECT_EQ(v.validate(in, pos) == QValidator::Acceptable, c.ok)
        << c.mask.toStdString() << " / " << c.input.toStdString();
  }

  TextField f;
  f.show();
  f.setMask("####");
  // The x is refused without using up a position, and the 5 finds the four positions full, which
  // leaves 1234.
  for (const char* k : {"1", "x", "2", "3", "4", "5"})
    ev::key(&f, Qt::Key_unknown, QString::fromLatin1(k));
  EXPECT_EQ(f.text(), "1234");
  f.setText("code sets anything");  // the mask guards typing only
  EXPECT_EQ(f.text(), "code sets anything");
  f.setMask("");
  // An empty mask takes the validator off altogether, so typing is unrestricted again.
  EXPECT_EQ(f.validator(), nullptr);
}

TEST(TextArea, AssignmentIsPlainTextAndSignalledOnce) {
  TextArea a;
  a.show();
  Spy spy(&a, &TextArea::TextChanged);
  a.setText("<b>bold</b>\nline 2");
  EXPECT_EQ(spy.count(), 1);
  // The tags come back as typed. Read as HTML, they would have been lost from the text.
  EXPECT_EQ(a.text(), "<b>bold</b>\nline 2");
  ev::key(&a, Qt::Key_X, "x");
  EXPECT_EQ(spy.count(), 2);
}

TEST(TextArea, LimitCutsLongerText) {
  TextArea a;
  a.setLimitText(5);
  a.setText("abcdefgh");
  // Eight characters are cut to the first five, here for text set by code and not typed.
  EXPECT_EQ(a.text(), "abcde");
}

// ---------------------------------------------------------------------------------------
// Buttons

TEST(CheckBox, ActionOnUserAndProgramChangesOnly) {
  CheckBox c("Receipt captured", nullptr);
  Spy spy(&c, &CheckBox::Action);
  c.setValue(true);
  c.setValue(true);
  // The second setValue(true) changes nothing, so it raises no Action.
  EXPECT_EQ(spy.count(), 1);
  c.show();
  // Close to the left edge at half height, where the box itself is drawn. The click toggles the
  // value from true back to false.
  ev::click(&c, QPoint(5, c.height() / 2));
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(c.value());

  // User-edited captions may hold "&": shown as it is, read back unchanged.
  c.setCaption("Receipt & appraisal");
  EXPECT_EQ(c.caption(), "Receipt & appraisal");
  // Qt takes a single & in a button's text as a keyboard mnemonic and does not draw it. The
  // caption is therefore stored with the sign doubled, and caption() has to undo that.
  EXPECT_EQ(c.text(), "Receipt && appraisal");
}

TEST(BevelButton, ActsOnMouseDownWithoutTakingFocus) {
  QWidget w;
  auto* field = new TextField(&w);
  auto* b = new BevelButton("Go", &w);
  b->setGeometry(100, 0, 48, 23);
  w.show();
  // hasFocus() holds only within the active window, so the window is activated before the field is
  // focused; the focus check after the click would mean nothing otherwise.
  QApplication::setActiveWindow(&w);
  field->setFocus();
  Spy spy(b, &BevelButton::mouseDown);

  ev::press(b, Qt::LeftButton, QPoint(10, 10));
  EXPECT_EQ(spy.count(), 1);  // before the release
  ev::release(b, Qt::LeftButton, QPoint(10, 10));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(field->hasFocus());

  ev::press(b, Qt::RightButton, QPoint(10, 10));
  EXPECT_EQ(spy.count(), 1);

  b->setEnabled(false);
  // A disabled button has to ignore the programmatic press as well as the mouse, so the count
  // stays at 1 after both.
  b->press();
  ev::press(b, Qt::LeftButton, QPoint(10, 10));
  EXPECT_EQ(spy.count(), 1);
}

TEST(BevelButton, LooksTheSameAfterAPress) {
  QWidget w;
  auto* b = new BevelButton("Save Changes", &w);
  b->setGeometry(0, 0, 120, 23);
  w.show();
  const QImage before = b->grab().toImage();
  ev::press(b, Qt::LeftButton, QPoint(10, 10));
  // Grabbed while the button is still held down, since a pressed look would be gone after the
  // release.
  EXPECT_EQ(b->grab().toImage(), before);
  ev::release(b, Qt::LeftButton, QPoint(10, 10));
}

// ---------------------------------------------------------------------------------------
// PopupMenu

TEST(PopupMenu, RefillRaisesNoChangeAndSelectionRaisesOne) {
  PopupMenu p;
  Spy spy(&p, &PopupMenu::Change);
  p.addRow("All Assets", "-1");
  p.addRow("Kitchen", "12");
  // A plain QComboBox selects its first row when it is filled from empty. This control must not,
  // or each refill would look like a choice.
  EXPECT_EQ(p.listIndex(), -1);  // adding rows selects nothing
  EXPECT_EQ(p.text(), "");
  EXPECT_EQ(spy.count(), 0);

  p.setListIndex(1);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(p.text(), "Kitchen");
  EXPECT_EQ(p.selectedTag(), "12");
  p.setListIndex(1);
  EXPECT_EQ(spy.count(), 1);

  // A refill while a row is selected: no event, no selection afterwards.
  p.deleteAllRows();
  p.addRow("AND", "");
  p.addRow("OR", "");
  // Clearing the menu lost the selected row without a signal. ListBox differs here: emptying it
  // with a row selected raises one Change.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(p.listIndex(), -1);
  // Checks that Qt's own index agrees with listIndex(), so the box does not show a row that the
  // control counts as unselected.
  EXPECT_EQ(p.currentIndex(), -1);

  p.setListIndex(5);  // out of range selects nothing; already nothing, so no event
  EXPECT_EQ(spy.count(), 1);
  p.setListIndex(0);
  p.setListIndex(-1);
  // Selecting row 0 and then nothing are two real changes, which takes the count from 1 to 3.
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(p.rowTag(9), "");
}

TEST(PopupMenu, HandlerSeesTheNewSelectionAndInsertKeepsIt) {
  PopupMenu p;
  for (const char* t : {"a", "b", "c"}) p.addRow(t, t);
  // Neither a row nor the -1 that stands for no selection, so a handler that was not called cannot
  // pass for one that was.
  int seen = -2;
  QObject::connect(&p, &PopupMenu::Change, [&] { seen = p.listIndex(); });
  p.setListIndex(2);
  EXPECT_EQ(seen, 2);
  p.insertRow(0, "first", "0");
  // A row inserted above the selection pushes "c" from index 2 to 3. The selection follows the row
  // and not the number.
  EXPECT_EQ(p.listIndex(), 3);
  EXPECT_EQ(p.text(), "c");
  p.removeRow(0);
  EXPECT_EQ(p.text(), "c");
}

TEST(PopupMenu, UserKeySelectionRaisesChangeUnlessSwallowed) {
  QWidget w;
  auto* p = new PopupMenu(&w);
  for (const char* t : {"a", "b", "c"}) p->addRow(t, t);
  p->setListIndex(0);
  w.show();
  Spy spy(p, &PopupMenu::Change);
  ev::key(p, Qt::Key_Down);
  EXPECT_EQ(p->listIndex(), 1);
  EXPECT_EQ(spy.count(), 1);

  // A hook that returns true keeps the key from the menu, so the selection stays where it is and
  // nothing is raised.
  p->keyDownHook = [](QKeyEvent*) { return true; };
  ev::key(p, Qt::Key_Down);
  EXPECT_EQ(p->listIndex(), 1);
  EXPECT_EQ(spy.count(), 1);
}

// ---------------------------------------------------------------------------------------
// ListBox

namespace {
std::unique_ptr<ListBox> listOf(const QStringList& names) {
  auto l = std::make_unique<ListBox>();
  l->setColumnCount(2);
  // The second column and the tag both hold the row's starting position, so a test can tell which
  // row it is looking at after a sort or a removal.
  for (int i = 0; i < names.size(); ++i) l->addRow({names[i], QString::number(i)}, QString::number(i));
  return l;
}
}  // namespace

TEST(ListBox, ChangeOncePerSelectionChangeFromCode) {
  auto l = listOf({"a", "b", "c", "d"});
  Spy spy(l.get(), &ListBox::Change);

  l->setListIndex(2);
  EXPECT_EQ(spy.count(), 1);
  l->setListIndex(2);
  EXPECT_EQ(spy.count(), 1);

  // Removing a row above the selection keeps the same row selected, silently.
  l->removeRow(0);
  EXPECT_EQ(spy.count(), 1);
  // The index drops from 2 to 1 because "a" above it is gone, but the row is still "c". Code that
  // stores the index gets no signal about such a shift.
  EXPECT_EQ(l->listIndex(), 1);
  EXPECT_EQ(l->cell(l->listIndex(), 0), "c");

  // Removing the selected row loses the selection: one event.
  l->removeRow(1);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(l->listIndex(), -1);

  // Emptying with a selection: one event; without: none.
  l->setListIndex(0);
  EXPECT_EQ(spy.count(), 3);
  l->deleteAllRows();
  EXPECT_EQ(spy.count(), 4);
  EXPECT_EQ(l->listIndex(), -1);
  l->deleteAllRows();
  EXPECT_EQ(spy.count(), 4);

  // Adding rows never selects.
  l->addRow({"x"});
  EXPECT_EQ(spy.count(), 4);
  l->setListIndex(3);  // out of range: nothing selected, and nothing was
  EXPECT_EQ(spy.count(), 4);
}

TEST(ListBox, HandlerRunsAfterTheStateIsConsistent) {
  auto l = listOf({"a", "b", "c"});
  l->setListIndex(1);
  // -2 is neither a valid row nor the -1 for no selection, so it shows whether the handler ran.
  int seenIndex = -2, seenCount = -2;
  QObject::connect(l.get(), &ListBox::Change, [&] {
    seenIndex = l->listIndex();
    seenCount = l->rowCount();
  });
  l->removeRow(1);
  EXPECT_EQ(seenIndex, -1);
  // The handler already sees two rows and no selection. A handler called halfway through the
  // removal could read a row that is going away.
  EXPECT_EQ(seenCount, 2);
  // The view's selection model must be cleared as well, or the list would highlight a row while
  // listIndex() says -1.
  EXPECT_TRUE(l->selectionModel()->selectedIndexes().isEmpty());
}

TEST(ListBox, UserClicksSelectAndAClickBelowTheRowsDeselects) {
  QWidget w;
  auto* l = new ListBox(&w);
  l->setGeometry(0, 0, 300, 300);
  l->setColumnCount(2);
  for (const char* t : {"a", "b", "c"}) l->addRow({t, t});
  w.show();
  Spy spy(l, &ListBox::Change);
  auto clickRow = [&](int r) {
    // Item views receive mouse events on their viewport, so the click goes there, at the centre of
    // the row's rectangle.
    ev::click(l->viewport(), l->rowRect(r).center());
  };
  clickRow(1);
  EXPECT_EQ(l->listIndex(), 1);
  EXPECT_EQ(spy.count(), 1);
  clickRow(1);
  EXPECT_EQ(spy.count(), 1);
  clickRow(2);
  EXPECT_EQ(l->listIndex(), 2);
  EXPECT_EQ(spy.count(), 2);
  // Near the bottom of a list 300 pixels high, well below its three rows.
  ev::click(l->viewport(), QPoint(20, 280));
  EXPECT_EQ(l->listIndex(), -1);
  EXPECT_EQ(spy.count(), 3);
  ev::click(l->viewport(), QPoint(20, 280));
  EXPECT_EQ(spy.count(), 3);

  // Keyboard moves count as user changes too; with nothing selected there is no current row
  // either, so the keys start from the first row.
  ev::key(l, Qt::Key_Down);
  EXPECT_EQ(l->listIndex(), 0);
  EXPECT_EQ(spy.count(), 4);
}

TEST(ListBox, ColumnWidthsText) {
  struct Case {
    int columns;
    QString widths;
    std::vector<int> expect;  // 0 = hidden
  };
  const std::vector<Case> cases{
      {4, "80,0,120,0", {80, 0, 120, 0}},
      {4, "300,75,75,0", {300, 75, 75, 0}},
      {2, "40, 60,999,0", {40, 60}},  // entries beyond the count are ignored
      {2, "50%,*", {150, 150}},         // percent of the list width and the rest
      {1, "", {300}},                   // no entry: the whole width
  };
  for (const Case& c : cases) {
    ListBox l;
    // Adds the frame on both sides so that the inside is exactly 300 wide. "50%,*" then gives 150
    // for the percentage and the remaining 150 for the star.
    l.resize(300 + 2 * l.frameWidth(), 200);
    l.setColumnCount(c.columns);
    l.setColumnWidths(c.widths);
    for (int i = 0; i < c.columns; ++i) {
      SCOPED_TRACE((c.widths + " column " + QString::number(i)).toStdString());
      // A width of 0 hides the column, so it is tested by its hidden state and not by its width.
      if (c.expect[static_cast<size_t>(i)] == 0) {
        EXPECT_TRUE(l.isColumnHidden(i));
      } else {
        EXPECT_FALSE(l.isColumnHidden(i));
        EXPECT_EQ(l.columnWidth(i), c.expect[static_cast<size_t>(i)]);
      }
    }
    // The text is returned as it was given, spaces and surplus entries included, and not rebuilt
    // from the resulting widths.
    EXPECT_EQ(l.columnWidths(), c.widths);
  }
}

TEST(ListBox, HeaderPressHookDecidesWhetherTheListSorts) {
  auto l = listOf({"pear", "Apple", "banana"});
  l->setHasHeading(true);
  l->setHeadings({"Item", "Cost"});
  l->setListIndex(0);  // "pear"
  Spy spy(l.get(), &ListBox::Change);
  std::vector<int> pressed;

  // Returning true means the hook has dealt with the press, so the list leaves its order alone.
  // Returning false, as below, lets it sort.
  l->headerPressedHook = [&](int col) { pressed.push_back(col); return true; };
  l->pressHeader(0);
  EXPECT_EQ(rowTexts(*l, 0), QStringList({"pear", "Apple", "banana"}));

  l->headerPressedHook = [&](int col) { pressed.push_back(col); return false; };
  l->pressHeader(0);
  EXPECT_EQ(rowTexts(*l, 0), QStringList({"Apple", "banana", "pear"}));  // case-insensitive
  EXPECT_EQ(l->sortedColumn(), 0);
  // The selected row moves with its contents and no change is raised.
  EXPECT_EQ(l->cell(l->listIndex(), 0), "pear");
  // The tag "0" from the original first position has travelled with "pear" to the last row, so a
  // tag identifies a row across sorts where an index does not.
  EXPECT_EQ(l->rowTag(l->listIndex()), "0");
  EXPECT_EQ(spy.count(), 0);

  l->pressHeader(0);  // again: the other direction
  EXPECT_EQ(rowTexts(*l, 0), QStringList({"pear", "banana", "Apple"}));
  // The hook ran for each of the three presses, whether or not a sort followed.
  EXPECT_EQ(pressed, std::vector<int>({0, 0, 0}));

  // A real press on the heading (not only the release) sorts.
  l->headerPressedHook = nullptr;
  l->show();
  QHeaderView* h = l->header();
  ev::press(h->viewport(), Qt::LeftButton,
            QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
  // Checked before the release below. The direction has turned once more, from descending back to
  // ascending.
  EXPECT_EQ(rowTexts(*l, 0), QStringList({"Apple", "banana", "pear"}));
  ev::release(h->viewport(), Qt::LeftButton,
              QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));

  // The sort notification can stop the list's own sort too.
  l->sortColumnHook = [](int) { return true; };
  l->pressHeader(0);
  // Without the hook this press would have reversed the order again.
  EXPECT_EQ(rowTexts(*l, 0), QStringList({"Apple", "banana", "pear"}));
}

TEST(ListBox, ExplicitSortIsStableByColumnText) {
  ListBox l;
  l.setColumnCount(3);
  // The third column numbers the rows as they were added, so reading it back shows where each one
  // went, including rows that tie.
  l.addRow({"b", "10", "1"});
  l.addRow({"a", "2", "2"});
  l.addRow({"b", "10", "3"});
  l.addRow({"a", "1", "4"});
  l.setSortedColumn(1);
  l.setColumnSortDirection(1, Qt::AscendingOrder);
  l.sort();
  EXPECT_EQ(rowTexts(l, 2), QStringList({"4", "1", "3", "2"}));  // text order: "1" < "10" < "2"
  l.setColumnSortDirection(1, Qt::DescendingOrder);
  l.sort();
  // The two "10" rows stay as 1 before 3. Reversing the ascending result would have swapped them.
  EXPECT_EQ(rowTexts(l, 2), QStringList({"2", "1", "3", "4"}));
  l.setSortedColumn(0);
  l.setColumnSortDirection(0, Qt::AscendingOrder);
  l.sort();
  // The order before this sort was 2, 1, 3, 4. The "a" rows 2 and 4 move up and the "b" rows 1 and
  // 3 follow, each pair in its previous order. Sorting by one column and then another therefore
  // keeps the first order within ties.
  EXPECT_EQ(rowTexts(l, 2), QStringList({"2", "4", "1", "3"}));  // ties keep their order
}

TEST(ListBox, CellsAndTags) {
  ListBox l;
  l.setColumnCount(4);
  l.addRow({"Lamp", "$20", "1/2/2020"});  // fewer cells than columns
  l.setRowTag(0, qint64(42));
  // The number was given as a qint64 and is read back as text.
  EXPECT_EQ(l.rowTag(0), "42");
  EXPECT_EQ(l.cell(0, 3), "");
  l.setCell(0, 3, "17");
  EXPECT_EQ(l.cell(0, 3), "17");
  // Reading a row that does not exist gives an empty string, so callers such as a handler with
  // nothing selected need no check of their own.
  EXPECT_EQ(l.cell(5, 0), "");
  EXPECT_EQ(l.rowTag(-1), "");
  l.insertRow(0, {"Chair"}, "7");
  // lastIndex() is the position of the row just inserted, not the last row of the list: "Chair"
  // went in at 0 and pushed "Lamp" to 1.
  EXPECT_EQ(l.lastIndex(), 0);
  EXPECT_EQ(l.cell(1, 0), "Lamp");
  l.setHeading(3, "");
  // Setting an empty heading does not switch the heading row on.
  EXPECT_FALSE(l.hasHeading());

  l.setCellAlignment(1, 2, Qt::AlignHCenter);
  auto align = [&](int r, int c) {
    // The role also carries vertical alignment flags, so the mask keeps the horizontal part for
    // comparison.
    return l.model()->index(r, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(align(1, 2), int(Qt::AlignHCenter));
  EXPECT_EQ(align(1, 1), int(Qt::AlignLeft));
  l.setColumnAlignment(1, Qt::AlignRight);
  EXPECT_EQ(align(0, 1), int(Qt::AlignRight));
  // Aligning column 1 leaves the cell's own setting in column 2 as it was.
  EXPECT_EQ(align(1, 2), int(Qt::AlignHCenter));
}

TEST(ListBox, EditedCellRaisesCellAction) {
  QWidget w;
  auto* l = new ListBox(&w);
  l->setGeometry(0, 0, 300, 200);
  l->setColumnCount(2);
  l->addRow({"Asset Name:", "Asset Name:"});
  w.show();
  Spy spy(l, &ListBox::cellAction);
  // Opens an editor although the column has not been made editable.
  l->editCell(0, 1);
  // Qt creates cell editors as children of the viewport, which is where the open one can be found.
  auto* editor = l->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("Item:");
  ev::key(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor commits on a queued call
  EXPECT_EQ(l->cell(0, 1), "Item:");
  ASSERT_EQ(spy.count(), 1);
  // The second argument of the signal is the column that was edited.
  EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
  // The override lasts for that one edit only.
  EXPECT_FALSE(l->model()->flags(l->model()->index(0, 1)) & Qt::ItemIsEditable);
  l->setColumnEditable(1, true);
  EXPECT_TRUE(l->model()->flags(l->model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST(ListBox, CellClickHookTakesTheClickOver) {
  QWidget w;
  auto* l = new ListBox(&w);
  l->setGeometry(0, 0, 300, 200);
  l->setColumnCount(2);
  l->setColumnWidths("150,150");
  l->addRow({"Default", "Custom"});
  l->addRow({"Default 2", "Custom 2"});
  w.show();
  Spy change(l, &ListBox::Change);
  // Returning true takes the click away from the list, so a click in column 1 opens an editor and
  // selects nothing. Clicks in other columns fall through to normal selection.
  l->cellClickHook = [&](int row, int col) {
    if (col != 1) return false;
    l->editCell(row, col);
    return true;
  };
  const QRect r1 = l->rowRect(1);
  // With two columns of 150, an offset of 200 lands in column 1, and the 20 used below lands in
  // column 0.
  ev::click(l->viewport(), QPoint(r1.left() + 200, r1.center().y()));
  EXPECT_EQ(change.count(), 0);
  EXPECT_EQ(l->listIndex(), -1);
  EXPECT_NE(l->viewport()->findChild<QLineEdit*>(), nullptr);

  ev::click(l->viewport(), QPoint(r1.left() + 20, r1.center().y()));
  EXPECT_EQ(l->listIndex(), 1);
  EXPECT_EQ(change.count(), 1);
}

// What keeps a large fill cheap is that the view hears of the rows in one batch, never row by
// row; its time beside a plain model's is measured in bench/bench_assets (BM_QueryIntoListBox).
TEST(ListBox, AHundredThousandRowsReachTheViewInOneBatch) {
  QWidget w;
  auto* l = new ListBox(&w);
  l->setGeometry(0, 0, 429, 591);
  l->setColumnCount(4);
  l->setColumnWidths("280,75,75,0");
  w.show();
  std::vector<QStringList> rows;
  rows.reserve(100000);
  // The names count down from 99999, so the sort has to reverse every row. Padding to five digits
  // makes text order match number order.
  for (int i = 0; i < 100000; ++i)
    rows.push_back({QStringLiteral("Asset %1").arg(99999 - i, 5, 10, QChar('0')), "$10", "1/1/2020", QString::number(i)});

  // These two model signals are how a view learns of new rows, so their sum counts the batches it
  // was told about.
  int insertions = 0, resets = 0;
  QObject::connect(l->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  QObject::connect(l->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  l->addRows(rows);
  l->setSortedColumn(0);
  l->sort();
  // Processed after both the fill and the sort, so a notification that was put off until the event
  // loop runs is counted too.
  QApplication::processEvents();
  EXPECT_EQ(l->rowCount(), 100000);
  EXPECT_LE(insertions + resets, 1) << "the bulk fill reached the view in pieces";
  EXPECT_EQ(l->model()->index(0, 0).data().toString(), "Asset 00000");
  EXPECT_EQ(l->model()->index(99999, 0).data().toString(), "Asset 99999");

  l->deleteAllRows();
  QApplication::processEvents();
  // Zeroed after the events of the clearing have run, so that its own notification is not counted
  // against the second fill.
  insertions = resets = 0;
  for (const QStringList& r : rows) l->addRow(r);
  QApplication::processEvents();
  EXPECT_EQ(l->rowCount(), 100000);
  EXPECT_LE(insertions + resets, 1) << "rows added one at a time reached the view one at a time";
}

TEST(ListBox, AcceptsFileDropsOnlyWhenAsked) {
  QTemporaryDir dir;
  const QString doc = touch(dir, "receipt.pdf");
  ListBox l;
  Spy spy(&l, &ListBox::filesDropped);
  EXPECT_FALSE(dropFiles(l.viewport(), {doc}));
  l.setFileDrops(FileDrops::AnyFile);
  // The second path was not created on disk. The drop is still accepted for the file that exists,
  // and the signal leaves the missing one out.
  EXPECT_TRUE(dropFiles(l.viewport(), {doc, dir.filePath("missing.txt")}));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList({doc}));
}

// ---------------------------------------------------------------------------------------
// Canvas

TEST(Canvas, DropsEmitPathsOfTheAcceptedKind) {
  QTemporaryDir dir;
  const QString jpg = touch(dir, "photo.JPG");
  const QString png = touch(dir, "photo.png");
  const QString txt = touch(dir, "notes.txt");
  Canvas c;
  c.resize(111, 81);
  Spy spy(&c, &Canvas::filesDropped);

  EXPECT_FALSE(dropFiles(&c, {jpg}));  // no drops until asked
  c.setFileDrops(FileDrops::Jpeg);
  EXPECT_FALSE(dropFiles(&c, {txt, png}));
  // One suitable file is enough for the drop to be accepted; the text file beside it is left out
  // of the signal. The upper-case extension .JPG counts as a JPEG.
  EXPECT_TRUE(dropFiles(&c, {txt, jpg}));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList({jpg}));

  c.setFileDrops(FileDrops::Pictures);
  EXPECT_TRUE(dropFiles(&c, {png}));
  c.setFileDrops(FileDrops::AnyFile);
  EXPECT_TRUE(dropFiles(&c, {txt}));
  // One signal for each accepted drop: the JPEG, the PNG and the text file. The two refused drops
  // raised none.
  EXPECT_EQ(spy.count(), 3);
}

TEST(Canvas, PaintsBackdropAsIsThenHandlerThenDirectLayer) {
  Canvas c;
  c.resize(40, 30);
  QPixmap backdrop(10, 10);
  backdrop.fill(Qt::red);
  c.setBackdrop(backdrop);
  int paints = 0;
  c.setPaintHandler([&](QPainter& p) {
    ++paints;
    p.fillRect(20, 0, 10, 10, Qt::blue);
  });
  // Gives the painted canvas as an image without showing the widget.
  QImage img = c.render();
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
  // The backdrop covers 10 x 10 pixels, so (15, 15) lies outside it and stays transparent.
  EXPECT_EQ(img.pixelColor(15, 15).alpha(), 0);  // not scaled to the canvas
  EXPECT_EQ(img.pixelColor(25, 5), QColor(Qt::blue));
  EXPECT_EQ(paints, 1);

  // Direct drawing lasts until the next invalidate.
  c.drawDirect([](QPainter& p) { p.fillRect(0, 20, 5, 5, Qt::green); });
  EXPECT_TRUE(c.hasDirectLayer());
  EXPECT_EQ(c.render().pixelColor(2, 22), QColor(Qt::green));
  c.drawDirect([](QPainter& p) { p.fillRect(30, 20, 5, 5, Qt::yellow); });
  img = c.render();
  // The second drawing adds to the direct layer and does not replace it, so the green square
  // survives beside the yellow one.
  EXPECT_EQ(img.pixelColor(2, 22), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(32, 22), QColor(Qt::yellow));
  c.invalidate(true);
  EXPECT_FALSE(c.hasDirectLayer());
  EXPECT_EQ(c.render().pixelColor(2, 22).alpha(), 0);
}

TEST(Canvas, MouseDownReportsPositionButtonAndModifiers) {
  QWidget w;
  auto* c = new Canvas(&w);
  c->setGeometry(10, 10, 100, 80);
  w.show();
  Spy spy(c, &Canvas::mouseDown);
  ev::press(c, Qt::RightButton, QPoint(7, 9), Qt::ControlModifier);
  ASSERT_EQ(spy.count(), 1);
  // The position is relative to the canvas: its own place at (10, 10) in the window is not added.
  EXPECT_EQ(spy.at(0).at(0).toPoint(), QPoint(7, 9));
  EXPECT_EQ(spy.at(0).at(1).value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_TRUE(spy.at(0).at(2).value<Qt::KeyboardModifiers>() & Qt::ControlModifier);
  EXPECT_TRUE(isContextualClick(Qt::RightButton, Qt::NoModifier));
  EXPECT_FALSE(isContextualClick(Qt::LeftButton, Qt::NoModifier));
}

// ---------------------------------------------------------------------------------------
// Simple controls

TEST(ScrollBar, ValueChangedForCodeAndUser) {
  ScrollBar s(Qt::Horizontal, nullptr);
  s.setRange(0, 600);
  Spy spy(&s, &ScrollBar::ValueChanged);
  s.setValue(100);
  s.setValue(100);
  EXPECT_EQ(spy.count(), 1);
  // Stands in for a user's click on an arrow. With a single step of 1 it moves the value from 100
  // to 101, which counts as one more change.
  s.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(s.value(), 101);
  EXPECT_EQ(spy.count(), 2);
}

TEST(RectangleControl, FillsInsideItsBorder) {
  RectangleControl r;
  r.resize(20, 10);
  r.setFillColor(colorFromDesign("&c0080C0"));
  r.setBorderWidth(1);
  const QImage img = r.grab().toImage();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(10, 5), QColor(0x00, 0x80, 0xC0));
  r.setBorderWidth(0);
  // Without a border the fill reaches the corner pixel, which was black a moment ago.
  EXPECT_EQ(r.grab().toImage().pixelColor(0, 0), QColor(0x00, 0x80, 0xC0));
}
