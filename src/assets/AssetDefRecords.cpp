// The main window's asset records: connection, list, popups, load, form state, saving.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

using namespace mainwindow;

void AssetDef::OpenDB() {}
void AssetDef::GetAssetInfo() {}

QString AssetDef::stripLeadingZeros(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char('0')) ++i;
  return text.mid(i);
}

void AssetDef::fillLocationsPopup() {}
void AssetDef::fillAssetList() {}
void AssetDef::clearAssetFields() {}
void AssetDef::SaveAsset() {}
void AssetDef::fillCategoryPopups() {}
void AssetDef::fillPolicyPopups() {}
void AssetDef::disableAssetFields() {
  for (const QString& name : assetFieldNames() + kCheckBoxes + kPopups) controlByName(name)->setEnabled(false);
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->setEnabled(false);
  TabPanel1()->setEnabled(false);
  AssetList()->setListIndex(-1);
  for (const QString& name : kPopups) qobject_cast<platform::PopupMenu*>(controlByName(name))->setListIndex(-1);
  for (const QString& name : kReferenceFields) qobject_cast<platform::TextField*>(controlByName(name))->setText("-1");
  bChangesMade = false;
  fldLastChanged.clear();
}

void AssetDef::enableAssetFields() {
  for (const QString& name : assetFieldNames() + kCheckBoxes + kPopups) controlByName(name)->setEnabled(true);
  for (int slot = 1; slot <= 17; ++slot) {
    photoCanvas(slot)->setEnabled(true);
    photoCanvas(slot)->setFileDrops(platform::FileDrops::Jpeg);
  }
  TabPanel1()->setEnabled(true);
  documentList()->setFileDrops(platform::FileDrops::AnyFile);
  bChangesMade = false;
  fldLastChanged.clear();
}

void AssetDef::setSaveMsg(const QVariant& value) {
  saveMsgText()->setText(value.toString());
  bJustSaved = false;
}

void AssetDef::hideButtons(int mode) {
  const QList<QWidget*> row = {prevAssetButton(), nextAssetButton(), SaveButton(), SaveAsCopyButton(),
                               DeleteButton(), AddNewButton(), cancelButton()};
  for (QWidget* b : row) {
    if (mode == 0) b->setVisible(false);
    else if (mode == 1) b->setVisible(b != AddNewButton());
    else if (mode == 2) b->setVisible(b == AddNewButton());
  }
  const int rows = AssetList()->rowCount();
  const int selected = AssetList()->listIndex();
  if (rows > 0 && selected == rows - 1) nextAssetButton()->setVisible(false);
  if (rows > 0 && selected == 0) prevAssetButton()->setVisible(false);
}

bool AssetDef::checkForChanges() {
  if (bChangesMade && !fldLastChanged.isEmpty()) {
    if (platform::dialogs().askYesNo(
            QStringLiteral("Changes were made to the current item...do you want to save it?"))) {
      bJustSaved = true;
      SaveAsset();
    }
  }
  return true;
}

void AssetDef::setChangesMade(QWidget* control) {
  if (control == nullptr || !control->isEnabled()) return;
  const bool tracked = qobject_cast<platform::TextField*>(control) || qobject_cast<platform::TextArea*>(control) ||
                       qobject_cast<platform::CheckBox*>(control) || qobject_cast<platform::PopupMenu*>(control) ||
                       qobject_cast<platform::Canvas*>(control);
  if (!tracked) return;
  fldLastChanged = control->objectName();
  if (!bLoadingAssetInfo) bChangesMade = true;
}

void AssetDef::assetName_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::description_TextChange(Module1::customTextArea* control) { setChangesMade(control); }
void AssetDef::serialNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::modelNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::categoryCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::price_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::purchasedFrom_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::replacementCost_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::policyCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::willedTo_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::roomArea_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::locationCombo_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::chkReceiptCaptured_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::chkAppraisalDone_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::policyCombo2_Change(platform::PopupMenu* control) { setChangesMade(control); }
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

void AssetDef::AssetList_Change(platform::ListBox* control) {
  if (!checkForChanges()) return;
  const int row = control->listIndex();
  if (row < 0) {
    clearAssetFields();
    disableAssetFields();
    hideButtons(2);
    return;
  }
  const QString id = control->cell(row, 3);
  if (id != assetID()->text()) {
    assetID()->setText(id);
    GetAssetInfo();
    enableAssetFields();
    hideButtons(1);
  }
}

bool AssetDef::SaveButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::SaveAsCopyButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::nextAssetButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::prevAssetButton_MouseDown(platform::BevelButton*, int, int) { return false; }
