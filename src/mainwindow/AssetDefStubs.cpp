// PLACEHOLDER bodies of the main window's operations and handlers that belong to other
// areas of the program: the asset records (list, search, form state, save), the photo
// slots, photo storage, documents and reports. Each section is meant to be replaced by the
// real implementation in that area's folder; until then the window works with empty data.
// The pure form-state helpers below already behave as the window needs them.

#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "photoslots/SlotDrawing.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

// Text fields that hold ids rather than typed data. disableAssetFields writes "-1" into each
// through a TextField cast whose result is used unchecked, so a name added here must belong to a
// TextField.
const QStringList kReferenceFields = {"catID1", "catID2", "policyID1", "policyID2", "locID"};
// Each name must resolve to a PopupMenu, because disableAssetFields uses the cast result without a
// null test.
const QStringList kPopups = {"categoryCombo1", "categoryCombo2", "policyCombo1", "policyCombo2", "locationCombo"};
// Kept apart from the text fields because a check box carries its own caption; the same two names
// therefore appear again in captionControlNames.
const QStringList kCheckBoxes = {"chkAppraisalDone", "chkReceiptCaptured"};

// Builds 26 names: 11 fixed ones and 15 numbered ones. Check boxes and popups are left out, so a
// caller that wants the whole form adds those lists, which gives 26 + 2 + 5 = 33 controls.
QStringList assetFieldNames() {
  QStringList names = {"assetName", "description", "serialNum", "modelNum", "purchasedFrom", "datePurchased",
                       "price", "replacementCost", "willedTo", "roomArea", "notes"};
  // The numbers start at 1 to match the control names, so the loop yields customFldData1 to
  // customFldData15.
  for (int n = 1; n <= 15; ++n) names << QStringLiteral("customFldData%1").arg(n);
  return names;
}

// The caption controls, in the order of the caption rows 0 to 29.
QStringList captionControlNames() {
  // The position in this list is the row in the caption table, so inserting or moving a name
  // shifts the captions of the names after it. The 15 fixed names take rows 0 to 14, with the two
  // check boxes at 13 and 14.
  QStringList names = {"assetNameLabel", "descriptionLabel", "serialLabel", "modelLabel", "categoriesLabel",
                       "purchasedFromLabel", "datePurchasedLabel", "priceLabel", "estReplacementCostLabel",
                       "insurancePoliciesLabel", "willedToLabel", "locationLabel", "roomAreaLabel",
                       "chkAppraisalDone", "chkReceiptCaptured"};
  // Custom label n lands on row 14 + n: customFldLabel1 on row 15 and customFldLabel15 on row 29.
  for (int n = 1; n <= 15; ++n) names << QStringLiteral("customFldLabel%1").arg(n);
  return names;
}

// The slot number a photo canvas serves: its name without "Canvas".
int slotOfCanvas(const QWidget* canvas) {
  // Only the length of the prefix counts, its letters are not compared. "Canvas14" loses six
  // characters and gives 14; a rest that is not a number makes toInt return 0, which lies outside
  // the slot range 1 to 17.
  return canvas->objectName().mid(QStringLiteral("Canvas").size()).toInt();
}

}  // namespace

// ---- Asset records: operations ----------------------------------------------------------

void AssetDef::OpenDB() {}
void AssetDef::GetAssetInfo() {}

// Drops zeros from the front only: "0070" becomes "70", and text without a leading zero comes back
// unchanged. Text made of zeros alone, such as "000", becomes empty, so a caller that needs a
// digit must handle that.
QString AssetDef::stripLeadingZeros(const QString& text) {
  // Counts the leading zeros. The size test stands before the character test, so empty or all-zero
  // text ends the loop without reading past its end.
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char('0')) ++i;
  // With i equal to the size, mid returns an empty string.
  return text.mid(i);
}

void AssetDef::fillLocationsPopup() {}
void AssetDef::fillAssetList() {}
void AssetDef::clearAssetFields() {}
void AssetDef::SaveAsset() {}
void AssetDef::fillCategoryPopups() {}
void AssetDef::fillPolicyPopups() {}
void AssetDef::fillViewFilter() {}

// Puts the form in the state where no asset is open: inputs locked, selections removed, id fields
// at "-1" and the change marks cleared. The typed text is not erased here, which is why
// AssetList_Change calls clearAssetFields first.
void AssetDef::disableAssetFields() {
  // The three lists are joined into one pass over 33 controls. The result of controlByName is used
  // directly, so a name in these lists must exist in the window.
  for (const QString& name : assetFieldNames() + kCheckBoxes + kPopups) controlByName(name)->setEnabled(false);
  // Slots are numbered from 1, so the loop runs to 17 inclusive. A disabled canvas is also ignored
  // by setChangesMade.
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->setEnabled(false);
  TabPanel1()->setEnabled(false);
  // Index -1 means that no row is selected; AssetList_Change treats a negative index as no asset.
  AssetList()->setListIndex(-1);
  for (const QString& name : kPopups) qobject_cast<platform::PopupMenu*>(controlByName(name))->setListIndex(-1);
  // The ids follow the popups, which were just set to index -1, so no reference of the asset shown
  // before stays in the form.
  for (const QString& name : kReferenceFields) qobject_cast<platform::TextField*>(controlByName(name))->setText("-1");
  // The marks are cleared after the writes above, so nothing recorded while the form was being
  // reset can lead checkForChanges to ask about saving.
  bChangesMade = false;
  fldLastChanged.clear();
}

// Opens the form for editing and starts it with no pending changes. It does not restore the popup
// selections or ids that disableAssetFields reset, so the record has to be loaded separately;
// AssetList_Change does that just before this call.
void AssetDef::enableAssetFields() {
  for (const QString& name : assetFieldNames() + kCheckBoxes + kPopups) controlByName(name)->setEnabled(true);
  for (int slot = 1; slot <= 17; ++slot) {
    photoCanvas(slot)->setEnabled(true);
    // Photo slots accept JPEG files only, while the document list below accepts files of any type.
    photoCanvas(slot)->setFileDrops(platform::FileDrops::Jpeg);
  }
  TabPanel1()->setEnabled(true);
  documentList()->setFileDrops(platform::FileDrops::AnyFile);
  // Clearing both marks here means that a call after loading discards whatever the loading itself
  // recorded. A call in the middle of an edit would drop the mark of that edit too.
  bChangesMade = false;
  fldLastChanged.clear();
}

// Takes a QVariant so that text and numbers can both be passed: 5 is shown as "5", and a null
// variant gives an empty string, which blanks the message.
void AssetDef::setSaveMsg(const QVariant& value) {
  saveMsgText()->setText(value.toString());
  // Any new message ends the just-saved state that checkForChanges sets, including a blank one.
  bJustSaved = false;
}

// Mode 0 hides all the buttons in the row, mode 1 shows all but the add button, and mode 2 shows
// the add button alone. Another value leaves them as they are, but the rule for the ends of the
// list below still applies.
void AssetDef::hideButtons(int mode) {
  // A button missing from this list is not touched by the modes, so a new button that should
  // follow them has to be added here.
  const QList<QWidget*> row = {prevAssetButton(), nextAssetButton(), SaveButton(), SaveAsCopyButton(),
                               DeleteButton(), AddNewButton(), cancelButton()};
  for (QWidget* b : row) {
    if (mode == 0) b->setVisible(false);
    else if (mode == 1) b->setVisible(b != AddNewButton());
    else if (mode == 2) b->setVisible(b == AddNewButton());
  }
  // The selection is read at the time of the call, so the list must already have its final rows
  // and selected index.
  const int rows = AssetList()->rowCount();
  const int selected = AssetList()->listIndex();
  // On the last row there is no next asset: with 5 rows, index 4 hides the button. The test for
  // rows matters with an empty list, where index -1 would equal 0 - 1.
  if (rows > 0 && selected == rows - 1) nextAssetButton()->setVisible(false);
  // The first row has no previous asset. In a list of one row both tests hold, so both buttons
  // disappear. These two lines only hide, so the modes above must run first.
  if (rows > 0 && selected == 0) prevAssetButton()->setVisible(false);
}

// Offers to save pending edits before the form moves on to something else. It returns true whether
// the answer was yes or no, so callers continue in both cases, and it leaves the marks for the
// caller to clear.
bool AssetDef::checkForChanges() {
  // Both marks are needed. The search boxes set the flag without recording a control, and
  // setChangesMade records a control without setting the flag while an asset loads; neither case
  // alone should bring up the question.
  if (bChangesMade && !fldLastChanged.isEmpty()) {
    if (platform::dialogs().askYesNo(
            QStringLiteral("Changes were made to the current item...do you want to save it?"))) {
      // Set before the save so that it already holds while SaveAsset runs; a call to setSaveMsg
      // resets it.
      bJustSaved = true;
      SaveAsset();
    }
  }
  return true;
}

// Writes the user's captions onto the form by pairing row n of the caption table with name n of
// captionControlNames. It can be called again after the table changes, since it overwrites the
// captions and nothing else.
void AssetDef::setCustomization() {
  const QStringList names = captionControlNames();
  for (int row = 0; row < names.size(); ++row) {
    // Column 1 supplies the caption text. The table must have a row for each of the 30 names.
    const QString caption = Module1::gFieldCaptions.at(row, 1);
    QWidget* w = controlByName(names.at(row));
    // Labels and check boxes set their text through different methods, so the cast picks the right
    // one. A control of another kind, or a null pointer, fails both casts and is skipped.
    if (auto* label = qobject_cast<platform::Label*>(w)) label->setText(caption);
    else if (auto* box = qobject_cast<platform::CheckBox*>(w)) box->setCaption(caption);
  }
}

// The common end of the form's change handlers. It records which control changed and, outside
// loading, that there is something to save.
void AssetDef::setChangesMade(QWidget* control) {
  // Disabled controls do not count, so values written into a locked form leave no change behind.
  if (control == nullptr || !control->isEnabled()) return;
  // Only kinds that hold asset data are tracked, photo canvases among them. A list box or a button
  // passed here is ignored.
  const bool tracked = qobject_cast<platform::TextField*>(control) || qobject_cast<platform::TextArea*>(control) ||
                       qobject_cast<platform::CheckBox*>(control) || qobject_cast<platform::PopupMenu*>(control) ||
                       qobject_cast<platform::Canvas*>(control);
  if (!tracked) return;
  // The name is recorded even while an asset loads, but the flag on the next line is not, so
  // loading alone does not make checkForChanges ask.
  fldLastChanged = control->objectName();
  if (!bLoadingAssetInfo) bChangesMade = true;
}

// Reloads the lists and popups whose contents depend on the data folder. Module1::gDataFolder must
// hold the new path before the call, because the title is built from it here.
void AssetDef::handleDataLocChange() {
  fillAssetList();
  fillCategoryPopups();
  fillLocationsPopup();
  fillPolicyPopups();
  fillViewFilter();
  setTitle(QStringLiteral("Assets - Current data path: ") + Module1::gDataFolder);
}

// ---- Asset records: handlers ------------------------------------------------------------

void AssetDef::assetName_TextChange(Module1::customTextField* control) { setChangesMade(control); }
// The text areas go the same way as the single-line fields; setChangesMade sorts out the kind of
// control itself.
void AssetDef::description_TextChange(Module1::customTextArea* control) { setChangesMade(control); }
void AssetDef::serialNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::modelNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
// Choosing a popup entry counts as an edit just as typing does. With the form disabled the call
// has no effect.
void AssetDef::categoryCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::price_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::purchasedFrom_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::replacementCost_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::policyCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::willedTo_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::roomArea_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::locationCombo_Change(platform::PopupMenu* control) { setChangesMade(control); }
// A check box reports through its action, and ticking and unticking both count: two clicks that
// restore the old state still leave the asset marked as changed.
void AssetDef::chkReceiptCaptured_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::chkAppraisalDone_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::policyCombo2_Change(platform::PopupMenu* control) { setChangesMade(control); }
// The fifteen custom fields each have their own handler, but all pass the control itself, so the
// recorded name tells them apart.
void AssetDef::customFldData1_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData2_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData3_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData4_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData5_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData6_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData7_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData8_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData9_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData10_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData11_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData12_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData13_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData14_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData15_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::notes_TextChange(Module1::customTextArea* control) { setChangesMade(control); }
void AssetDef::categoryCombo2_Change(platform::PopupMenu* control) { setChangesMade(control); }

// Search text is not asset data. The flag is set without a control name, so typing here does not
// by itself make checkForChanges offer to save.
void AssetDef::srchBox1_TextChange(platform::TextField*) { bChangesMade = true; }
void AssetDef::srchBox2_TextChange(platform::TextField*) { bChangesMade = true; }

// Pending edits are dealt with before the list is refilled, since the new filter may drop the
// asset being edited from the list.
void AssetDef::ViewBox1_Change(platform::PopupMenu*) {
  if (!checkForChanges()) return;
  fillAssetList();
  // Reached after a yes and after a no. Clearing the marks keeps the same edits from being asked
  // about again at the next selection.
  bChangesMade = false;
  fldLastChanged.clear();
}

// Follows the selection in the list: no row empties and locks the form, a row with another id
// loads that asset, and a row with the id already shown does nothing.
void AssetDef::AssetList_Change(platform::ListBox* control) {
  if (!checkForChanges()) return;
  const int row = control->listIndex();
  // Fields are emptied before they are locked, and mode 2 leaves only the add button to use.
  if (row < 0) {
    clearAssetFields();
    disableAssetFields();
    hideButtons(2);
    return;
  }
  // Column 3 of the list carries the asset id, so code that fills the list must put it there.
  const QString id = control->cell(row, 3);
  // Comparing ids rather than rows means that selecting the same asset again, for example at
  // another position after a sort, does not reload it over what the form holds.
  if (id != assetID()->text()) {
    // The id goes into the form before the load because GetAssetInfo takes no argument to tell it
    // which asset is meant.
    assetID()->setText(id);
    GetAssetInfo();
    // Enabling comes after loading so that it also clears the marks made while the fields were
    // being filled.
    enableAssetFields();
    hideButtons(1);
  }
}

bool AssetDef::AssetList_SortColumn(platform::ListBox*, int) { return false; }
bool AssetDef::AssetList_HeaderPressed(platform::ListBox*, int) { return false; }

bool AssetDef::SaveButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::SaveAsCopyButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::AddNewButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::DeleteButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::cancelButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::nextAssetButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::prevAssetButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::goSearchButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::clearSearchButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::BevelButton2_MouseDown(platform::BevelButton*, int, int) { return false; }

// ---- Photo slots ---------------------------------------------------------------------------

void AssetDef::redrawImages() {
  // Only asks for a repaint; the drawing itself happens later in the Paint handler of each canvas.
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->invalidate();
}

// Marks one slot in a string of 17 characters, one per slot. From an empty string, slot 3 gives
// "00100000000000000". A mark that is already set stays set.
void AssetDef::setImgStatus(int slot) {
  // A slot outside the range would index outside the string below.
  if (slot < 1 || slot > 17) return;
  // Padding on the right keeps the existing marks in place and guarantees that positions 0 to 16
  // exist.
  QString mask = imgStatus()->text().leftJustified(17, QLatin1Char('0'));
  // Slots count from 1 and characters from 0, so slot 17 is the character at index 16.
  mask[slot - 1] = QLatin1Char('1');
  imgStatus()->setText(mask);
}

void AssetDef::handleImageLoad(platform::Canvas*, QImage&, int) {}
void AssetDef::handlePicDrop(const DroppedItem&, int, platform::Canvas*) {}

void AssetDef::initEmptyCanvas(platform::Canvas* canvas, QPainter& g) {
  photoslots::drawEmptyFace(g, canvas->size());
}

// Draws outside the Paint handler, through a painter that drawDirect hands to the lambda.
void AssetDef::drawPicBorder(platform::Canvas* canvas) {
  canvas->drawDirect([canvas](QPainter& g) { photoslots::drawPicBorder(g, canvas->size()); });
}

void AssetDef::DrawPicInCanvas(platform::Canvas* canvas, const QImage& picture, QPainter& g) {
  photoslots::drawPicInCanvas(g, canvas->size(), picture);
}

bool AssetDef::Canvas14_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas14_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  // The enabled state is passed along with the picture, so the drawing can tell a locked form from
  // an open one.
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(14));
}

void AssetDef::Canvas14_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  // The slot comes from the name of the control, here 14 from "Canvas14", whereas the Paint
  // handler has it as a constant. Renaming a canvas would therefore send its drops to another
  // slot.
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas12_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas12_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(12));
}

void AssetDef::Canvas12_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas1_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(1));
}

void AssetDef::Canvas1_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas2_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas2_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(2));
}

void AssetDef::Canvas2_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas3_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas3_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(3));
}

void AssetDef::Canvas3_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas5_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas5_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(5));
}

void AssetDef::Canvas5_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas6_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas6_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(6));
}

void AssetDef::Canvas6_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas8_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas8_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(8));
}

void AssetDef::Canvas8_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas9_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas9_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(9));
}

void AssetDef::Canvas9_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas11_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas11_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(11));
}

void AssetDef::Canvas11_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas10_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas10_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(10));
}

void AssetDef::Canvas10_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas7_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas7_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(7));
}

void AssetDef::Canvas7_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas4_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas4_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(4));
}

void AssetDef::Canvas4_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas13_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas13_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(13));
}

void AssetDef::Canvas13_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas15_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas15_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(15));
}

void AssetDef::Canvas15_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas16_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas16_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(16));
}

void AssetDef::Canvas16_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

bool AssetDef::Canvas17_MouseDown(platform::Canvas* control, int x, int y) {
  (void)control;
  (void)x;
  (void)y;
  return false;
}

void AssetDef::Canvas17_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas) {
  (void)areas;
  photoslots::paintSlot(g, control->size(), control->isEnabled(), slotPicture(17));
}

void AssetDef::Canvas17_DropObject(platform::Canvas* control, const DroppedItem& item, int action) {
  (void)action;
  handlePicDrop(item, slotOfCanvas(control), control);
}

// ---- Photo storage and documents -------------------------------------------------------

void AssetDef::ResavePictures() {}
void AssetDef::ResavePicturesToFiles() {}
void AssetDef::loadImagesFromFiles() {}
void AssetDef::loadAssetDocs() {}
void AssetDef::handleDocDrop(const DroppedItem&) {}

bool AssetDef::attachDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::viewDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::deleteDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::documentList_MouseDown(platform::ListBox*, int, int) { return false; }

// Keeps currentDoc and the two document buttons in step with the selection, so that viewing and
// deleting are offered only while a document is chosen.
void AssetDef::documentList_Change(platform::ListBox* control) {
  const int row = control->listIndex();
  // Column 0 identifies the document. With no selection the index is negative, so the cell is not
  // read and currentDoc becomes empty.
  currentDoc = row >= 0 ? control->cell(row, 0) : QString();
  viewDocumentButton()->setVisible(row >= 0);
  deleteDocumentButton()->setVisible(row >= 0);
}

// Only the dropped item matters; the list and the drop action are not passed on.
void AssetDef::documentList_DropObject(platform::ListBox*, const DroppedItem& item, int) { handleDocDrop(item); }

// ---- Reports -------------------------------------------------------------------------------

void AssetDef::printBinderCard() {}
void AssetDef::printSummaryReportHTML() {}
void AssetDef::printAssetDetailsHTML() {}
