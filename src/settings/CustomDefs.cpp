/*
 * Moves captions from the global grid gFieldCaptions into an editable list and from there to the
 * caption file. Event_Open reloads the grid, loadCustomizationIntoList copies it into tagged rows,
 * a click in the right column opens an editor, and SaveButton_MouseDown gathers the rows by tag,
 * saves them and refreshes the main window and the list. Typing changes only the list; the grid
 * follows after a successful save.
 */
#include "settings/CustomDefs.h"

#include <QPixmap>

#include "app/Module1.h"
#include "app/Resources.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "settings/FieldCaptions.h"

CustomDefs::CustomDefs() {
  // The close box ends the window; the next opening makes a new one from the caption file.
  applyDesign(platform::fixedDialogDesign(QStringLiteral("Customization"), 516, 510));
  CreateControls();
}

void CustomDefs::CreateControls() {
  QWidget* c = content();
  rectangle1_ = platform::create<platform::RectangleControl>(c, QStringLiteral("Rectangle1"), QRect(0, -2, 516, 48));
  rectangle1_->setFillColor(Qt::white);
  rectangle1_->setBorderWidth(0);

  logoCanvas_ = platform::create<platform::Canvas>(rectangle1_, QStringLiteral("logoCanvas"), QRect(2, 0, 132, 41));
  logoCanvas_->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo_small()));
  logoCanvas_->setFocusPolicy(Qt::NoFocus);

  windowTitle_ = platform::create<platform::Label>(rectangle1_, QStringLiteral("windowTitle"), QRect(259, 10, 194, 24));
  windowTitle_->setText(QStringLiteral("Customization"));
  windowTitle_->setTextSize(20);
  windowTitle_->setTextColor(Qt::black);
  windowTitle_->setTransparent(true);

  label1_ = platform::makeTextLabel(
      c, QStringLiteral("Label1"), QRect(8, 58, 500, 21),
      QStringLiteral("Edit the desired label by double-clicking the corresponding entry in the right column."),
      {.multiline = true, .spoken = platform::LabelSpoken::Unset});

  labelList_ = platform::create<platform::ListBox>(c, QStringLiteral("LabelList"), QRect(8, 83, 500, 374));
  labelList_->setAccessibleName(QStringLiteral("Field Labels"));
  // Column 0 holds the default caption and column 1 the custom one; the click, fill and gather
  // code all rely on these indexes.
  labelList_->setColumnCount(2);
  labelList_->setRowHeight(18);
  labelList_->setTextSize(0);
  labelList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  labelList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  labelList_->cellClickHook = [this](int row, int column) {
    return platform::guardedValue(false, [&] { return LabelList_CellClick(row, column, 0, 0); });
  };
  // The file's n-th line belongs to caption row n - 1, so the rows keep their order: a
  // press on a heading does not sort.
  labelList_->sortColumnHook = [](int) { return true; };

  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("doneButton"), QRect(91, 470, 85, 27), QStringLiteral("Done"));
  saveButton_ = platform::makeCreamButton(c, QStringLiteral("SaveButton"), QRect(298, 470, 137, 27),
                                          QStringLiteral("Save Changes"));
  platform::onPress(doneButton_, this, [this] { doneButton_MouseDown(0, 0); });
  platform::onPress(saveButton_, this, [this] { SaveButton_MouseDown(0, 0); });
}

// Reloads the grid but adds no rows: loadCustomizationIntoList has to run afterwards for the list
// to show what was read.
void CustomDefs::Event_Open() {
  labelList_->setColumnWidths(QStringLiteral("240,240"));
  labelList_->setHasHeading(true);
  labelList_->setHeading(0, QStringLiteral("Default Label"));
  labelList_->setHeading(1, QStringLiteral("Custom Label"));
  Module1::loadFieldCaptions();
}

void CustomDefs::loadCustomizationIntoList() {
  platform::ListBox* list = CustomDefsInstance()->LabelList();
  // Clearing first makes a second call replace the rows rather than double them. Each new row is
  // tagged with its zero-based caption row, so "Categories" gets "4", and listedCaptions finds its
  // place by that tag.
  list->deleteAllRows();
  for (int row = 0; row < settings::kFieldCaptionCount; ++row)
    list->addRow({Module1::gFieldCaptions.at(row, 0), Module1::gFieldCaptions.at(row, 1)}, QString::number(row));
}

// A click on a default caption returns false and opens nothing, so only the custom column can be
// edited.
bool CustomDefs::LabelList_CellClick(int row, int column, int, int) {
  if (column != 1) return false;
  labelList_->setColumnEditable(1, true);
  labelList_->editCell(row, 1);
  // A screen reader names the open editor by the label it changes.
  if (QWidget* editor = labelList_->indexWidget(labelList_->listModel()->index(row, 1)))
    editor->setAccessibleName(QStringLiteral("Custom Label for ") + labelList_->cell(row, 0));
  return true;
}

QStringList CustomDefs::listedCaptions() {
  // Typing is saved as the user sees it, also when the cell editor is still open.
  labelList_->commitOpenEdits(1);
  QStringList captions;
  // One empty entry per caption row is laid down first, so the loop below can assign by index and
  // a caption without a listed row is saved as an empty line.
  for (int i = 0; i < settings::kFieldCaptionCount; ++i) captions.append(QString());
  for (int row = 0; row < labelList_->rowCount(); ++row) {
    bool ok = false;
    const int captionRow = labelList_->rowTag(row).toInt(&ok);
    // A tag that is no number, or lies outside 0 to kFieldCaptionCount - 1, is skipped instead of
    // indexing past the list.
    if (ok && captionRow >= 0 && captionRow < settings::kFieldCaptionCount)
      captions[captionRow] = labelList_->cell(row, 1);
  }
  return captions;
}

bool CustomDefs::SaveButton_MouseDown(int, int) {
  const settings::CaptionWriteResult result = settings::saveFieldCaptions(listedCaptions());
  if (!result.ok) {
    // Nothing was written: the file, the captions in force and the main window stay.
    platform::dialogs().notice(result.message);
    return false;
  }
  // saveFieldCaptions has already reloaded the grid from the file, so the refilled list shows the
  // captions as stored, for instance with a pasted line break turned into a space.
  AssetDefInstance()->setCustomization();
  CustomDefsInstance()->loadCustomizationIntoList();
  return false;
}

// Done saves nothing; only SaveButton_MouseDown writes the file.
bool CustomDefs::doneButton_MouseDown(int, int) {
  CustomDefsInstance()->Hide();
  return false;
}

CustomDefs* CustomDefsInstance() { return platform::instance<CustomDefs>(); }
