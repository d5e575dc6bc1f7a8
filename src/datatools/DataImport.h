#pragma once
// The import tool: a comma- or tab-separated file is read into a 26-column preview whose
// "Description" cells can be edited, and the previewed rows are stored as new assets.
// It also writes the header-only template for filling in elsewhere.
#include <QRadioButton>
#include <memory>
#include <vector>

#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class CheckBox;
class Database;
class Label;
class ListBox;
class RectangleControl;
}  // namespace platform
namespace datatools {
class PreviewRows;
}

class DataImport : public platform::Window {
  Q_OBJECT
 public:
  // One member of the separator control array: index 0 "Comma", index 1 "Tab".
  class fldSeparator : public QRadioButton {
   public:
    fldSeparator(int index, const QString& caption, QWidget* parent);
    int index() const { return index_; }

   private:
    int index_;
  };

  DataImport();
  ~DataImport() override;

  std::unique_ptr<platform::Database> mDB;  // opened by OpenDB for one import

  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* ImportDataButton() const { return importDataButton_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }
  platform::Label* doneLabel() const { return doneLabel_; }
  fldSeparator* fldSeparatorAt(int index) const { return index == 0 ? comma_ : index == 1 ? tab_ : nullptr; }
  platform::Label* Label3() const { return label3_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::Label* Label4() const { return label4_; }
  platform::ListBox* LabelList() const { return labelList_; }
  platform::BevelButton* SelectFileButton() const { return selectFileButton_; }
  platform::CheckBox* headingsCheck() const { return headingsCheck_; }
  platform::BevelButton* CreateTemplateButton() const { return createTemplateButton_; }
  platform::Label* Label5() const { return label5_; }
  platform::Label* Label6() const { return label6_; }

  void Event_Open() override;
  void ImportDataButton_Action();
  void DoneButton_Action();
  void SelectFileButton_Action();
  void CreateTemplateButton_Action();
  // True when the click opened the cell for editing ("Description" of a row not yet stored
  // only).
  bool LabelList_CellClick(int row, int column, int x, int y);
  // False: a heading click sorts the preview with the list's own sort.
  bool LabelList_SortColumn(int column);
  // Connects mDB to the data folder's database; false (after its message, with the data
  // folder forgotten) when that fails.
  bool OpenDB();

  // Adds the rows of the file at path to the preview as a selected file is read; false
  // when the file could not be read (the message has been shown).
  bool readFileIntoPreview(const QString& path);
  // True when the preview's row r (as shown) has been stored already; it stays shown, greyed
  // and closed to edits, but a later import leaves it out.
  bool rowImported(int r) const;

 private:
  void CreateControls();

  platform::Label* label1_ = nullptr;
  platform::BevelButton* importDataButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::Label* doneLabel_ = nullptr;
  fldSeparator* comma_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;
  platform::Label* label4_ = nullptr;
  fldSeparator* tab_ = nullptr;
  platform::ListBox* labelList_ = nullptr;
  platform::BevelButton* selectFileButton_ = nullptr;
  platform::CheckBox* headingsCheck_ = nullptr;
  platform::BevelButton* createTemplateButton_ = nullptr;
  platform::Label* label5_ = nullptr;
  platform::Label* label6_ = nullptr;
  void markImported(int r);

  // The rows the preview shows, unless the list has since turned them into its own.
  std::shared_ptr<const datatools::PreviewRows> preview_;
  // Which rows of preview_ were stored, by their row in it; rows the list holds as its own
  // carry the mark as their tag.
  std::vector<bool> importedRows_;
};

// The one import window, created (and shown) at the first call after the last close.
DataImport* DataImportInstance();
