/*
 * Implements the widgets that fixed-layout forms are built from, on top of Qt's own, with helpers
 * for fonts, colours, positions and dropped files. Controls are placed by rectangles in window
 * coordinates, which are converted by summing the positions of the enclosing parents marked as
 * containers. User input arrives as Qt events, may be taken over by a key hook in the text and
 * popup controls, and leaves as the control's own signal. The popup and the tab panel keep their
 * selected index themselves and raise a quiet counter around Qt calls whose change reports must
 * not get through. The canvas stacks a backdrop, a paint callback and a kept overlay image.
 */
#include "platform/Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

#include "platform/Accessibility.h"

namespace platform {

namespace {
const char* const kContainerProperty = "stowbookContainer";

// Changes one role in a copy of the widget's palette, for the active, inactive and disabled states
// alike; the other roles keep their colours.
void setPaletteColor(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(role, c);
  w->setPalette(pal);
}

// 0 and unknown values fall to the left side. The result has no vertical part; callers add their
// own.
Qt::Alignment horizontalAlign(int align) {
  switch (align) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

// Qt takes a single ampersand in a button text as the mark of a shortcut letter. Doubled, it is
// shown as typed: "Cut & Paste" is stored as "Cut && Paste".
QString escapeMnemonic(QString s) { return s.replace(QLatin1Char('&'), QLatin1String("&&")); }

// Reverses escapeMnemonic. Pairs are replaced from left to right, so a caption that itself held
// "&&" is stored as "&&&&" and comes back as "&&".
QString unescapeMnemonic(QString s) { return s.replace(QLatin1String("&&"), QLatin1String("&")); }

// Compares in lower case, so "JPG" matches too. A kind other than Jpeg is checked against the
// wider list; callers handle AnyFile before they get here.
bool isPictureSuffix(const QString& suffix, FileDrops kind) {
  static const QStringList jpeg{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                QStringLiteral("jpe"), QStringLiteral("jfif")};
  static const QStringList pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("jpe"), QStringLiteral("png"),
                                    QStringLiteral("gif"), QStringLiteral("bmp"),
                                    QStringLiteral("tif"), QStringLiteral("tiff")};
  const QString s = suffix.toLower();
  return kind == FileDrops::Jpeg ? jpeg.contains(s) : pictures.contains(s);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Helpers

QString designFamily() {
  // The fixed geometry was laid out for a narrow sans-serif face; pick the first such face
  // installed, else keep the application's font.
  static const QString family = [] {
    // The order is the preference: the first installed name wins. The search runs once, at the
    // first call, and the application object must exist by then because the font database needs
    // it.
    for (const char* name : {"Helvetica Neue", "Helvetica", "Arial", "Liberation Sans",
                             "Nimbus Sans", "Arimo", "FreeSans"}) {
      const QString n = QString::fromLatin1(name);
      if (QFontDatabase::hasFamily(n)) return n;
    }
    // The empty result tells designFont to leave the application's family alone.
    return QString();
  }();
  return family;
}

// The size is set in pixels, whatever the parameter is called, so text keeps its proportion to the
// fixed geometry at different screen resolutions. 0 or less picks the default size.
QFont designFont(int points, bool bold, bool italic) {
  QFont f = QApplication::font();
  if (!designFamily().isEmpty()) f.setFamily(designFamily());
  f.setPixelSize(points > 0 ? points : kDefaultTextSize);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

void setDesignFont(QWidget* w, int points, bool bold, bool italic) {
  if (w) w->setFont(designFont(points, bold, italic));
}

// Reads six hex digits after an optional "&c", "&h" or "#". "&cFF8000" loses its prefix and gives
// red 255, green 128, blue 0; "#80FF8000" has eight digits, so the first two are dropped and the
// same colour results.
QColor colorFromDesign(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(QLatin1String("&c"), Qt::CaseInsensitive) ||
      t.startsWith(QLatin1String("&h"), Qt::CaseInsensitive))
    t = t.mid(2);
  else if (t.startsWith(QLatin1Char('#')))
    t = t.mid(1);
  if (t.size() == 8) t = t.right(6);  // alpha byte in front is ignored
  bool ok = false;
  const uint v = t.toUInt(&ok, 16);
  // The length is tested as well as the number, because a short text such as "FFF" parses but is
  // no full colour. The caller gets an invalid QColor, to be told apart with isValid().
  if (!ok || t.size() != 6) return QColor();
  return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The mark is a dynamic property, so a plain QWidget such as a tab page can carry it without a
// class of its own.
void markAsContainer(QWidget* w) {
  if (w) w->setProperty(kContainerProperty, true);
}

bool isContainer(const QWidget* w) {
  return w && w->property(kContainerProperty).toBool();
}

// Adds up positions from the container outwards and stops at the first widget without the mark,
// whose top left corner is the origin of window coordinates. A tab page at (0, 0) in a panel at
// (20, 50) gives (20, 50). A null or unmarked parent gives (0, 0).
QPoint windowOffsetOf(const QWidget* container) {
  QPoint off;
  for (const QWidget* w = container; w && isContainer(w); w = w->parentWidget())
    off += w->pos();
  return off;
}

// The offset comes from the control's present parent, so set the parent first. In a container at
// (20, 50), a window position of (30, 70) becomes (10, 20) within the parent.
void setWindowGeometry(QWidget* control, const QRect& windowRect) {
  if (!control) return;
  control->setGeometry(windowRect.translated(-windowOffsetOf(control->parentWidget())));
}

// The inverse of setWindowGeometry: a rectangle set there reads back the same while the control
// and its containers stay in place.
QRect windowGeometry(const QWidget* control) {
  if (!control) return QRect();
  return control->geometry().translated(windowOffsetOf(control->parentWidget()));
}

bool isContextualClick(Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (button == Qt::RightButton) return true;
#ifdef Q_OS_MACOS
  // Qt reports the Mac's Control key as MetaModifier, and a Control-click is the platform's second
  // way to ask for a context menu.
  if (button == Qt::LeftButton && (mods & Qt::MetaModifier)) return true;
#else
  Q_UNUSED(mods);
#endif
  return false;
}

// Filters the dragged URLs down to usable paths, in their given order. A mixed drag yields the
// matching part rather than nothing, so an empty result means that no file fits. Pictures are told
// by file suffix; the contents are not read.
QStringList acceptedDropPaths(const QMimeData* mime, FileDrops kind) {
  QStringList out;
  if (!mime || kind == FileDrops::None || !mime->hasUrls()) return out;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    const QFileInfo fi(path);
    // False for folders and for paths that no longer exist.
    if (!fi.isFile()) continue;
    if (kind != FileDrops::AnyFile && !isPictureSuffix(fi.suffix(), kind)) continue;
    out << path;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Label

Label::Label(QWidget* parent) : QLabel(parent) {
  // Without this QLabel guesses the format, and a text that happens to contain tags would be
  // rendered as markup.
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
  setTextAlign(0);
  applyFont();
  setTextColor(textColor_);
}

Label::Label(const QString& text, QWidget* parent) : Label(parent) { setText(text); }

// The vertical part follows the wrap mode: wrapped text starts at the top, a single line is
// centred. setMultiline keeps the same rule when the mode changes later.
void Label::setTextAlign(int align) {
  setAlignment(horizontalAlign(align) | (wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
}

void Label::setTextSize(int points) {
  textSize_ = points;
  applyFont();
}

void Label::setBold(bool bold) {
  bold_ = bold;
  applyFont();
}

void Label::setItalic(bool italic) {
  italic_ = italic;
  applyFont();
}

// Starts from the full size at each call instead of the present one, so a shrunk text grows back
// when the label widens or the text gets shorter. It then goes down a pixel at a time until the
// text fits.
void Label::applyFont() {
  QFont f = designFont(textSize_, bold_, italic_);
  if (shrinkToFit_ && !wordWrap()) {
    const int room = contentsRect().width() - 1;  // a glyph may reach a pixel past its advance
    // The floor is three quarters, rounded down: 16 pixels may shrink to 12, 13 to 9. A text still
    // too wide at that size stays too wide.
    const int smallest = f.pixelSize() * 3 / 4;
    while (f.pixelSize() > smallest && QFontMetrics(f).horizontalAdvance(text()) > room)
      f.setPixelSize(f.pixelSize() - 1);
  }
  setFont(f);
}

void Label::setShrinkToFit(bool on) {
  shrinkToFit_ = on;
  applyFont();
}

void Label::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  // A new width changes the room that applyFont measures against.
  if (shrinkToFit_) applyFont();
}

void Label::setTextColor(const QColor& c) {
  textColor_ = c;
  setPaletteColor(this, QPalette::WindowText, c);
}

void Label::setTransparent(bool transparent) { setAutoFillBackground(!transparent); }

void Label::setBackColor(const QColor& c) { setPaletteColor(this, QPalette::Window, c); }

void Label::setMultiline(bool multiline) {
  // Taken out so that the horizontal side chosen by setTextAlign survives; just the vertical part
  // is set anew.
  const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
  setWordWrap(multiline);
  setAlignment(h | (multiline ? Qt::AlignTop : Qt::AlignVCenter));
  // Shrinking is for single lines, so a switch to several lines brings the full size back and a
  // switch to one line may shrink the text.
  if (shrinkToFit_) applyFont();
}

// The text decides both the shrunk size and the names of the attached controls, so both are redone
// here. QLabel::setText is not virtual: a call through a QLabel pointer would skip them.
void Label::setText(const QString& text) {
  QLabel::setText(text);
  if (shrinkToFit_) applyFont();
  if (!named_.empty()) applyNames();
}

// Ties a control's accessible name to this label, so that it follows later captions. The suffix
// tells apart several controls under one caption: for the name "Size" and the suffix " from", the
// control is called "Size from".
void Label::nameControl(QWidget* control, const QString& suffix) {
  if (!control) return;
  named_.push_back({control, suffix});
  applyNames();
}

bool Label::namesControl(const QWidget* control) const {
  return control && std::any_of(named_.begin(), named_.end(), [control](const NamedControl& n) { return n.control == control; });
}

void Label::applyNames() {
  // An emptied caption names nothing: the controls keep the last caption they had.
  const QString caption = captionAsName(text());
  QWidget* buddyControl = nullptr;
  for (const NamedControl& n : named_) {
    if (!n.control) continue;
    if (!caption.isEmpty()) n.control->setAccessibleName(caption + n.suffix);
    // The first control named without a suffix stands for the label and becomes its buddy.
    if (!buddyControl && n.suffix.isEmpty()) buddyControl = n.control;
  }
  // With a buddy, QLabel would take an ampersand as a shortcut mark and not show it. Such captions
  // get no buddy, so the character stays visible.
  setBuddy(text().contains(QLatin1Char('&')) ? nullptr : buddyControl);
}

void Label::mousePressEvent(QMouseEvent* e) {
  emit mouseDown(e->position().toPoint(), e->button(), e->modifiers());
  QLabel::mousePressEvent(e);
}

// ---------------------------------------------------------------------------------------
// TextField

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
  setDesignFont(this, 0);
  setLimitText(0);
  // textChanged, unlike textEdited, also fires for text set by code, so TextChanged is raised in
  // both cases.
  connect(this, &QLineEdit::textChanged, this, [this] { handleTextChange(); });
}

void TextField::handleTextChange() { emit TextChanged(); }

// The new validator is in place before the old one goes. An old one is deleted if this field is
// its parent; otherwise it is left to its owner. An empty mask lifts the restriction.
void TextField::setMask(const QString& mask) {
  mask_ = mask;
  QValidator* old = const_cast<QValidator*>(validator());
  setValidator(mask.isEmpty() ? nullptr : new DesignMaskValidator(mask, this));
  if (old && old->parent() == this) old->deleteLater();
}

// Turns the mask into one slot per expected character, so that validate can compare by position.
// "##-A" becomes two digit slots, a literal '-' and a letter-or-digit slot.
DesignMaskValidator::DesignMaskValidator(const QString& mask, QObject* parent)
    : QValidator(parent) {
  for (int i = 0; i < mask.size(); ++i) {
    const QChar c = mask[i];
    // A backslash makes the next mask character a literal, so "\#" expects a '#'. A backslash at
    // the very end has nothing to escape and becomes a literal itself, through the default case.
    if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
      slots_.push_back({QLatin1Char('L'), mask[++i]});
      continue;
    }
    switch (c.unicode()) {
      case '#': case '9': case '0': slots_.push_back({QLatin1Char('#'), QChar()}); break;
      case 'A': case 'a': slots_.push_back({QLatin1Char('A'), QChar()}); break;
      case '?': case 'L': slots_.push_back({QLatin1Char('?'), QChar()}); break;
      case '&': case 'C': slots_.push_back({QLatin1Char('&'), QChar()}); break;
      // These take no slot, so the positions after them do not shift.
      case '>': case '<': break;  // case conversion is not applied
      default: slots_.push_back({QLatin1Char('L'), c}); break;
    }
  }
}

// Checks what is there against the slots at the same positions. For "##-A", "12-" passes and "1-"
// is refused, since the second place wants a digit. Shorter text, even none, is Acceptable: it has
// to be so while the user types, and it means that a passing text need not fill the mask. Invalid
// makes QLineEdit reject the input.
QValidator::State DesignMaskValidator::validate(QString& input, int&) const {
  if (input.size() > static_cast<int>(slots_.size())) return Invalid;
  for (int i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    const Slot& s = slots_[static_cast<size_t>(i)];
    bool ok = false;
    switch (s.kind.unicode()) {
      case '#': ok = c.isDigit(); break;
      case 'A': ok = c.isLetterOrNumber(); break;
      case '?': ok = c.isLetter(); break;
      case '&': ok = !c.isNull(); break;
      default: ok = (c == s.literal); break;
    }
    if (!ok) return Invalid;
  }
  return Acceptable;
}

void TextField::setPassword(bool on) { setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }

// 0 means no limit; QLineEdit's own default would cut long texts at 32767 characters.
void TextField::setLimitText(int chars) { setMaxLength(chars > 0 ? chars : std::numeric_limits<int>::max()); }

void TextField::setTextSize(int points) { setDesignFont(this, points); }

void TextField::setTextColor(const QColor& c) { setPaletteColor(this, QPalette::Text, c); }

void TextField::setBackColor(const QColor& c) { setPaletteColor(this, QPalette::Base, c); }

void TextField::setTextAlign(int align) { setAlignment(horizontalAlign(align) | Qt::AlignVCenter); }

// The hook sees the key first, and true from it ends the handling. After it comes the Tab input
// that focusNextPrevChild lets through.
void TextField::keyPressEvent(QKeyEvent* e) {
  if (keyDownHook && keyDownHook(e)) {
    e->accept();
    return;
  }
  // The keypad flag says where the key sits, so it does not count as a modifier; Tab with Ctrl,
  // Alt or Shift goes on to QLineEdit.
  if (acceptTabs_ && e->key() == Qt::Key_Tab && !(e->modifiers() & ~Qt::KeypadModifier)) {
    // insert() replaces a selection and still obeys the validator and the length limit.
    insert(QStringLiteral("\t"));
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

bool TextField::focusNextPrevChild(bool next) {
  // Refused in both directions, so Shift+Tab does not move the focus either while tabs are
  // accepted.
  if (acceptTabs_) return false;  // the Tab key reaches keyPressEvent as input
  return QLineEdit::focusNextPrevChild(next);
}

// ---------------------------------------------------------------------------------------
// TextArea

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
  setDesignFont(this, 0);
  // Tab moves on to the next control instead of putting a tab character into the text.
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { onContentsChanged(); });
}

void TextArea::setText(const QString& t) { setPlainText(t); }

// 0 or less means no limit. Text already too long is cut at once; later input is held to the limit
// by onContentsChanged and insertFromMimeData.
void TextArea::setLimitText(int chars) {
  limit_ = chars > 0 ? chars : 0;
  if (limit_ > 0 && toPlainText().size() > limit_) setPlainText(toPlainText().left(limit_));
}

void TextArea::setTextSize(int points) { setDesignFont(this, points); }

void TextArea::setTextColor(const QColor& c) { setPaletteColor(this, QPalette::Text, c); }

void TextArea::setBackColor(const QColor& c) { setPaletteColor(this, QPalette::Base, c); }

// Runs after each change of the document, cuts what exceeds the limit and raises TextChanged if
// the text really differs from the last one reported.
void TextArea::onContentsChanged() {
  if (trimming_) return;
  if (limit_ > 0) {
    const QString t = toPlainText();
    if (t.size() > limit_) {
      // Removing text raises textChanged again from inside this call. The flag makes that inner
      // call return, so the cut and the change that caused it are reported once, below.
      trimming_ = true;
      QTextCursor c = textCursor();
      // The cut is made at the end of the text, not where the user typed: with a limit of 5, an
      // "x" typed in front of "abcde" leaves "xabcd". Editing through a cursor keeps the undo
      // history, which setPlainText would clear.
      c.setPosition(limit_);
      c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      trimming_ = false;
    }
  }
  // Format-only document changes are no content change.
  QString now = toPlainText();
  // This also covers a character typed at the end of a full text: the cut takes it out again, and
  // nothing is raised.
  if (now == lastText_) return;
  lastText_ = std::move(now);
  handleTextChange();
}

void TextArea::handleTextChange() { emit TextChanged(); }

void TextArea::keyPressEvent(QKeyEvent* e) {
  if (keyDownHook && keyDownHook(e)) {
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

bool TextArea::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText();
}

void TextArea::insertFromMimeData(const QMimeData* source) {
  // Qt 6.4 compares the data's first format with "text/markdown" without asking whether
  // there is one; the X11 clipboard with no owner hands over data with no formats at all.
  if (source == nullptr || isReadOnly() || !source->hasText()) return;
  QString text = source->text();
  QTextCursor cursor = textCursor();
  // Only what fits the limit goes in, so the paste stays one step to undo.
  if (limit_ > 0) {
    // A paste replaces the selection, so selected characters count as free room. With a limit of
    // 10 and 8 characters of which 3 are selected, 5 are kept and up to 5 go in.
    const int kept = toPlainText().size() - (cursor.selectionEnd() - cursor.selectionStart());
    text.truncate(qMax(0, limit_ - kept));
  }
  // Leaves the selection in place when there is nothing to insert.
  if (text.isEmpty()) return;
  cursor.insertText(text);
  // textCursor() hands out a copy; putting it back places the insertion point after the pasted
  // text.
  setTextCursor(cursor);
  ensureCursorVisible();
}

// ---------------------------------------------------------------------------------------
// CheckBox, PushButton

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  setDesignFont(this, 0);
  // toggled also fires when code changes the state, so Action follows setChecked() too, provided
  // the state differs.
  connect(this, &QCheckBox::toggled, this, [this] { emit Action(); });
}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : CheckBox(parent) {
  setCaption(caption);
}

// The stored text has its ampersands doubled; the caller gets back the caption as passed to
// setCaption.
QString CheckBox::caption() const { return unescapeMnemonic(text()); }

void CheckBox::setCaption(const QString& c) { setText(escapeMnemonic(c)); }

void CheckBox::setTextSize(int points) { setDesignFont(this, points); }

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {
  setDesignFont(this, 0);
  // In a dialog, Qt would otherwise let the Return key press a button that is not marked as the
  // default.
  setAutoDefault(false);
  // clicked, unlike a check box's toggled, comes from an activation and not from a change of state
  // by code.
  connect(this, &QPushButton::clicked, this, [this] { emit Action(); });
}

PushButton::PushButton(const QString& caption, QWidget* parent) : PushButton(parent) {
  setCaption(caption);
}

QString PushButton::caption() const { return unescapeMnemonic(text()); }

void PushButton::setCaption(const QString& c) { setText(escapeMnemonic(c)); }

void PushButton::setTextSize(int points) { setDesignFont(this, points); }

// ---------------------------------------------------------------------------------------
// BevelButton

BevelButton::BevelButton(QWidget* parent) : QWidget(parent) {
  installAccessibility();
  // By default a click leaves the focus where it is, for instance in the field being edited.
  // setAcceptFocus changes that.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, false);
}

BevelButton::BevelButton(const QString& caption, QWidget* parent) : BevelButton(parent) {
  setCaption(caption);
}

void BevelButton::setCaption(const QString& c) {
  if (c == caption_) return;
  caption_ = c;
  update();
  // An explicitly set accessible name does not change with the caption, so a change is announced
  // just when there is none, and while assistive software is in use.
  if (accessibleName().isEmpty() && QAccessible::isActive()) {
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

void BevelButton::setCaptionSize(int points) {
  captionSize_ = points;
  update();
}

void BevelButton::setBold(bool bold) {
  bold_ = bold;
  update();
}

void BevelButton::setCaptionColor(const QColor& c) {
  captionColor_ = c;
  update();
}

// Setting a colour also switches from the style's bevel to a flat filled look.
// setHasBackColor(false) returns to the bevel and keeps the colour for later.
void BevelButton::setBackColor(const QColor& c) {
  backColor_ = c;
  hasBackColor_ = true;
  update();
}

void BevelButton::setHasBackColor(bool on) {
  hasBackColor_ = on;
  update();
}

void BevelButton::setIcon(const QPixmap& p) {
  icon_ = p;
  update();
}

void BevelButton::setAcceptFocus(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }

// Raises the same signal as a mouse press; the keyboard handling comes through here. A disabled
// button stays silent.
void BevelButton::press() {
  if (isEnabled()) emit mouseDown();
}

QSize BevelButton::sizeHint() const {
  const QFontMetrics fm(designFont(captionSize_, bold_));
  const int w = fm.horizontalAdvance(caption_) + 16 + (icon_.isNull() ? 0 : icon_.width() + 4);
  const int h = qMax(fm.height(), icon_.isNull() ? 0 : icon_.height()) + 8;
  return QSize(w, h);
}

// Paints the background, the focus frame, and then icon and caption as one centred group. In a
// button 100 wide, a 16 wide icon, the gap of 4 and a 40 wide caption take 60: the icon starts at
// 20 and the caption at 40.
void BevelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (hasBackColor_) {
    p.fillRect(r, backColor_);
    p.setPen(backColor_.darker(140));
    // A one-pixel outline is drawn on the right and bottom edges of its rectangle, one pixel
    // beyond the fill, hence the -1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_Raised;
    opt.state &= ~QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
  }
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    p.drawRect(r.adjusted(1, 1, -2, -2));
  }

  const QFont f = designFont(captionSize_, bold_);
  const QFontMetrics fm(f);
  const int textW = caption_.isEmpty() ? 0 : fm.horizontalAdvance(caption_);
  // Converts to layout units: a pixmap 32 pixels wide with a device pixel ratio of 2 takes up 16.
  const int iconW = icon_.isNull() ? 0 : qRound(icon_.width() / icon_.devicePixelRatio());
  const int iconH = icon_.isNull() ? 0 : qRound(icon_.height() / icon_.devicePixelRatio());
  const int gap = (iconW && textW) ? 4 : 0;
  int x = r.left() + (r.width() - (iconW + gap + textW)) / 2;
  if (!icon_.isNull()) {
    const QRect ir(x, r.top() + (r.height() - iconH) / 2, iconW, iconH);
    if (isEnabled()) {
      p.drawPixmap(ir, icon_);
    } else {
      p.setOpacity(0.4);
      p.drawPixmap(ir, icon_);
      // The caption fades through its own alpha below, so the icon's opacity must not carry over
      // to it.
      p.setOpacity(1.0);
    }
    x += iconW + gap;
  }
  if (!caption_.isEmpty()) {
    p.setFont(f);
    QColor c = captionColor_;
    if (!isEnabled()) c.setAlpha(110);
    p.setPen(c);
    const QRect tr(x, r.top(), qMax(textW, r.right() - x), r.height());
    // A caption wider than the button is centred on the whole button, so it loses as much on the
    // left as on the right instead of just its end.
    p.drawText(textW > r.width() ? r : tr,
               Qt::AlignVCenter | (textW > r.width() ? Qt::AlignHCenter : Qt::AlignLeft),
               caption_);
  }
}

// Acts on the press, not on the release. The event is accepted for other buttons too, so that it
// does not travel on to the parent.
void BevelButton::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  // Done before the signal, so that the control losing the focus has handled that by the time the
  // handler runs.
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  emit mouseDown();
  // Nothing keeps a pressed state: the button looks the same after the handler ran.
}

void BevelButton::keyPressEvent(QKeyEvent* e) {
  // A key held down acts once; its repeats go to the base class.
  if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      !e->isAutoRepeat()) {
    e->accept();
    press();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------
// PopupMenu

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent) {
  installAccessibility();
  setDesignFont(this, 0);
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int i) { onIndexChanged(i); });
}

// Reached when the combo box's own index changes. Changes made under quiet_ are dropped; what
// remains is a choice by the user, or an index set directly on the combo box. current_ is updated
// first, so a Change handler reads the new row.
void PopupMenu::onIndexChanged(int index) {
  if (quiet_) return;
  if (index == current_) return;
  current_ = index;
  emit Change();
}

// Brings the combo box back to current_, which is the selection that counts, after Qt may have
// moved its own index. quiet_ is a counter rather than a flag, so silenced stretches can nest.
void PopupMenu::syncShown() {
  if (currentIndex() != current_) {
    ++quiet_;
    setCurrentIndex(current_);
    --quiet_;
  }
}

void PopupMenu::addRow(const QString& text, const QString& tag) {
  ++quiet_;
  // Qt selects the first item put into an empty box by itself; quiet_ keeps that from becoming the
  // selection.
  addItem(text, tag);
  --quiet_;
  syncShown();  // a first row is not selected by being added
}

void PopupMenu::insertRow(int index, const QString& text, const QString& tag) {
  index = qBound(0, index, count());
  ++quiet_;
  insertItem(index, text, tag);
  --quiet_;
  // The same row stays selected and merely moves, so there is no Change: with row 2 selected, an
  // insertion at 1 makes it row 3. No selection (-1) stays as it is, since index is at least 0
  // here.
  if (current_ >= index) ++current_;
  syncShown();
}

// With row 3 selected, removing row 1 makes the selection 2. When the selected row itself goes, Qt
// picks a neighbour, and syncShown undoes that.
void PopupMenu::removeRow(int index) {
  if (index < 0 || index >= count()) return;
  ++quiet_;
  removeItem(index);
  --quiet_;
  // Removing rows is part of refilling: the selection simply goes, without a Change.
  if (index == current_)
    current_ = -1;
  else if (index < current_)
    --current_;
  syncShown();
}

// Like removeRow, drops the selection without a Change; setListIndex(-1) is the call that reports
// it.
void PopupMenu::deleteAllRows() {
  ++quiet_;
  clear();
  --quiet_;
  current_ = -1;
  syncShown();
}

QString PopupMenu::rowText(int index) const {
  return (index >= 0 && index < count()) ? itemText(index) : QString();
}

QString PopupMenu::rowTag(int index) const {
  return (index >= 0 && index < count()) ? itemData(index).toString() : QString();
}

void PopupMenu::setRowTag(int index, const QString& tag) {
  if (index >= 0 && index < count()) setItemData(index, tag);
}

// An index out of range means no selection. Unlike adding and removing rows, this raises Change
// for a call from code, once and just when the index differs. current_ is set beforehand, so
// text() and selectedTag() already answer for the new row in the handler.
void PopupMenu::setListIndex(int index) {
  if (index < 0 || index >= count()) index = -1;
  if (index == current_) {
    syncShown();
    return;
  }
  current_ = index;
  syncShown();
  emit Change();
}

// Empty when nothing is selected, since rowText checks the range and -1 falls outside.
QString PopupMenu::text() const { return rowText(current_); }

QString PopupMenu::selectedTag() const { return rowTag(current_); }

void PopupMenu::setTextSize(int points) { setDesignFont(this, points); }

void PopupMenu::keyPressEvent(QKeyEvent* e) {
  if (keyDownHook && keyDownHook(e)) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------
// Canvas

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QPixmap& p) {
  backdrop_ = p;
  update();
}

// Draws from back to front: backdrop, callback, then the overlay from drawDirect. Both the screen
// and render() use it, so they show the same.
void Canvas::paintAll(QPainter& p) {
  if (!backdrop_.isNull()) p.drawPixmap(0, 0, backdrop_);
  if (paint_) {
    // The callback may change the pen, transform or clipping; restoring them keeps the overlay
    // unaffected.
    p.save();
    paint_(p);
    p.restore();
  }
  if (!layer_.isNull()) p.drawImage(0, 0, layer_);
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAll(p);
}

// Draws on a transparent image that is kept and laid over the rest, so the drawing survives
// ordinary repaints. It lasts until invalidate, refresh or a resize drops the image. Later calls
// add to what is there.
void Canvas::drawDirect(const std::function<void(QPainter&)>& draw) {
  if (!draw || width() <= 0 || height() <= 0) return;
  // True for the first drawing too, as an image that does not exist yet has size 0 by 0.
  if (layer_.size() != size()) {
    QImage fresh(size(), QImage::Format_ARGB32_Premultiplied);
    fresh.fill(Qt::transparent);
    if (!layer_.isNull()) {
      QPainter cp(&fresh);
      cp.drawImage(0, 0, layer_);
    }
    layer_ = fresh;
  }
  {
    // The inner block ends this painter before the image is used again; an image should not be
    // drawn or replaced while a painter is active on it.
    QPainter p(&layer_);
    draw(p);
  }
  update();
}

// Drops the direct drawings and schedules a repaint for when the event loop next runs; refresh
// does the same but paints before it returns.
void Canvas::invalidate(bool erase) {
  Q_UNUSED(erase);  // transparent: the parent always shows through before painting
  layer_ = QImage();
  update();
}

void Canvas::refresh(bool erase) {
  Q_UNUSED(erase);
  layer_ = QImage();
  repaint();
}

QImage Canvas::render() {
  // At least one pixel each way, because a painter cannot work on an empty image.
  QImage img(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paintAll(p);
  return img;
}

void Canvas::setFileDrops(FileDrops kind) {
  drops_ = kind;
  setAcceptDrops(kind != FileDrops::None);
}

void Canvas::resizeEvent(QResizeEvent* e) {
  layer_ = QImage();  // a resize repaints the whole canvas
  QWidget::resizeEvent(e);
}

void Canvas::mousePressEvent(QMouseEvent* e) {
  e->accept();
  emit mouseDown(e->position().toPoint(), e->button(), e->modifiers());
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  emit mouseUp(e->position().toPoint(), e->button(), e->modifiers());
}

void Canvas::wheelEvent(QWheelEvent* e) {
  // Accepted even when no step results, so a scroll area around the canvas does not move.
  e->accept();
  const QPoint steps = wheel_.add(e->angleDelta());
  if (!steps.isNull()) emit mouseWheel(e->position().toPoint(), steps.x(), steps.y());
}

// Matching files come first. Failing those, bare image data, as dragged out of another program,
// will do where pictures are wanted, but not for AnyFile.
bool Canvas::acceptsMime(const QMimeData* mime) const {
  if (drops_ == FileDrops::None || !mime) return false;
  if (!acceptedDropPaths(mime, drops_).isEmpty()) return true;
  return drops_ != FileDrops::AnyFile && mime->hasImage();
}

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
  if (acceptsMime(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void Canvas::dragMoveEvent(QDragMoveEvent* e) {
  if (acceptsMime(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void Canvas::dropEvent(QDropEvent* e) {
  const QMimeData* mime = e->mimeData();
  if (!acceptsMime(mime)) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  const QStringList paths = acceptedDropPaths(mime, drops_);
  // A drag may offer both a file and its image; the files win, and one signal at most is raised.
  if (!paths.isEmpty()) {
    emit filesDropped(paths);
  } else {
    const QImage img = qvariant_cast<QImage>(mime->imageData());
    // The data may announce an image and still not convert to one; nothing is raised then.
    if (!img.isNull()) emit pictureDropped(img);
  }
}

// ---------------------------------------------------------------------------------------
// RectangleControl, GroupBox, ProgressBar, ScrollBar

RectangleControl::RectangleControl(QWidget* parent) : QWidget(parent) { markAsContainer(this); }

void RectangleControl::setFillColor(const QColor& c) {
  fill_ = c;
  update();
}

void RectangleControl::setBorderColor(const QColor& c) {
  border_ = c;
  update();
}

void RectangleControl::setBorderWidth(int w) {
  borderWidth_ = qMax(0, w);
  update();
}

// Fills the whole area with the border colour and covers the inside: at 100 by 50 with a border of
// 2, the inner fill is 96 by 46. A translucent fill therefore shows the border colour through it.
void RectangleControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (borderWidth_ > 0) {
    p.fillRect(r, border_);
    p.fillRect(r.adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_), fill_);
  } else {
    p.fillRect(r, fill_);
  }
}

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent) {
  markAsContainer(this);
  setDesignFont(this, 0);
}

void GroupBox::setTextSize(int points, bool bold) { setDesignFont(this, points, bold); }

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 100);
  setValue(0);
}

ScrollBar::ScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {
  connect(this, &QScrollBar::valueChanged, this, [this] { emit ValueChanged(); });
}

// ---------------------------------------------------------------------------------------
// TabPanel

TabPanel::TabPanel(QWidget* parent) : QWidget(parent) {
  markAsContainer(this);
  bar_ = new QTabBar(this);
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  // The tabs can be reached with the Tab key, but a click on them does not take the focus by
  // itself; onTabChanged moves it where needed.
  bar_->setFocusPolicy(Qt::TabFocus);
  setDesignFont(bar_, 0);
  connect(bar_, &QTabBar::currentChanged, this, [this](int i) { onTabChanged(i); });
}

// One caption per line. An empty text still splits into one empty caption, so at least one page
// remains and page 0 exists below.
void TabPanel::setTabDefinition(const QString& captions) {
  const QStringList list = captions.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // Existing pages keep their controls and only change caption; surplus pages go.
  for (int i = 0; i < list.size(); ++i) {
    if (i < pageCount())
      bar_->setTabText(i, list[i]);
    else
      addPage(list[i]);
  }
  // Qt selects another tab when the current one is removed; that must not switch pages halfway
  // through the removal.
  ++quiet_;
  while (pageCount() > list.size()) {
    bar_->removeTab(pageCount() - 1);
    // Deletes the controls on the page along with it.
    delete pages_.back();
    pages_.pop_back();
  }
  --quiet_;
  if (value_ >= pageCount()) {
    // Clearing value_ first gets setValue past its test for an unchanged page. With page 4 shown
    // and two pages left, page 0 appears and Change is raised.
    value_ = -1;
    setValue(0);
  }
  layoutParts();
}

// Adds the page behind the others and returns its index. The first page becomes the shown one
// without a Change; later pages start hidden.
int TabPanel::addPage(const QString& caption) {
  auto* page = new QWidget(this);
  markAsContainer(page);
  pages_.push_back(page);
  ++quiet_;
  bar_->addTab(caption);
  --quiet_;
  const int index = pageCount() - 1;
  if (value_ < 0) value_ = 0;  // the first page is selected from the start
  ++quiet_;
  bar_->setCurrentIndex(value_);
  --quiet_;
  page->setVisible(index == value_);
  layoutParts();
  return index;
}

QString TabPanel::caption(int page) const { return bar_->tabText(page); }

void TabPanel::setCaption(int page, const QString& c) {
  bar_->setTabText(page, c);
  layoutParts();
}

QWidget* TabPanel::page(int index) const {
  if (index < 0 || index >= pageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

void TabPanel::addToPage(int pageIndex, QWidget* control, const QRect& windowRect) {
  QWidget* p = page(pageIndex);
  if (!p || !control) return;
  // Must be read before setParent, which hides the control itself. A control that was hidden on
  // purpose stays hidden; the others are shown again.
  const bool explicitlyHidden =
      control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
  control->setParent(p);
  // Comes after setParent, because the conversion uses the offset of the new parent.
  setWindowGeometry(control, windowRect);
  if (!explicitlyHidden) control->show();
}

// Moves the tab bar silently and then switches the page directly, so the switch happens once.
// value_ must still hold the old page here, or onTabChanged would take it for no change.
// Out-of-range indexes are ignored.
void TabPanel::setValue(int pageIndex) {
  if (pageIndex < 0 || pageIndex >= pageCount() || pageIndex == value_) return;
  ++quiet_;
  bar_->setCurrentIndex(pageIndex);
  --quiet_;
  onTabChanged(pageIndex);
}

void TabPanel::onTabChanged(int index) {
  if (quiet_ || index < 0 || index >= pageCount() || index == value_) return;
  // A control of the page being left loses the focus as the page hides. Qt would pass it
  // on as the Tab key does, to the window's next field with its whole text selected, where
  // the next key typed replaces it; the tabs the user just used keep it instead.
  if (QWidget* left = page(value_)) {
    QWidget* focus = window()->focusWidget();
    if (focus && left->isAncestorOf(focus)) bar_->setFocus(Qt::OtherFocusReason);
  }
  // From here on the new page counts as current, and the pages are switched before Change, so a
  // handler finds the panel in its final state.
  value_ = index;
  for (int i = 0; i < pageCount(); ++i) pages_[static_cast<size_t>(i)]->setVisible(i == value_);
  emit Change();
}

void TabPanel::setSmallTabs(bool on) {
  setDesignFont(bar_, on ? 11 : 0);
  layoutParts();
}

void TabPanel::setTextSize(int points) {
  setDesignFont(bar_, points);
  layoutParts();
}

// Centres the tab bar at the top: a bar 300 wide in a panel of 400 starts at 50. It must run after
// whatever changes the bar's size, such as captions or fonts.
void TabPanel::layoutParts() {
  const QSize hint = bar_->sizeHint();
  const int w = qMin(width(), hint.width());
  bar_->setGeometry(qMax(0, (width() - w) / 2), 0, w, hint.height());
  // Pages cover the whole panel, including the strip behind the tabs. Their origin is thus the
  // panel's own, and the window position of a control does not depend on the height of the bar.
  for (QWidget* p : pages_) p->setGeometry(0, 0, width(), height());
  // The bar would otherwise lie beneath pages created after it.
  bar_->raise();
}

void TabPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutParts();
}

void TabPanel::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionTabWidgetFrame opt;
  opt.initFrom(this);
  const int barH = bar_->height();
  // The frame starts halfway down the tabs, so they sit across its upper edge: a bar 24 high puts
  // the edge at 12.
  opt.rect = rect().adjusted(0, barH / 2, 0, 0);
  opt.shape = bar_->shape();
  opt.tabBarSize = bar_->size();
  opt.tabBarRect = bar_->geometry();
  p.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
}

}  // namespace platform
