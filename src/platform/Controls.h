#pragma once
// Thin Qt widget classes for the controls every window is built from.
//
// Placement: every control is placed in its WINDOW's content coordinates, also when it lies
// inside a container (a tab panel page, a RectangleControl, a GroupBox). Use
// platform::create<T>(parent, name, windowRect) or platform::setWindowGeometry(control, rect);
// they translate window coordinates into the parent container's own coordinates, so a
// control on a tab panel page moves along when the panel moves.
//
// Change notifications are delivered synchronously, for the user's changes and the
// program's alike (a text assignment, a selection set in code, a check box set in code).
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/WheelSteps.h"

class QTabBar;
class QPainter;
class QKeyEvent;
class QMimeData;

namespace platform {

// ---------------------------------------------------------------------------------------
// Shared helpers

// Design sizes were made for a 72-dpi screen: a point size is rendered as that many pixels
// so the text fits the fixed geometry. 0 means the default size (kDefaultTextSize).
inline constexpr int kDefaultTextSize = 13;
// The face used for all controls: the first narrow sans-serif face installed, or empty when
// the application's font is kept.
QString designFamily();
QFont designFont(int points, bool bold = false, bool italic = false);
void setDesignFont(QWidget* w, int points, bool bold = false, bool italic = false);

// Colours in the design's "&cRRGGBB" form (also accepts "#RRGGBB" and "RRGGBB").
QColor colorFromDesign(const QString& text);

// Containers (tab panel pages, rectangles, group boxes, tab panels) carry this property so
// window coordinates can be translated through them.
void markAsContainer(QWidget* w);
bool isContainer(const QWidget* w);
// Offset of the container's own origin in window content coordinates (0,0 for a widget that
// is no container, e.g. the window's content widget).
QPoint windowOffsetOf(const QWidget* container);
// Place a control by its rectangle in window content coordinates.
void setWindowGeometry(QWidget* control, const QRect& windowRect);
// The control's rectangle in window content coordinates.
QRect windowGeometry(const QWidget* control);

// Create a control of class T as a child of parent, named name, placed at windowRect.
template <class T, class... Args>
T* create(QWidget* parent, const QString& name, const QRect& windowRect, Args&&... args) {
  T* c = new T(std::forward<Args>(args)..., parent);
  c->setObjectName(name);
  setWindowGeometry(c, windowRect);
  return c;
}

// A contextual click: the right button, or on macOS a left click with the Control key
// (Qt reports the physical Control key as Meta there).
bool isContextualClick(Qt::MouseButton button, Qt::KeyboardModifiers mods);

// Which dropped files a control takes.
enum class FileDrops {
  None,      // no drops
  Pictures,  // picture files (jpg, jpeg, png, gif, bmp, tif, tiff) and picture data
  Jpeg,      // JPEG picture files (jpg, jpeg) and picture data
  AnyFile,   // any local file
};
// The local file paths of mime that match kind (empty when none).
QStringList acceptedDropPaths(const QMimeData* mime, FileDrops kind);

// ---------------------------------------------------------------------------------------
// Label

class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  Label(const QString& text, QWidget* parent);

  // TextAlign of the design: 0 left, 1 centred, 2 right.
  void setTextAlign(int align);
  void setTextSize(int points);  // 0 = default
  int textSize() const { return textSize_; }
  void setBold(bool bold);
  bool bold() const { return bold_; }
  void setItalic(bool italic);
  void setTextColor(const QColor& c);
  QColor textColor() const { return textColor_; }
  // Transparent (the default) lets the parent show through; opaque fills with backColor.
  void setTransparent(bool transparent);
  void setBackColor(const QColor& c);
  void setMultiline(bool multiline);
  bool multiline() const { return wordWrap(); }
  // A single line wider than the label is drawn smaller, down to three quarters of its size,
  // until it fits, rather than losing its end: a caption a user chose, or a desktop font wider
  // than the design's, still shows its last word ("Cost $") whole and on the line.
  void setShrinkToFit(bool on);
  bool shrinkToFit() const { return shrinkToFit_; }
  // Member index inside a control array (-1 when none).
  int index() const { return index_; }
  void setIndex(int i) { index_ = i; }

  // As QLabel::setText; the controls this label names take the new caption as their name.
  void setText(const QString& text);
  // Screen readers announce control by this label's caption (without a trailing colon),
  // followed by suffix when one is given, which tells a second control of the same label
  // from the first. The first control named without a suffix is also the label's buddy, the
  // labelled-by link, while the caption holds no '&' (a buddy makes it a mnemonic). An
  // emptied caption leaves the names as they were.
  void nameControl(QWidget* control, const QString& suffix = QString());
  // Whether control was named by this label (nameControl), with or without a suffix.
  bool namesControl(const QWidget* control) const;

 signals:
  void mouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void applyFont();
  void applyNames();
  int textSize_ = 14;
  bool bold_ = false, italic_ = false;
  bool shrinkToFit_ = false;
  QColor textColor_ = Qt::black;
  int index_ = -1;
  struct NamedControl {
    QPointer<QWidget> control;
    QString suffix;
  };
  std::vector<NamedControl> named_;
};

// ---------------------------------------------------------------------------------------
// TextField / TextArea

class TextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextField(QWidget* parent = nullptr);

  QString text() const { return QLineEdit::text(); }
  void setText(const QString& t) { QLineEdit::setText(t); }
  void setPassword(bool on);
  bool password() const { return echoMode() == QLineEdit::Password; }
  // Input mask in the design notation, one character per position, every position
  // optional: '#', '9', '0' a digit; 'A', 'a' a letter or digit; '?', 'L' a letter;
  // '&', 'C' any character; '\\' makes the next character literal; any other character
  // must be typed as it stands. "####" takes up to four digits. Empty = no mask.
  void setMask(const QString& mask);
  QString mask() const { return mask_; }
  // 0 = no limit.
  void setLimitText(int chars);
  // When on, the Tab key is typed into the field instead of moving the focus.
  void setAcceptTabs(bool on) { acceptTabs_ = on; }
  bool acceptTabs() const { return acceptTabs_; }
  void setTextSize(int points);
  void setTextColor(const QColor& c);
  void setBackColor(const QColor& c);
  // 0 left, 1 centred, 2 right.
  void setTextAlign(int align);
  void setCueText(const QString& t) { setPlaceholderText(t); }

  // Key hook: answer true to swallow the key.
  std::function<bool(QKeyEvent*)> keyDownHook;

 signals:
  // Every content change, by the user or the program (setText included), synchronous.
  void TextChanged();

 protected:
  // Called for every content change (an assignment of the same text is none); the default
  // raises TextChanged. Subclasses that take the notification over override it.
  virtual void handleTextChange();
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  bool acceptTabs_ = false;
  QString mask_;
};

// The validator behind TextField::setMask; usable on its own.
class DesignMaskValidator : public QValidator {
  Q_OBJECT
 public:
  DesignMaskValidator(const QString& mask, QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;

 private:
  struct Slot {
    QChar kind;     // '#', 'A', '?', '&', or 'L' for a literal
    QChar literal;
  };
  std::vector<Slot> slots_;
};

class TextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextArea(QWidget* parent = nullptr);

  // Plain text; an assignment never interprets markup.
  QString text() const { return toPlainText(); }
  void setText(const QString& t);
  void setLimitText(int chars);  // 0 = no limit
  void setAcceptTabs(bool on) { setTabChangesFocus(!on); }
  void setTextSize(int points);
  void setTextColor(const QColor& c);
  void setBackColor(const QColor& c);

  std::function<bool(QKeyEvent*)> keyDownHook;

 signals:
  void TextChanged();

 protected:
  virtual void handleTextChange();
  void keyPressEvent(QKeyEvent* e) override;
  // Paste, drop and Edit > Paste arrive here. The area takes the data's plain text and
  // nothing else; data without text (an empty desktop clipboard, a picture) inserts nothing
  // and keeps the selection. Qt's own version crashes on data that lists no format at all.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void onContentsChanged();
  int limit_ = 0;
  bool trimming_ = false;
  QString lastText_;
};

// ---------------------------------------------------------------------------------------
// Buttons

class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit CheckBox(QWidget* parent = nullptr);
  CheckBox(const QString& caption, QWidget* parent);

  // The caption as shown: an "&" is a plain character, no keyboard mnemonic.
  QString caption() const;
  void setCaption(const QString& c);
  bool value() const { return isChecked(); }
  // Raises Action when the value changes.
  void setValue(bool v) { setChecked(v); }
  void setTextSize(int points);

 signals:
  // The value changed, by the user or the program.
  void Action();
};

class PushButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PushButton(QWidget* parent = nullptr);
  PushButton(const QString& caption, QWidget* parent);

  QString caption() const;
  void setCaption(const QString& c);
  void setTextSize(int points);

 signals:
  // A click (press and release on the button).
  void Action();
};

// A flat button drawn by itself. It acts when the mouse button goes DOWN, takes no focus
// unless asked to, and never stays looking pressed. Screen readers see a push button named
// by its caption (or by its accessible name, when one is set) whose press action acts as a
// click does (platform/Accessibility.h).
class BevelButton : public QWidget {
  Q_OBJECT
 public:
  explicit BevelButton(QWidget* parent = nullptr);
  BevelButton(const QString& caption, QWidget* parent);

  QString caption() const { return caption_; }
  void setCaption(const QString& c);
  int captionSize() const { return captionSize_; }
  void setCaptionSize(int points);  // 0 = default
  void setBold(bool bold);
  QColor captionColor() const { return captionColor_; }
  void setCaptionColor(const QColor& c);
  QColor backColor() const { return backColor_; }
  void setBackColor(const QColor& c);  // also switches hasBackColor on
  bool hasBackColor() const { return hasBackColor_; }
  void setHasBackColor(bool on);
  QPixmap icon() const { return icon_; }
  void setIcon(const QPixmap& p);
  void setAcceptFocus(bool on);

  // Test/automation aid: acts as a press of the left mouse button would.
  void press();

  QSize sizeHint() const override;

 signals:
  void mouseDown();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QString caption_;
  int captionSize_ = 13;
  bool bold_ = false;
  QColor captionColor_ = Qt::black;
  QColor backColor_ = QColor(0xF2, 0xEB, 0xD0);
  bool hasBackColor_ = true;
  QPixmap icon_;
};

// ---------------------------------------------------------------------------------------
// PopupMenu

// A drop-down list whose rows carry a hidden text tag. Change is raised exactly once per
// real change of the selected row, by the user or by setListIndex; filling and emptying the
// rows raises none.
class PopupMenu : public QComboBox {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);

  void addRow(const QString& text, const QString& tag = QString());
  void insertRow(int index, const QString& text, const QString& tag = QString());
  void removeRow(int index);
  void deleteAllRows();
  int rowCount() const { return count(); }
  QString rowText(int index) const;  // "" out of range
  QString rowTag(int index) const;   // "" out of range
  void setRowTag(int index, const QString& tag);

  // -1 = no row selected (nothing shown). Out-of-range values select nothing.
  int listIndex() const { return current_; }
  void setListIndex(int index);
  // Text of the selected row, "" when none.
  QString text() const;
  // Tag of the selected row, "" when none.
  QString selectedTag() const;
  void setTextSize(int points);

  // Key hook: answer true to swallow the key (e.g. to leave the choice to the mouse).
  std::function<bool(QKeyEvent*)> keyDownHook;

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void onIndexChanged(int index);
  void syncShown();
  int current_ = -1;
  int quiet_ = 0;
};

// ---------------------------------------------------------------------------------------
// Canvas

// A drawing surface. Painting: the backdrop picture at (0,0) as it is, then the paint
// handler, then the direct-drawing layer. Direct drawing outside the paint event goes into
// an off-screen layer that shows at once and lasts until the next invalidate/refresh.
class Canvas : public QWidget {
  Q_OBJECT
 public:
  explicit Canvas(QWidget* parent = nullptr);

  void setBackdrop(const QPixmap& p);
  QPixmap backdrop() const { return backdrop_; }
  void setPaintHandler(std::function<void(QPainter&)> handler) { paint_ = std::move(handler); }

  // Draw now, outside the paint event; shows until the canvas is next invalidated.
  void drawDirect(const std::function<void(QPainter&)>& draw);
  bool hasDirectLayer() const { return !layer_.isNull(); }
  // The direct layer as drawn so far (null when none); for tests and snapshots.
  QImage directLayer() const { return layer_; }
  // Mark for repainting at the next event-loop turn; drops the direct layer. With erase,
  // the background is cleared before painting (the canvas is transparent, so the parent
  // shows through).
  void invalidate(bool erase = true);
  // Repaint at once.
  void refresh(bool erase = true);
  // The canvas as it would appear now (backdrop, paint handler, direct layer).
  QImage render();

  void setFileDrops(FileDrops kind);
  FileDrops fileDrops() const { return drops_; }

 signals:
  void mouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void mouseUp(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // Whole wheel notches (WheelSteps): deltaY > 0 rolled toward the user, i.e. down.
  void mouseWheel(QPoint pos, int deltaX, int deltaY);
  // Local paths of dropped files of the accepted kind.
  void filesDropped(const QStringList& paths);
  // A dropped picture that came as image data rather than a file.
  void pictureDropped(const QImage& picture);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void paintAll(QPainter& p);
  bool acceptsMime(const QMimeData* mime) const;
  QPixmap backdrop_;
  std::function<void(QPainter&)> paint_;
  QImage layer_;
  FileDrops drops_ = FileDrops::None;
  WheelSteps wheel_;
};

// ---------------------------------------------------------------------------------------
// Containers and simple controls

// A filled rectangle with a border; it may hold other controls (placed in window coordinates).
class RectangleControl : public QWidget {
  Q_OBJECT
 public:
  explicit RectangleControl(QWidget* parent = nullptr);

  QColor fillColor() const { return fill_; }
  void setFillColor(const QColor& c);
  QColor borderColor() const { return border_; }
  void setBorderColor(const QColor& c);
  int borderWidth() const { return borderWidth_; }
  void setBorderWidth(int w);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor fill_ = Qt::white;
  QColor border_ = Qt::black;
  int borderWidth_ = 1;
};

class GroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit GroupBox(QWidget* parent = nullptr);
  QString caption() const { return title(); }
  void setCaption(const QString& c) { setTitle(c); }
  void setTextSize(int points, bool bold = false);
};

class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
};

// Raises ValueChanged for every change of the value, by the user or the program.
class ScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit ScrollBar(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr);
  explicit ScrollBar(QWidget* parent) : ScrollBar(Qt::Horizontal, parent) {}
  void setLineStep(int s) { setSingleStep(s); }
  // Live scrolling off: a dragged thumb reports its value once, when released.
  void setLiveScroll(bool on) { setTracking(on); }

 signals:
  void ValueChanged();
};

// ---------------------------------------------------------------------------------------
// TabPanel

// Pages with captions over a tab row. Page controls are children of page(i) and are placed
// in window coordinates (addToPage); they move with the panel. Only the selected page and
// its controls are visible.
class TabPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TabPanel(QWidget* parent = nullptr);

  // Pages from captions separated by CR, LF or CRLF. Existing pages keep their controls
  // and take the new captions; pages beyond the new count are deleted with their controls.
  void setTabDefinition(const QString& captions);
  int addPage(const QString& caption);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  QString caption(int page) const;
  void setCaption(int page, const QString& c);
  QWidget* page(int index) const;  // 0-based; nullptr out of range

  // Put control on page (0-based) at windowRect (window coordinates).
  void addToPage(int page, QWidget* control, const QRect& windowRect);

  // Selected page, 0-based. Raises Change when it changes.
  int value() const { return value_; }
  void setValue(int page);

  void setLeft(int x) { move(x, y()); }
  void setTop(int y) { move(x(), y); }
  void setSmallTabs(bool on);
  void setTextSize(int points);
  QTabBar* tabBar() const { return bar_; }

 signals:
  void Change();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void layoutParts();
  void onTabChanged(int index);
  QTabBar* bar_ = nullptr;
  std::vector<QWidget*> pages_;
  int value_ = -1;
  int quiet_ = 0;
};

}  // namespace platform

#include "platform/ControlListBox.h"
