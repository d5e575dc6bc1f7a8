// The main window's photo storage and document attachments.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

using namespace mainwindow;

void AssetDef::ResavePictures() {}
void AssetDef::ResavePicturesToFiles() {}
void AssetDef::loadImagesFromFiles() {}
void AssetDef::loadAssetDocs() {}
void AssetDef::handleDocDrop(const DroppedItem&) {}

bool AssetDef::attachDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::viewDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::deleteDocumentButton_MouseDown(platform::BevelButton*, int, int) { return false; }
bool AssetDef::documentList_MouseDown(platform::ListBox*, int, int) { return false; }

void AssetDef::documentList_Change(platform::ListBox* control) {
  const int row = control->listIndex();
  currentDoc = row >= 0 ? control->cell(row, 0) : QString();
  viewDocumentButton()->setVisible(row >= 0);
  deleteDocumentButton()->setVisible(row >= 0);
}

void AssetDef::documentList_DropObject(platform::ListBox*, const DroppedItem& item, int) { handleDocDrop(item); }
