#pragma once
// The main window: the asset editor with its list, search row, asset fields, six-page tab
// panel and button row. Its 129 controls are built from the table in AssetDefControls and
// placed again by the pure relayout in AssetDefLayout at every resize.
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/CustomText.h"
#include "assets/AssetFilter.h"
#include "mainwindow/AssetDefControls.h"
#include "photostore/PhotoSet.h"
#include "platform/Controls.h"
#include "platform/Window.h"

class QPainter;
namespace platform { class Database; }
namespace photostore { struct PhotoFilesWritten; }

// Reads the rows the main window's first list fill shows, for the data folder that start-up
// is about to open, while the splash still shows. The fill uses them when nothing was
// written to the database in between and reads them itself otherwise.
void prepareAssetListAhead(const QString& dataFolder);

class AssetDef : public platform::Window {
  Q_OBJECT
 public:
  // What a drop hands to a DropObject handler: a local file, or picture data.
  struct DroppedItem {
    QString path;
    QImage picture;
  };
  // The button and modifiers of the mouse press being handled (for the photo slots'
  // contextual and Control clicks).
  struct MousePress {
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
  };

  AssetDef();
  ~AssetDef() override;

  // ---- State of the form -------------------------------------------------------------
  std::unique_ptr<platform::Database> mDB;  // replaced by OpenDB before each operation
  bool bJustSaved = false;
  bool bChangesMade = false;
  QString currentDoc;
  bool bSearchMode = false;
  QString fldLastChanged;
  bool bLoadingAssetInfo = false;
  // The seventeen photo slots with the bytes they were stored as, so that an untouched
  // photo is never encoded again.
  photostore::PhotoSet photos;
  // The decoded photos of the asset last shown, kept from the form's clearing until the
  // events of the click that cleared it are done: a save clears the form and shows the
  // asset again, which so decodes none of the photos it still stores as shown.
  photostore::PhotoSet recentPhotos;
  MousePress lastMousePress;

  // Photo slot 1..17: its picture and its canvas ("Canvas" + N).
  // The picture shown in photo slot 1..17 at full size; null for an empty slot.
  QImage slotPicture(int slot) const { return photos.slot(slot).picture(); }
  platform::Canvas* photoCanvas(int slot) const;

  // ---- Window events -----------------------------------------------------------------
  void Event_Open() override;
  void Event_Activate() override;
  bool Event_Close() override;
  void Event_Resized() override;

  // ---- Operations of the asset records, photo slots, photo storage and reports ------
  void OpenDB();
  // OpenDB, then whether the window holds an open connection (a failure has been reported).
  bool openDatabase();
  void GetAssetInfo();
  QString stripLeadingZeros(const QString& text);
  void fillLocationsPopup();
  // False when another program's lock kept the rows from being read (the list keeps or
  // lacks its rows until it is read again, once the database answers); true otherwise, a
  // failure of another kind having been reported.
  bool fillAssetList();
  // After asset id was saved: the asset list changed in place into what fillAssetList would
  // show, without reading every row again. False when that cannot be done; the caller then
  // runs fillAssetList.
  bool updateAssetListAfterSave(qint64 id);
  // What the asset list selects now: the view filter row, or the search in search mode.
  // The summary report and the export select by it too.
  assets::AssetFilter currentAssetFilter() const;
  void clearAssetFields();
  // Writes the form; false when nothing was saved (the failure has been reported).
  bool SaveAsset();
  // After an Add whose save failed: the form shows again the asset shownId (as stored), or
  // the empty form when none was shown.
  void showAgainAfterFailedAdd(const QString& shownId);
  void fillCategoryPopups();
  void fillPolicyPopups();
  void disableAssetFields();
  void enableAssetFields();
  void fillViewFilter();
  void setImgStatus(int slot);
  void handleImageLoad(platform::Canvas* canvas, QImage& picture, int slot);
  void setSaveMsg(const QVariant& value);
  void hideButtons(int mode);
  // Asks about unsaved edits and saves on Yes; false means the caller must not go on.
  bool checkForChanges();
  // The question before the program ends: Save (false when the save fails, the edits
  // stay), Discard (the edits are dropped) or Cancel (false). Asks nothing without edits.
  bool settleEditsBeforeQuit();
  bool hasUnsavedEdits() const;
  void setCustomization();
  void loadAssetDocs();
  void setChangesMade(QWidget* control);
  void handleDataLocChange();
  void initEmptyCanvas(platform::Canvas* canvas, QPainter& g);
  void handlePicDrop(const DroppedItem& item, int slot, platform::Canvas* canvas);
  void drawPicBorder(platform::Canvas* canvas);
  // Starts decoding slot n in the background with every other slot on screen that still
  // awaits it; each slot is drawn again when its picture is ready.
  void decodeShownPhotos(int n);
  // Set by loading photos from rows: slot 1 gets the frame once its picture has decoded.
  bool framePrimaryPhoto = false;
  void printBinderCard();
  void handleDocDrop(const DroppedItem& item);
  void DrawPicInCanvas(platform::Canvas* canvas, const QImage& picture, QPainter& g);
  void redrawImages();

  // ---- Photos and documents of the asset in the form (assetID), by the storage mode ----
  // Loads the seventeen slots of the stored asset and redraws them; the mask becomes all "0".
  void loadAssetPhotos();
  // Stores the slots under the asset id now in assetID: called by the asset save once the
  // id is known, inside or after its row transaction (rows go in a savepoint of it). False
  // with the message in error on failure; when the caller then rolls back its transaction
  // after a successful call, it calls photos.forgetSource(). note receives what the user is
  // to be told besides (files that stood in the way of new photos, kept under new names).
  // written receives what a save of files not yet the asset's own did, to take it back.
  bool storeAssetPhotos(QString& error, QString* note = nullptr, photostore::PhotoFilesWritten* written = nullptr);
  // Empties the slots and the mask and redraws.
  void clearAssetPhotos();
  // Keeps the decoded, unchanged slots of photos in recentPhotos for this click's events.
  void keepShownPhotos();
  // The asset delete, after its commit: removes photo files 1 to 17 of the asset; rows of
  // tblAssetImages and the documents stay. Empty on success, else the message.
  QString deleteAssetPhotoFiles(qint64 assetId);
  // The asset id in assetID; 0 when the asset is not stored.
  qint64 storedAssetId() const;
  // Stores a chosen file's bytes unchanged as a new photo row without asset or slot.
  void GetPicture();
  void GetPictureFromFile();
  // A plain click on a filled slot, Control-click clear, choose: what the slot handlers do.
  void photoSlotMouseDown(platform::Canvas* canvas, int slot);
  void printSummaryReportHTML();
  void printAssetDetailsHTML();

  // ---- Controls, in creation order ---------------------------------------------------
  // (windowTitle() is the header label; the window's own title is title().)
  platform::Label* assetNameLabel() const;
  Module1::customTextField* assetName() const;
  platform::Label* descriptionLabel() const;
  Module1::customTextArea* description() const;
  Module1::customTextField* serialNum() const;
  platform::Label* serialLabel() const;
  Module1::customTextField* modelNum() const;
  platform::Label* modelLabel() const;
  platform::Label* categoriesLabel() const;
  platform::PopupMenu* categoryCombo1() const;
  platform::TabPanel* TabPanel1() const;
  platform::RectangleControl* canvas17Rect() const;
  platform::RectangleControl* canvas16Rect() const;
  platform::RectangleControl* canvas15Rect() const;
  platform::RectangleControl* canvas14Rect() const;
  platform::Canvas* Canvas14() const;
  platform::RectangleControl* canvas13Rect() const;
  platform::RectangleControl* canvas12Rect() const;
  platform::Canvas* Canvas12() const;
  platform::RectangleControl* canvas11Rect() const;
  platform::RectangleControl* canvas10Rect() const;
  platform::RectangleControl* canvas9Rect() const;
  platform::RectangleControl* canvas8Rect() const;
  platform::RectangleControl* canvas7Rect() const;
  platform::RectangleControl* canvas6Rect() const;
  platform::RectangleControl* canvas5Rect() const;
  platform::RectangleControl* canvas4Rect() const;
  platform::RectangleControl* canvas3Rect() const;
  platform::RectangleControl* canvas2Rect() const;
  platform::RectangleControl* canvas1rect() const;
  platform::Canvas* Canvas1() const;
  platform::Label* estReplacementCostLabel() const;
  Module1::customTextField* price() const;
  platform::Label* priceLabel() const;
  platform::BevelButton* BevelButton2() const;
  Module1::customTextField* datePurchased() const;
  platform::Label* datePurchasedLabel() const;
  Module1::customTextField* purchasedFrom() const;
  platform::Label* purchasedFromLabel() const;
  Module1::customTextField* replacementCost() const;
  platform::Canvas* Canvas2() const;
  platform::Canvas* Canvas3() const;
  platform::Canvas* Canvas5() const;
  platform::Canvas* Canvas6() const;
  platform::Canvas* Canvas8() const;
  platform::Canvas* Canvas9() const;
  platform::Canvas* Canvas11() const;
  platform::Canvas* Canvas10() const;
  platform::Canvas* Canvas7() const;
  platform::Canvas* Canvas4() const;
  platform::Canvas* Canvas13() const;
  platform::Canvas* Canvas15() const;
  platform::Canvas* Canvas16() const;
  platform::Canvas* Canvas17() const;
  platform::PopupMenu* policyCombo1() const;
  platform::Label* insurancePoliciesLabel() const;
  Module1::customTextField* willedTo() const;
  platform::Label* willedToLabel() const;
  Module1::customTextField* roomArea() const;
  platform::Label* roomAreaLabel() const;
  platform::Label* locationLabel() const;
  platform::PopupMenu* locationCombo() const;
  platform::CheckBox* chkReceiptCaptured() const;
  platform::CheckBox* chkAppraisalDone() const;
  platform::PopupMenu* policyCombo2() const;
  platform::Label* checklistLabel() const;
  platform::Label* customFldLabel1() const;
  Module1::customTextField* customFldData1() const;
  platform::Label* customFldLabel2() const;
  Module1::customTextField* customFldData2() const;
  platform::Label* customFldLabel3() const;
  Module1::customTextField* customFldData3() const;
  platform::Label* customFldLabel4() const;
  Module1::customTextField* customFldData4() const;
  platform::Label* customFldLabel5() const;
  Module1::customTextField* customFldData5() const;
  platform::Label* customFldLabel6() const;
  Module1::customTextField* customFldData6() const;
  platform::Label* customFldLabel7() const;
  Module1::customTextField* customFldData7() const;
  platform::Label* customFldLabel8() const;
  Module1::customTextField* customFldData8() const;
  platform::Label* customFldLabel9() const;
  Module1::customTextField* customFldData9() const;
  platform::Label* customFldLabel10() const;
  Module1::customTextField* customFldData10() const;
  platform::Label* customFldLabel11() const;
  Module1::customTextField* customFldData11() const;
  platform::Label* customFldLabel12() const;
  Module1::customTextField* customFldData12() const;
  platform::Label* customFldLabel13() const;
  Module1::customTextField* customFldData13() const;
  platform::Label* customFldLabel14() const;
  Module1::customTextField* customFldData14() const;
  platform::Label* customFldLabel15() const;
  Module1::customTextField* customFldData15() const;
  platform::BevelButton* attachDocumentButton() const;
  platform::ListBox* documentList() const;
  platform::BevelButton* viewDocumentButton() const;
  platform::BevelButton* deleteDocumentButton() const;
  Module1::customTextArea* notes() const;
  platform::ListBox* AssetList() const;
  platform::PopupMenu* ViewBox1() const;
  platform::RectangleControl* windowTitleRect() const;
  platform::Canvas* logoCanvas() const;
  platform::Label* windowTitle() const;
  platform::TextField* locID() const;
  platform::TextField* policyID2() const;
  platform::TextField* policyID1() const;
  platform::TextField* catID2() const;
  platform::TextField* catID1() const;
  platform::TextField* assetID() const;
  platform::TextField* imgStatus() const;
  platform::Label* totalNumAssetsLabel() const;
  platform::BevelButton* SaveButton() const;
  platform::BevelButton* AddNewButton() const;
  platform::BevelButton* DeleteButton() const;
  platform::PopupMenu* categoryCombo2() const;
  platform::BevelButton* cancelButton() const;
  platform::Label* saveMsgText() const;
  platform::Label* searchLabel() const;
  platform::TextField* srchBox1() const;
  platform::BevelButton* goSearchButton() const;
  platform::BevelButton* clearSearchButton() const;
  platform::PopupMenu* srchCombo1() const;
  platform::TextField* srchBox2() const;
  platform::BevelButton* nextAssetButton() const;
  platform::BevelButton* prevAssetButton() const;
  platform::BevelButton* SaveAsCopyButton() const;

  // Any control by name; nullptr for an unknown name.
  QWidget* controlByName(const QString& name) const { return controls_.value(name); }
  // The handlers bound at construction, "<control>_<event>", in binding order.
  const QStringList& boundHandlers() const { return boundHandlers_; }
  // The search connectives and the selected one, as the open event provides them.
  static QStringList searchConnectives() { return {QStringLiteral("AND"), QStringLiteral("OR")}; }

  // ---- Event handlers, bound to their controls at construction -----------------------
  void assetName_TextChange(Module1::customTextField* control);
  void description_TextChange(Module1::customTextArea* control);
  void serialNum_TextChange(Module1::customTextField* control);
  void modelNum_TextChange(Module1::customTextField* control);
  void categoryCombo1_Change(platform::PopupMenu* control);
  bool Canvas14_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas14_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas14_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas12_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas12_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas12_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas1_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas1_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  void price_TextChange(Module1::customTextField* control);
  bool BevelButton2_MouseDown(platform::BevelButton* control, int x, int y);
  void purchasedFrom_TextChange(Module1::customTextField* control);
  void replacementCost_TextChange(Module1::customTextField* control);
  bool Canvas2_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas2_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas2_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas3_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas3_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas3_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas5_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas5_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas5_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas6_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas6_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas6_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas8_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas8_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas8_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas9_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas9_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas9_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas11_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas11_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas11_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas10_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas10_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas10_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas7_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas7_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas7_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas4_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas4_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas4_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas13_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas13_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas13_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas15_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas15_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas15_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas16_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas16_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas16_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  bool Canvas17_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas17_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  void Canvas17_DropObject(platform::Canvas* control, const DroppedItem& item, int action);
  void policyCombo1_Change(platform::PopupMenu* control);
  void willedTo_TextChange(Module1::customTextField* control);
  void roomArea_TextChange(Module1::customTextField* control);
  void locationCombo_Change(platform::PopupMenu* control);
  void chkReceiptCaptured_Action(platform::CheckBox* control);
  void chkAppraisalDone_Action(platform::CheckBox* control);
  void policyCombo2_Change(platform::PopupMenu* control);
  void customFldData1_TextChange(Module1::customTextField* control);
  void customFldData2_TextChange(Module1::customTextField* control);
  void customFldData3_TextChange(Module1::customTextField* control);
  void customFldData4_TextChange(Module1::customTextField* control);
  void customFldData5_TextChange(Module1::customTextField* control);
  void customFldData6_TextChange(Module1::customTextField* control);
  void customFldData7_TextChange(Module1::customTextField* control);
  void customFldData8_TextChange(Module1::customTextField* control);
  void customFldData9_TextChange(Module1::customTextField* control);
  void customFldData10_TextChange(Module1::customTextField* control);
  void customFldData11_TextChange(Module1::customTextField* control);
  void customFldData12_TextChange(Module1::customTextField* control);
  void customFldData13_TextChange(Module1::customTextField* control);
  void customFldData14_TextChange(Module1::customTextField* control);
  void customFldData15_TextChange(Module1::customTextField* control);
  bool attachDocumentButton_MouseDown(platform::BevelButton* control, int x, int y);
  void documentList_Change(platform::ListBox* control);
  bool documentList_MouseDown(platform::ListBox* control, int x, int y);
  void documentList_DropObject(platform::ListBox* control, const DroppedItem& item, int action);
  bool viewDocumentButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool deleteDocumentButton_MouseDown(platform::BevelButton* control, int x, int y);
  void notes_TextChange(Module1::customTextArea* control);
  void datePurchased_TextChange(Module1::customTextField* control);
  void AssetList_Change(platform::ListBox* control);
  bool AssetList_SortColumn(platform::ListBox* control, int column);
  bool AssetList_HeaderPressed(platform::ListBox* control, int column);
  void ViewBox1_Change(platform::PopupMenu* control);
  bool SaveButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool AddNewButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool DeleteButton_MouseDown(platform::BevelButton* control, int x, int y);
  void categoryCombo2_Change(platform::PopupMenu* control);
  bool cancelButton_MouseDown(platform::BevelButton* control, int x, int y);
  void srchBox1_TextChange(platform::TextField* control);
  bool goSearchButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool clearSearchButton_MouseDown(platform::BevelButton* control, int x, int y);
  void srchBox2_TextChange(platform::TextField* control);
  bool nextAssetButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool prevAssetButton_MouseDown(platform::BevelButton* control, int x, int y);
  bool SaveAsCopyButton_MouseDown(platform::BevelButton* control, int x, int y);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct HandlerBinding {
    const char* name;
    void (*bind)(AssetDef* window);
  };
  static const std::vector<HandlerBinding>& handlerBindings();

  // The save after a question answered with Save or Yes.
  bool saveAskedEdits();
  void createControls();
  QWidget* createControl(const mainwindow::ControlDef& d);
  void applyControlDesign(QWidget* w, const mainwindow::ControlDef& d);
  void bindEvents(const mainwindow::ControlDef& d);
  // Gives every control its screen-reader name from the table: its label's caption, which
  // follows setCustomization's renames, or a name of its own.
  void nameControls();
  void applyLayout(int width, int height);

  template <class T>
  T* controlAs(const QString& name) const {
    return qobject_cast<T*>(controls_.value(name));
  }

  // One overload per control class and event, chosen by the handler's signature.
  void bind(Module1::customTextField* c, void (AssetDef::*h)(Module1::customTextField*));
  void bind(Module1::customTextArea* c, void (AssetDef::*h)(Module1::customTextArea*));
  void bind(platform::TextField* c, void (AssetDef::*h)(platform::TextField*));
  void bind(platform::PopupMenu* c, void (AssetDef::*h)(platform::PopupMenu*));
  void bind(platform::ListBox* c, void (AssetDef::*h)(platform::ListBox*));
  void bind(platform::CheckBox* c, void (AssetDef::*h)(platform::CheckBox*));
  void bind(platform::BevelButton* c, bool (AssetDef::*h)(platform::BevelButton*, int, int));
  void bind(platform::Canvas* c, bool (AssetDef::*h)(platform::Canvas*, int, int));
  void bind(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int, int));
  void bind(platform::Canvas* c, void (AssetDef::*h)(platform::Canvas*, QPainter&, const QList<QRect>&));
  void bind(platform::Canvas* c, void (AssetDef::*h)(platform::Canvas*, const DroppedItem&, int));
  void bind(platform::ListBox* c, void (AssetDef::*h)(platform::ListBox*, const DroppedItem&, int));
  void bindSortColumn(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int));
  void bindHeaderPressed(platform::ListBox* c, bool (AssetDef::*h)(platform::ListBox*, int));

  QHash<QString, QWidget*> controls_;
  QStringList boundHandlers_;
  bool controlsReady_ = false;
  bool shownOnce_ = false;
};

// The one main window, created hidden on first use.
AssetDef* AssetDefInstance();

// Whether the program may quit now: with the main window open, after its question about
// unsaved edits has been answered with Save (and the save worked) or Discard.
bool mainWindowAllowsQuit();
