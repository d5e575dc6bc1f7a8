#pragma once
// The category editor: the categories assets are sorted into, each with the number of
// assets that name it in either category column. Add New stores a placeholder at once.
#include <functional>
#include <memory>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace platform { class Database; }

class CategoryDef : public platform::Window {
  Q_OBJECT
 public:
  CategoryDef();
  ~CategoryDef() override;

  std::unique_ptr<platform::Database> mDB;  // replaced by OpenDB before each operation

  // ---- Controls --------------------------------------------------------------------
  platform::Label* label1() const { return label1_; }
  platform::TextField* category() const { return category_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::TextField* catID() const { return catID_; }
  platform::ListBox* CategoriesList() const { return list_; }
  platform::BevelButton* SaveButton() const { return saveButton_; }
  platform::BevelButton* AddNewButton() const { return addNewButton_; }
  platform::BevelButton* DeleteButton() const { return deleteButton_; }
  platform::BevelButton* doneButton() const { return doneButton_; }

  // ---- Handlers ------------------------------------------------------------------------
  void CategoriesList_Change(platform::ListBox* list);
  bool CategoriesList_SortColumn(platform::ListBox* list, int column);
  bool SaveButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool AddNewButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool DeleteButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool doneButton_MouseDown(platform::BevelButton* button, int x, int y);

  void Event_Open() override;
  // Puts the form back to idle, except when the window is activated again by the
  // closing of one of its own message boxes.
  void Event_Activate() override;

  // ---- Operations --------------------------------------------------------------------
  bool OpenDB();
  void fillCategoriesList();
  void disableCategoryFields();
  void enableCategoryFields();
  void saveCategory();

 protected:
  bool event(QEvent* e) override;

 private:
  void CreateControls();
  void notice(const QString& text);
  bool askYesNo(const QString& text);
  // notice, for the shared record commands.
  std::function<void(const QString&)> ownNotice();

  platform::Label* label1_ = nullptr;
  platform::TextField* category_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;
  platform::TextField* catID_ = nullptr;
  platform::ListBox* list_ = nullptr;
  platform::BevelButton* saveButton_ = nullptr;
  platform::BevelButton* addNewButton_ = nullptr;
  platform::BevelButton* deleteButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  int ownDialogDepth_ = 0;       // message boxes of this window now open
  bool skipNextActivate_ = false;  // lost the activation to one of them
};

// The one category editor, created (and shown) at the first call.
CategoryDef* CategoryDefInstance();
