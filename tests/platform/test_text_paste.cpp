// Paste, drop and undo in a text area, whatever the data holds: nothing crashes and only
// text goes in. The desktop's own clipboard is tried under X11 by tests/desktop.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

#include "platform/Controls.h"
#include "support/EventHelpers.h"

using namespace platform;

namespace {

// Data that lists no format at all: what X11 hands over for a clipboard nobody owns.
class FormatlessData : public QMimeData {
 public:
  // QMimeData answers hasFormat() from this list, so an empty list makes every format test fail.
  QStringList formats() const override { return {}; }
};

// The caller must give the result an owner: the Clipboard guard passes it to the system clipboard,
// while the drop test keeps it in a unique_ptr.
QMimeData* textData(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

QMimeData* pictureData() {
  auto* data = new QMimeData;
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  data->setImageData(picture);
  return data;
}

// Puts data on the clipboard (which takes it over) and empties the clipboard at the end.
class Clipboard {
 public:
  explicit Clipboard(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }
  ~Clipboard() { QGuiApplication::clipboard()->clear(); }
};

// Selecting everything first makes the paste a replacement, so lost text shows up even when
// nothing is inserted.
void selectAllAndPaste(TextArea& area) {
  ev::key(&area, Qt::Key_A, QString(), Qt::ControlModifier);
  ev::key(&area, Qt::Key_V, QString(), Qt::ControlModifier);
}

// Plays a whole drag in the order Qt delivers it: enter, move, drop. The events go to the
// viewport, since that is the widget of a scroll area that receives drags. The data stays the
// caller's, and the result tells only whether the final drop was accepted.
bool drop(TextArea& area, QMimeData* data) {
  QWidget* target = area.viewport();
  const QPoint at(2, 2);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropped);
  return dropped.isAccepted();
}

}  // namespace

TEST(TextAreaPaste, OverASelectionTakesTextAndNothingElse) {
  TextArea area;
  area.setText("kept text");
  area.show();
  area.setFocus();
  // Created after setText, so the count starts at 0 with the initial text already in place.
  Spy changes(&area, &TextArea::TextChanged);

  {
    Clipboard empty(new FormatlessData);
    selectAllAndPaste(area);
    EXPECT_EQ(area.text(), "kept text");
    EXPECT_TRUE(area.textCursor().hasSelection());  // the selection stays
    area.paste();                                     // Edit > Paste
    EXPECT_EQ(area.text(), "kept text");
  }
  {
    Clipboard picture(pictureData());
    EXPECT_FALSE(area.canPaste());
    selectAllAndPaste(area);
    EXPECT_EQ(area.text(), "kept text");
  }
  // Covers all three attempts so far: two by keyboard and one by paste().
  EXPECT_EQ(changes.count(), 0);
  {
    Clipboard text(textData("pasted\nlines"));
    EXPECT_TRUE(area.canPaste());
    selectAllAndPaste(area);
    EXPECT_EQ(area.text(), "pasted\nlines");
  }
  // Replacing the selection must be reported once, not as a removal followed by an insertion.
  EXPECT_EQ(changes.count(), 1);
  // A single undo must bring back the replaced text, so removal and insertion have to form one
  // undo step.
  ev::key(&area, Qt::Key_Z, QString(), Qt::ControlModifier);
  EXPECT_EQ(area.text(), "kept text");
  ev::key(&area, Qt::Key_Z, QString(), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(area.text(), "pasted\nlines");
}

TEST(TextAreaPaste, AMarkdownOrHtmlClipboardPastesItsTextAsItStands) {
  TextArea area;
  area.setText("old");
  area.show();
  area.setFocus();
  // Taking the HTML, or rendering the Markdown, would give "bold and more"; the asterisks and
  // underscores survive only if the plain text is used.
  auto* data = new QMimeData;
  data->setData("text/markdown", "**bold** and _more_");
  data->setHtml("<b>bold</b> and <i>more</i>");
  data->setText("**bold** and _more_");
  Clipboard rich(data);
  selectAllAndPaste(area);
  EXPECT_EQ(area.text().toStdString(), "**bold** and _more_");
}

TEST(TextAreaPaste, AReadOnlyAreaTakesNoPaste) {
  TextArea area;
  area.setText("fixed");
  area.setReadOnly(true);
  area.show();
  Clipboard text(textData("new"));
  // Calls paste() directly, so the refusal can't depend on key handling.
  area.selectAll();
  area.paste();
  EXPECT_EQ(area.text(), "fixed");
}

TEST(TextAreaPaste, AreaWithALimitCutsAPasteAndUndoes) {
  TextArea area;
  area.setLimitText(5);
  area.setText("abc");
  area.show();
  area.setFocus();
  Clipboard text(textData("0123456789"));
  // The selected "abc" makes room before the cut: all 5 characters are free, giving "01234" rather
  // than the 2 that would fit beside it.
  selectAllAndPaste(area);
  EXPECT_EQ(area.text().toStdString(), "01234");
  ev::key(&area, Qt::Key_Z, QString(), Qt::ControlModifier);
  EXPECT_EQ(area.text().toStdString(), "abc");
  // Moves the cursor to the end and drops any selection, so the next paste appends: 5 - 3 leaves
  // room for "01".
  ev::key(&area, Qt::Key_End);
  ev::key(&area, Qt::Key_V, QString(), Qt::ControlModifier);  // two more characters fit
  EXPECT_EQ(area.text().toStdString(), "abc01");
}

TEST(TextAreaPaste, DropsTakeOnlyText) {
  TextArea area;
  area.setText("start");
  area.resize(200, 100);
  area.show();

  // Can live on the stack because drop() takes no ownership, unlike the clipboard.
  FormatlessData nothing;
  drop(area, &nothing);
  EXPECT_EQ(area.text(), "start");

  std::unique_ptr<QMimeData> picture(pictureData());
  drop(area, picture.get());
  EXPECT_EQ(area.text(), "start");

  std::unique_ptr<QMimeData> text(textData("dropped "));
  EXPECT_TRUE(drop(area, text.get()));
  // Checks for both pieces rather than an exact string, since where the text lands depends on the
  // drop point.
  EXPECT_TRUE(area.text().contains("dropped ")) << area.text().toStdString();
  EXPECT_TRUE(area.text().contains("start"));
}
