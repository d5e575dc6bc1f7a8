/*
 * Builds the main window from a table of control definitions and connects each control's events to
 * the window's handler methods. The constructor applies the window design, then creates, styles
 * and binds the controls one by one, and finally names them and chains their tab order. The
 * controls are kept by name in controls_, through which the layout, the naming and the accessors
 * find them. Opening fills the lists, and each later resize places the controls anew. Creation
 * order matters throughout, because a control's parent must exist before the control does.
 */
#include "mainwindow/AssetDef.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMap>
#include <QShowEvent>
#include <algorithm>

#include "app/MenuBar1.h"
#include "app/Program.h"
#include "app/Module1.h"
#include "app/Resources.h"
#include "mainwindow/AssetDefFields.h"
#include "mainwindow/AssetDefLayout.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/FieldCaptions.h"

using mainwindow::ControlClass;
using mainwindow::ControlDef;

namespace {

// Takes the colour as 0xRRGGBB; fromRgb ignores the top eight bits, so the result is opaque
// whatever they hold.
QColor rgb(int value) { return QColor::fromRgb(static_cast<QRgb>(value)); }

// The order is worked out on the first call and kept for the run, since every resize walks it
// again. The pointers in it must therefore stay valid as long as the program runs.
const std::vector<const ControlDef*>& creationOrder() {
  static const std::vector<const ControlDef*> rows = mainwindow::controlsInCreationOrder();
  return rows;
}

// Prefix of the title once the window has been activated.
const QString kTitlePrefix = QStringLiteral("Assets - Current data path: ");

}  // namespace

AssetDef::AssetDef() {
  installMenuBar(this);

  platform::WindowDesign design;
  design.title = QStringLiteral("Stowbook");
  design.width = mainwindow::kDesignWidth;
  design.height = mainwindow::kDesignHeight;
  design.minWidth = mainwindow::kDesignWidth;
  design.minHeight = mainwindow::kDesignHeight;
  design.maxWidth = mainwindow::kMaxWidth;
  design.maxHeight = mainwindow::kMaxHeight;
  design.frame = platform::FrameKind::Document;
  design.resizable = true;
  design.closeBox = true;
  design.minimizeButton = true;
  design.maximizeButton = true;
  design.visible = false;
  // Closing quits the program; the window itself stays for the rest of the run.
  design.destroyOnClose = false;
  Window::applyDesign(design);

  createControls();
}

AssetDef::~AssetDef() {
  // The controls outlive this object's members by a moment; let none of them reach a
  // handler while they are torn down.
  controlsReady_ = false;
  // Blocking signals stops the connected handlers, but the paint handler and the two list hooks
  // are plain callables that are called without a signal, so they are cleared one by one.
  for (QWidget* c : std::as_const(controls_)) {
    c->blockSignals(true);
    if (auto* canvas = qobject_cast<platform::Canvas*>(c)) canvas->setPaintHandler(nullptr);
    if (auto* list = qobject_cast<platform::ListBox*>(c)) {
      list->headerPressedHook = nullptr;
      list->sortColumnHook = nullptr;
    }
  }
}

// Builds the control's name from the slot, so slot 3 finds "Canvas3". A number without such a
// canvas gives nullptr.
platform::Canvas* AssetDef::photoCanvas(int slot) const {
  return controlAs<platform::Canvas>(QStringLiteral("Canvas") + QString::number(slot));
}

// ---- Construction of the controls ---------------------------------------------------

void AssetDef::createControls() {
  // The control enters controls_ before the next one is created, because a later control may name
  // it as its parent. Binding comes after the design is applied, so the starting texts and values
  // set there do not reach this control's own handlers as if the user had typed them.
  for (const ControlDef* d : creationOrder()) {
    QWidget* w = createControl(*d);
    controls_.insert(QLatin1String(d->name), w);
    applyControlDesign(w, *d);
    bindEvents(*d);
  }
  nameControls();

  // Tab order within each parent, by the design's tab index.
  QMap<QWidget*, QMap<int, QWidget*>> chains;
  for (const ControlDef* d : creationOrder()) {
    QWidget* w = controls_.value(QLatin1String(d->name));
    // The inner map sorts by tab index, so the index must be unique within a parent: a second
    // control with the same index would take the first one's place in the chain. Controls that
    // take no focus are left out.
    if (w->focusPolicy() != Qt::NoFocus) chains[w->parentWidget()].insert(d->tab, w);
  }
  for (const auto& chain : chains) {
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
      if (previous) setTabOrder(previous, w);
      previous = w;
    }
  }
  // From here on Event_Resized may place the controls; before this, lookups in controls_ could
  // come back empty.
  controlsReady_ = true;
}

// Makes the bare widget of the class the table asks for, under its parent and at its design
// position. Without a named parent it goes straight into the window's content; a parent that is a
// tab panel stands for one of its pages.
QWidget* AssetDef::createControl(const ControlDef& d) {
  QWidget* parent = content();
  if (d.parent) {
    QWidget* holder = controls_.value(QLatin1String(d.parent));
    if (auto* panel = qobject_cast<platform::TabPanel*>(holder))
      parent = panel->page(d.page - 1);
    else
      parent = holder;
  }
  Q_ASSERT(parent);

  QWidget* w = nullptr;
  switch (d.cls) {
    case ControlClass::Label: w = new platform::Label(parent); break;
    case ControlClass::TextField: w = new platform::TextField(parent); break;
    case ControlClass::CustomTextField: w = new Module1::customTextField(parent); break;
    case ControlClass::CustomTextArea: w = new Module1::customTextArea(parent); break;
    case ControlClass::PopupMenu: w = new platform::PopupMenu(parent); break;
    case ControlClass::ListBox: w = new platform::ListBox(parent); break;
    case ControlClass::BevelButton: w = new platform::BevelButton(parent); break;
    case ControlClass::Rectangle: w = new platform::RectangleControl(parent); break;
    case ControlClass::Canvas: w = new platform::Canvas(parent); break;
    case ControlClass::CheckBox: w = new platform::CheckBox(parent); break;
    case ControlClass::TabPanel: w = new platform::TabPanel(parent); break;
  }
  w->setObjectName(QLatin1String(d.name));
  platform::setWindowGeometry(w, d.rect);
  return w;
}

// Gives a new control its look and starting value. The casts are unchecked: they hold because
// createControl chose the widget's class from the same d.cls, so a class added to one switch must
// be added to the other.
void AssetDef::applyControlDesign(QWidget* w, const ControlDef& d) {
  const QString text = QString::fromLatin1(d.text);
  const int size = mainwindow::effectiveTextSize(d);
  switch (d.cls) {
    case ControlClass::Label: {
      auto* l = static_cast<platform::Label*>(w);
      l->setText(text);
      l->setTextSize(size);
      l->setBold(d.bold);
      l->setTextAlign(mainwindow::effectiveAlign(d));
      l->setTextColor(rgb(mainwindow::effectiveTextColor(d)));
      l->setTransparent(true);
      // Captions come from the user and are measured in the desktop's font: one that needs
      // more room than the design gave keeps its last word on the line.
      l->setShrinkToFit(mainwindow::captionControlNames().contains(QLatin1String(d.name)));
      break;
    }
    case ControlClass::TextField:
    case ControlClass::CustomTextField: {
      auto* f = static_cast<platform::TextField*>(w);
      f->setTextSize(size);
      f->setText(text);
      break;
    }
    case ControlClass::CustomTextArea: {
      auto* a = static_cast<platform::TextArea*>(w);
      a->setTextSize(size);
      a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      a->setText(text);
      break;
    }
    case ControlClass::PopupMenu:
      static_cast<platform::PopupMenu*>(w)->setTextSize(size);
      break;
    case ControlClass::ListBox: {
      auto* list = static_cast<platform::ListBox*>(w);
      list->setColumnCount(d.columns);
      list->setColumnWidths(QString::fromLatin1(d.columnWidths));
      list->setHasHeading(false);
      list->setTextSize(size);
      break;
    }
    case ControlClass::BevelButton: {
      auto* b = static_cast<platform::BevelButton*>(w);
      b->setCaption(text);
      b->setCaptionSize(size);
      b->setCaptionColor(rgb(mainwindow::effectiveTextColor(d)));
      // A button either has no background at all or gets the effective fill; the table's flag wins
      // over any fill colour.
      if (d.noBackColor)
        b->setHasBackColor(false);
      else
        b->setBackColor(rgb(mainwindow::effectiveFill(d)));
      if (d.icon) b->setIcon(QPixmap::fromImage(Module1::Calendar_icon24()));
      b->setAcceptFocus(d.acceptFocus);
      break;
    }
    case ControlClass::Rectangle: {
      auto* r = static_cast<platform::RectangleControl*>(w);
      r->setFillColor(rgb(mainwindow::effectiveFill(d)));
      r->setBorderColor(Qt::black);
      r->setBorderWidth(mainwindow::effectiveBorder(d));
      break;
    }
    case ControlClass::Canvas: {
      auto* c = static_cast<platform::Canvas*>(w);
      if (d.backdrop) c->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo_white_small()));
      // This also keeps the canvases out of the tab chains, which skip controls without focus.
      c->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case ControlClass::CheckBox: {
      auto* box = static_cast<platform::CheckBox*>(w);
      box->setCaption(text);
      box->setTextSize(size);
      box->setValue(false);
      break;
    }
    case ControlClass::TabPanel: {
      auto* panel = static_cast<platform::TabPanel*>(w);
      panel->setTabDefinition(text);
      panel->setTextSize(size);
      panel->setSmallTabs(true);
      panel->setValue(0);
      break;
    }
  }
  w->setEnabled(true);
  w->setVisible(d.visible);
}

// Runs after all controls exist, since a label may be created later than the control it names. A
// control with both a label and a name of its own gets the latter as an addition in brackets: an
// own name of "second" is passed to the label as " (second)".
void AssetDef::nameControls() {
  for (const ControlDef& d : mainwindow::controlDefs()) {
    QWidget* w = controls_.value(QLatin1String(d.name));
    const QString own = d.accessibleName ? QString::fromLatin1(d.accessibleName) : QString();
    if (d.label) {
      auto* label = qobject_cast<platform::Label*>(controls_.value(QLatin1String(d.label)));
      Q_ASSERT(label);
      if (label) label->nameControl(w, own.isEmpty() ? QString() : QStringLiteral(" (") + own + QLatin1Char(')'));
    } else if (!own.isEmpty()) {
      w->setAccessibleName(own);
    }
  }
}

// Looks up each handler name of the control in the binding table and runs its bind function on
// this window. The names that were found are recorded in boundHandlers_ in the order they were
// bound.
void AssetDef::bindEvents(const ControlDef& d) {
  const QStringList names = mainwindow::handlerNames(d);
  if (names.isEmpty()) return;
  const auto& table = handlerBindings();
  for (const QString& name : names) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const HandlerBinding& b) { return name == QLatin1String(b.name); });
    if (it == table.end()) continue;  // an unbound handler shows in boundHandlers()
    it->bind(this);
    boundHandlers_.append(name);
  }
}

// ---- Binding helpers: every handler runs guarded, so no exception leaves an event ----

void AssetDef::bind(Module1::customTextField* c, void (AssetDef::*h)(Module1::customTextField*)) {
  // The lambda carries the control along, so the handler receives the control that raised the
  // event. Naming this window as the receiver makes Qt drop the connection when the window goes.
  // The overloads below follow the same pattern.
  connect(c, &Module1::customTextField::TextChange, this,
          [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(Module1::customTextArea* c, void (AssetDef::*h)(Module1::customTextArea*)) {
  connect(c, &Module1::customTextArea::TextChange, this,
          [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(platform::TextField* c, void (AssetDef::*h)(platform::TextField*)) {
  connect(c, &platform::TextField::TextChanged, this, [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(platform::PopupMenu* c, void (AssetDef::*h)(platform::PopupMenu*)) {
  connect(c, &platform::PopupMenu::Change, this, [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(platform::ListBox* c, void (AssetDef::*h)(platform::ListBox*)) {
  connect(c, &platform::ListBox::Change, this, [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(platform::CheckBox* c, void (AssetDef::*h)(platform::CheckBox*)) {
  connect(c, &platform::CheckBox::Action, this, [this, c, h] { platform::guarded([&] { (this->*h)(c); }); });
}

void AssetDef::bind(platform::BevelButton* c, bool (AssetDef::*h)(platform::BevelButton*, int, int)) {
  connect(c, &platform::BevelButton::mouseDown, this, [this, c, h] {
    // Nothing is taken from the signal here, so the position is read from the cursor and turned
    // into the button's own coordinates, and the press is recorded as a left one.
    const QPoint at = c->mapFromGlobal(QCursor::pos());
    lastMousePress = {Qt::LeftButton, QGuiApplication::keyboardModifiers()};
    platform::guardedValue(false, [&] { return (this->*h)(c, at.x(), at.y()); });
  });
}

void AssetDef::bind(platform::Canvas* c, bool (AssetDef::*h)(platform::Canvas*, int, int)) {
  connect(c, &platform::Canvas::mouseDown, this,
          [this, c, h](QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            // Stored before the handler runs, because the handler's signature has room for the
            // position but not for the button or the modifier keys. The handler's bool result is
            // not passed on.
            lastMousePress = {button, modifiers};
            platform::guardedValue(false, [&] { return (this->*h)(c, at.x(), at.y()); });
          });
}

void AssetDef::bind(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int, int)) {
  connect(c, &platform::ListBox::mouseDown, this,
          [this, c, h](QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            lastMousePress = {button, modifiers};
            platform::guardedValue(false, [&] { return (this->*h)(c, at.x(), at.y()); });
          });
}

void AssetDef::bind(platform::Canvas* c,
                    void (AssetDef::*h)(platform::Canvas*, QPainter&, const QList<QRect>&)) {
  // The handler's area list holds one rectangle, the whole canvas, so a handler repaints
  // everything each time.
  c->setPaintHandler([this, c, h](QPainter& g) {
    platform::guarded([&] { (this->*h)(c, g, QList<QRect>{c->rect()}); });
  });
}

// Two signals lead to the one handler. A dropped file fills only the item's path and dropped
// picture data only its picture, so the handler can tell them apart by which one is empty; the
// action is 0 in both cases.
void AssetDef::bind(platform::Canvas* c, void (AssetDef::*h)(platform::Canvas*, const DroppedItem&, int)) {
  connect(c, &platform::Canvas::filesDropped, this, [this, c, h](const QStringList& paths) {
    // A drop of several files hands over its first file only.
    if (paths.isEmpty()) return;
    platform::guarded([&] { (this->*h)(c, DroppedItem{paths.first(), {}}, 0); });
  });
  connect(c, &platform::Canvas::pictureDropped, this, [this, c, h](const QImage& picture) {
    platform::guarded([&] { (this->*h)(c, DroppedItem{{}, picture}, 0); });
  });
}

void AssetDef::bind(platform::ListBox* c, void (AssetDef::*h)(platform::ListBox*, const DroppedItem&, int)) {
  // A list takes files alone, so the item's picture is null here.
  connect(c, &platform::ListBox::filesDropped, this, [this, c, h](const QStringList& paths) {
    // A drop of several files hands over its first file only.
    if (paths.isEmpty()) return;
    platform::guarded([&] { (this->*h)(c, DroppedItem{paths.first(), {}}, 0); });
  });
}

void AssetDef::bindSortColumn(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int)) {
  // A hook is used instead of a signal because the list needs the handler's answer back; false is
  // the fallback handed to guardedValue. There is one hook per list, so binding again replaces the
  // earlier handler.
  c->sortColumnHook = [this, c, h](int column) {
    return platform::guardedValue(false, [&] { return (this->*h)(c, column); });
  };
}

void AssetDef::bindHeaderPressed(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int)) {
  c->headerPressedHook = [this, c, h](int column) {
    return platform::guardedValue(false, [&] { return (this->*h)(c, column); });
  };
}

// ---- Window events ------------------------------------------------------------------

void AssetDef::Event_Open() {
  // The fourth column has width 0 and an empty heading, which keeps its contents out of the user's
  // sight. The layout replaces these widths at the next resize.
  AssetList()->setColumnWidths(QStringLiteral("280,75,75,0"));
  AssetList()->setHasHeading(true);
  AssetList()->setHeadings({QStringLiteral("Item"), QStringLiteral("Cost"), QStringLiteral("Date Purch"), QString()});

  // A failed connection inside fillAssetList clears the data folder; the decision stands.
  const bool haveDataFolder = !Module1::gDataFolder.isEmpty();
  if (haveDataFolder) fillAssetList();

  // The search needs its connectives also when a data folder is chosen later.
  platform::PopupMenu* connective = AssetDefInstance()->srchCombo1();
  // Emptying the popup first keeps the rows from doubling if the window is opened again.
  connective->deleteAllRows();
  for (const QString& row : searchConnectives()) connective->addRow(row);
  connective->setListIndex(1);

  if (haveDataFolder) {
    fillViewFilter();
    AssetList()->setFocus();
    // The sort call takes no arguments, so the column and its direction have to be set before it.
    AssetList()->setSortedColumn(0);
    AssetList()->setColumnSortDirection(0, Qt::AscendingOrder);
    AssetList()->sort();
    disableAssetFields();
    // The captions are loaded before setCustomization puts them on the labels.
    Module1::loadFieldCaptions();
    AssetDefInstance()->setCustomization();
  } else {
    disableAssetFields();
  }
}

// Sets the title at every activation, so a data folder changed meanwhile shows up the next time
// the window comes to the front. Until the first activation the title is the plain program name
// from the constructor.
void AssetDef::Event_Activate() {
  AssetDef* self = AssetDefInstance();
  self->redrawImages();
  const QString folder = Module1::gDataFolder;
  self->setTitle(kTitlePrefix + folder);
}

bool AssetDef::Event_Close() {
  // The close box quits the program, asked about like File > Quit. The quit then closes
  // every window, this one again, which by then has nothing left to ask.
  return !app::quitProgram();
}

void AssetDef::Event_Resized() {
  // Applying the window design in the constructor may already cause a resize, at a time when no
  // control has been created.
  if (!controlsReady_) return;
  applyLayout(contentWidth(), contentHeight());
}

// Computes all positions for the given content size first and then moves the controls, so no
// control's new place depends on where another one stood before.
void AssetDef::applyLayout(int width, int height) {
  const mainwindow::Layout layout = mainwindow::relayout(width, height);
  // Creation order places every container before the controls inside it.
  for (const ControlDef* d : creationOrder()) {
    const QString name = QLatin1String(d->name);
    platform::setWindowGeometry(controls_.value(name), layout.rect(name));
  }
  // The column widths come from the same layout as the list's own rectangle, so the two change
  // together.
  AssetList()->setColumnWidths(layout.assetListColumnWidths);
}

void AssetDef::showEvent(QShowEvent* e) {
  Window::showEvent(e);
  // The first showing lays the controls out once for the size the window really has, even if no
  // resize was handled before. Later showings leave the layout to the resize event.
  if (!shownOnce_) {
    shownOnce_ = true;
    Event_Resized();
  }
}

// ---- Shared instance ----------------------------------------------------------------

AssetDef* AssetDefInstance() { return platform::instance<AssetDef>(); }

bool mainWindowAllowsQuit() {
  // Asks for an existing window instead of AssetDefInstance, which would create one just to put
  // the question. Without a window there are no edits to lose, and quitting is allowed.
  AssetDef* window = platform::existingInstance<AssetDef>();
  return window == nullptr || window->settleEditsBeforeQuit();
}
