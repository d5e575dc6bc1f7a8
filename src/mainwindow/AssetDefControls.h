#pragma once
// The main window's controls as data: one row per control with its design values and the
// events the window handles. The window is built from this table, the relayout reads its
// design places from it, and tests compare it against the design.
#include <QRect>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace mainwindow {

enum class ControlClass {
  Label,
  TextField,
  CustomTextField,  // single-line asset field, passes changes on only while enabled
  CustomTextArea,   // multi-line asset field, likewise
  PopupMenu,
  ListBox,
  BevelButton,
  Rectangle,
  Canvas,
  CheckBox,
  TabPanel,
};

// Events a control can hand to the window; a row holds the bound ones as a bit set.
enum Event : unsigned {
  NoEvents = 0,
  TextChange = 1u << 0,
  Change = 1u << 1,
  MouseDown = 1u << 2,
  SortColumn = 1u << 3,
  HeaderPressed = 1u << 4,
  Paint = 1u << 5,
  DropObject = 1u << 6,
  Action = 1u << 7,
};
constexpr unsigned operator|(Event a, Event b) { return unsigned(a) | unsigned(b); }
constexpr unsigned operator|(unsigned a, Event b) { return a | unsigned(b); }

// Colours are 0xRRGGBB; -1 in a look field means "the class default".
constexpr int kDefault = -1;

struct ControlDef {
  int order = 0;               // place in the creation order, 1-based; later stacks above earlier
  const char* name = "";
  ControlClass cls = ControlClass::Label;
  const char* parent = nullptr;  // nullptr = the window itself
  int page = 0;                  // 1..6 for a control on a page of TabPanel1, else 0
  QRect rect;                    // design place and size, window coordinates
  int tab = 0;                   // tab order among the controls of the same parent
  bool visible = true;
  const char* text = "";       // text, caption, or the tab captions separated by "\r"
  int size = kDefault;         // text size in points; 0 = system size
  bool bold = false;
  int align = kDefault;        // 0 left, 1 centre, 2 right
  int color = kDefault;        // text or caption colour
  int fill = kDefault;         // bevel-button background or rectangle fill
  int border = kDefault;       // rectangle border width
  bool noBackColor = false;    // bevel button drawn without its background colour
  bool acceptFocus = false;    // bevel button that takes the focus
  bool focusRing = true;
  const char* backdrop = nullptr;  // canvas backdrop picture (resource name)
  const char* icon = nullptr;      // bevel-button icon (resource name)
  int columns = 0;                 // list box
  const char* columnWidths = "";   // list box
  int gridVertical = 0;            // list box vertical grid-line style
  int listIndex = 0;               // popup menu design ListIndex
  unsigned events = NoEvents;
  // What screen readers call the control. label: the Label row whose caption names it, so a
  // renamed caption renames it too. accessibleName: the name of a control no label names;
  // with a label, the words that tell this control from the label's first one, named then
  // "<caption> (<accessibleName>)".
  const char* label = nullptr;
  const char* accessibleName = nullptr;
};

// All 129 controls, in the order of the design tables (not the creation order).
std::span<const ControlDef> controlDefs();
// The same rows sorted by creation order.
std::vector<const ControlDef*> controlsInCreationOrder();
// The row of a control; nullptr for an unknown name.
const ControlDef* findControl(const QString& name);

// Class defaults applied where a row leaves a look field at kDefault.
int effectiveTextSize(const ControlDef& d);
int effectiveAlign(const ControlDef& d);
int effectiveTextColor(const ControlDef& d);
int effectiveFill(const ControlDef& d);
int effectiveBorder(const ControlDef& d);

QString className(ControlClass cls);
QString eventName(Event e);
// Every single event, in a fixed order.
std::span<const Event> allEvents();
// "<control>_<event>" for each event a row binds, in allEvents() order.
QStringList handlerNames(const ControlDef& d);
// The pages' captions of the tab panel, in page order.
QStringList tabCaptions();

// The design size of the window's content area and its limits.
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 750;
constexpr int kMaxWidth = 5000;
constexpr int kMaxHeight = 4000;

}  // namespace mainwindow
