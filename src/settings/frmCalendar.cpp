/*
 * Builds a one-month picker window and runs it modally for the purchase date. openDatePicker reads
 * the field's text, prepare turns it into a month index on the scroll bar, and the bar's value
 * change redraws the grid through ShowMonth. The bar's value decides which month is shown: drawing
 * and clicking both rebuild the grid from it. A press on a day writes the date text into the main
 * window and hides the picker, and dayPicked_ carries the outcome back to openDatePicker.
 */
#include "settings/frmCalendar.h"

#include <QKeyEvent>

#include "mainwindow/AssetDef.h"

namespace {

// The runner is a function-local static, so it exists from the first call on. While it is empty,
// openDatePicker falls back to ShowModal.
std::function<void(frmCalendar*)>& modalRunner() {
  static std::function<void(frmCalendar*)> runner;
  return runner;
}

void styleCell(platform::Label* l, const QString& text, bool bold) {
  l->setText(text);
  l->setTextSize(11);
  l->setBold(bold);
  l->setTextAlign(1);
  l->setTextColor(Qt::black);
  l->setTransparent(false);
}

}  // namespace

// The index stored here is what StaticText1_MouseDown reads back to find the day under the press.
frmCalendar::DayCell::DayCell(int index, QWidget* parent) : platform::Label(parent) { setIndex(index); }

frmCalendar::WeekdayHeading::WeekdayHeading(int index, QWidget* parent) : platform::Label(parent) {
  setIndex(index);
}

frmCalendar::frmCalendar() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Select Date");
  design.width = 203;
  design.height = 257;
  design.frame = platform::FrameKind::Sheet;
  design.resizable = false;
  design.closeBox = false;
  design.minimizeButton = false;
  design.maximizeButton = false;
  // Shown by its opener only, modally.
  design.visible = false;
  // The window has to outlive its closing: openDatePicker reads dayPicked() after the modal show
  // returns.
  design.destroyOnClose = false;
  applyDesign(design);
  CreateControls();
}

void frmCalendar::CreateControls() {
  QWidget* c = content();
  pushButton2_ = platform::create<platform::PushButton>(c, QStringLiteral("PushButton2"), QRect(123, 217, 60, 20));
  pushButton2_->setCaption(QStringLiteral("Cancel"));
  pushButton2_->setTextSize(11);
  pushButton2_->setDefault(false);
  pushButton2_->setAutoDefault(false);
  connect(pushButton2_, &platform::PushButton::Action, this, [this] { platform::guarded([&] { PushButton2_Action(); }); });

  groupBox1_ = platform::create<platform::GroupBox>(c, QStringLiteral("GroupBox1"), QRect(20, 20, 163, 184));
  groupBox1_->setCaption(QStringLiteral("Untitled"));
  groupBox1_->setTextSize(12, true);

  for (int i = 0; i < settings::kDayCellCount; ++i) {
    auto* cell = platform::create<DayCell>(
        groupBox1_, QStringLiteral("StaticText1"),
        QRect(settings::dayCellLeft(i), settings::dayCellTop(i), settings::kCellPitch, settings::kCellPitch), i);
    styleCell(cell, QStringLiteral("00"), false);
    // The pointer is captured by value because the loop variable is gone by the time a press
    // arrives.
    connect(cell, &platform::Label::mouseDown, this, [this, cell](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers) {
      platform::guarded([&] { StaticText1_MouseDown(cell, p.x(), p.y()); });
    });
    dayCells_[static_cast<size_t>(i)] = cell;
  }

  static const char* const initials[7] = {"S", "M", "T", "W", "T", "F", "S"};
  for (int j = 0; j < 7; ++j) {
    auto* heading = platform::create<WeekdayHeading>(
        groupBox1_, QStringLiteral("StaticText2"),
        QRect(settings::headingLeft(j), settings::kHeadingTop, settings::kCellPitch, settings::kCellPitch), j);
    styleCell(heading, QString::fromLatin1(initials[j]), true);
    headings_[static_cast<size_t>(j)] = heading;
  }

  scrollBar1_ = platform::create<platform::ScrollBar>(groupBox1_, QStringLiteral("ScrollBar1"), QRect(20, 189, 162, 15));
  scrollBar1_->setOrientation(Qt::Horizontal);
  scrollBar1_->setRange(0, settings::kMaxMonthIndex);
  scrollBar1_->setValue(0);
  scrollBar1_->setLineStep(1);
  scrollBar1_->setPageStep(20);
  scrollBar1_->setLiveScroll(false);
  scrollBar1_->setFocusPolicy(Qt::StrongFocus);
  // Connected after the range and start value are set, so building the controls does not run
  // ShowMonth.
  connect(scrollBar1_, &platform::ScrollBar::ValueChanged, this,
          [this] { platform::guarded([&] { ScrollBar1_ValueChanged(); }); });

  currDateLbl_ = platform::create<platform::Label>(c, QStringLiteral("currDateLbl"), QRect(11, 215, 89, 20));
  currDateLbl_->setTextSize(0);
  currDateLbl_->setTextColor(Qt::black);
  currDateLbl_->setTransparent(false);
  currDateLbl_->setVisible(false);

  setTabOrder(pushButton2_, scrollBar1_);
}

platform::Label* frmCalendar::StaticText1(int index) const {
  if (index < 0 || index >= settings::kDayCellCount) return nullptr;
  return dayCells_[static_cast<size_t>(index)];
}

platform::Label* frmCalendar::StaticText2(int index) const {
  if (index < 0 || index >= 7) return nullptr;
  return headings_[static_cast<size_t>(index)];
}

void frmCalendar::Event_Open() {
  // The names must be in place before setValue, because ShowMonth takes the caption's month name
  // from them.
  months = settings::pickerMonthNames();
  now = QDate::currentDate();
  // The value change draws the grid.
  scrollBar1_->setValue(settings::clampedMonthIndex(now));
}

// Also moves now to the first of the shown month, so a date of 17 May 2021 set by prepare becomes
// 1 May 2021.
void frmCalendar::ShowMonth() {
  const settings::MonthGrid grid = settings::monthGrid(scrollBar1_->value());
  for (int i = 0; i < settings::kDayCellCount; ++i) dayCells_[static_cast<size_t>(i)]->setText(grid.cellText(i));
  now = QDate(grid.year, grid.month, 1);
  groupBox1_->setCaption(months[static_cast<size_t>(grid.month)] + QLatin1Char(' ') + QString::number(grid.year));
}

void frmCalendar::ScrollBar1_ValueChanged() { ShowMonth(); }

bool frmCalendar::StaticText1_MouseDown(platform::Label* cell, int, int) {
  if (cell == nullptr || cell->text().isEmpty()) return false;
  // The day of the month the grid shows, whatever date the picker was opened with.
  const settings::MonthGrid grid = settings::monthGrid(scrollBar1_->value());
  const std::optional<QString> text = settings::dayClickText(grid, cell->index());
  if (!text) return false;
  // The day number is read only after dayClickText has accepted the cell as a day of this month.
  now = QDate(grid.year, grid.month, grid.days[static_cast<size_t>(cell->index())]);
  currDateLbl_->setText(*text);
  AssetDefInstance()->datePurchased()->setText(currDateLbl_->text());
  // Set before Hide, since hiding ends the modal show and openDatePicker then reads the flag.
  dayPicked_ = true;
  Hide();
  return false;
}

// Leaves dayPicked_ as prepare set it, which is how a cancel is reported as false.
void frmCalendar::PushButton2_Action() { Hide(); }

void frmCalendar::keyPressEvent(QKeyEvent* e) {
  // The platform's cancel key presses Cancel, wherever the focus is.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    pushButton2_->click();
    return;
  }
  Window::keyPressEvent(e);
}

// The flag is cleared first so that a pick from an earlier opening cannot count for this one.
void frmCalendar::prepare(const QString& fieldText, const QDate& today) {
  dayPicked_ = false;
  const std::optional<QDate> parsed = settings::parsePurchaseDate(fieldText);
  now = parsed ? *parsed : today;
  const int index = settings::clampedMonthIndex(now);
  // Setting a scroll bar to the value it already has signals no change, so the grid is drawn
  // directly in that case. Without this, a date brought to index 0, where the bar starts, could
  // leave the cells at their initial "00".
  if (scrollBar1_->value() == index) ShowMonth();
  else scrollBar1_->setValue(index);
}

frmCalendar* frmCalendarInstance() { return platform::instance<frmCalendar>(); }

bool openDatePicker() {
  const QString fieldText = AssetDefInstance()->datePurchased()->text();
  frmCalendar* picker = frmCalendarInstance();
  picker->prepare(fieldText);
  if (modalRunner()) modalRunner()(picker);
  else picker->ShowModal();
  return picker->dayPicked();
}

void setDatePickerModalRunner(std::function<void(frmCalendar*)> runner) { modalRunner() = std::move(runner); }
