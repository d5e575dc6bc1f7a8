// The main window's commands: add, delete, cancel, view filter, search, sorting, captions,
// the purchase-date button and a change of data folder.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

using namespace mainwindow;

void AssetDef::fillViewFilter() {}

void AssetDef::setCustomization() {
  const QStringList names = captionControlNames();
  for (int row = 0; row < names.size(); ++row) {
    const QString caption = Module1::gFieldCaptions.at(row, 1);
    QWidget* w = controlByName(names.at(row));
    if (auto* label = qobject_cast<platform::Label*>(w)) label->setText(caption);
    else if (auto* box = qobject_cast<platform::CheckBox*>(w)) box->setCaption(caption);
  }
}

void AssetDef::handleDataLocChange() {
  fillAssetList();
  fillCategoryPopups();
  fillLocationsPopup();
  fillPolicyPopups();
  fillViewFilter();
  setTitle(QStringLiteral("Assets - Current data path: ") + Module1::gDataFolder);
}

// ---- Asset records: handlers ------------------------------------------------------------

void AssetDef::srchBox1_TextChange(platform::TextField*) { bChangesMade = true; }
void AssetDef::srchBox2_TextChange(platform::TextField*) { bChangesMade = true; }

void AssetDef::ViewBox1_Change(platform::PopupMenu*) {
  if (!checkForChanges()) return;
  fillAssetList();
  bChangesMade = false;
  fldLastChanged.clear();
}

bool AssetDef::AssetList_SortColumn(platform::ListBox*, int) { return false; }
bool AssetDef::AssetList_HeaderPressed(platform::ListBox*, int) { return false; }

bool AssetDef::AddNewButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::DeleteButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::cancelButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::goSearchButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::clearSearchButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::BevelButton2_MouseDown(platform::BevelButton*, int, int) { return false; }
