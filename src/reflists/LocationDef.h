#pragma once
// The location editor: the places that hold the assets, with address and contact details
// and the number of assets at each. The list is on the left, the form of the selected
// location on the right; Add New stores a placeholder row at once.
#include <array>
#include <memory>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace platform { class Database; }

class LocationDef : public platform::Window {
  Q_OBJECT
 public:
  LocationDef();
  ~LocationDef() override;

  std::unique_ptr<platform::Database> mDB;  // replaced by OpenDB before each operation

  // ---- Controls --------------------------------------------------------------------
  platform::Label* label1() const { return label1_; }
  platform::TextField* locName() const { return fields_[0]; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::ListBox* LocationList() const { return list_; }
  platform::TextField* locAddress1() const { return fields_[1]; }
  platform::TextField* locAddress2() const { return fields_[2]; }
  platform::TextField* locCity() const { return fields_[3]; }
  platform::TextField* locState() const { return fields_[4]; }
  platform::TextField* locCountry() const { return fields_[5]; }
  platform::TextField* locZipcode() const { return fields_[6]; }
  platform::TextField* locPhone() const { return fields_[7]; }
  platform::TextField* locEmail() const { return fields_[8]; }
  platform::BevelButton* SaveButton() const { return saveButton_; }
  platform::BevelButton* AddNewButton() const { return addNewButton_; }
  platform::BevelButton* DeleteButton() const { return deleteButton_; }
  platform::TextField* locID() const { return locID_; }
  platform::BevelButton* doneButton() const { return doneButton_; }
  // The nine form fields in the order of the table's columns.
  const std::array<platform::TextField*, 9>& formFields() const { return fields_; }

  // ---- Handlers ------------------------------------------------------------------------
  void LocationList_Change(platform::ListBox* list);
  bool LocationList_SortColumn(platform::ListBox* list, int column);
  bool SaveButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool AddNewButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool DeleteButton_MouseDown(platform::BevelButton* button, int x, int y);
  bool doneButton_MouseDown(platform::BevelButton* button, int x, int y);

  void Event_Open() override;

  // ---- Operations --------------------------------------------------------------------
  // Opens a fresh connection into mDB; false (after its message) when none could be made.
  bool OpenDB();
  void GetLocationInfo();
  void fillLocationsList();
  void clearLocationFields();
  void disableLocationFields();
  void enableLocationFields();

 private:
  void CreateControls();
  platform::Label* label1_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;
  platform::ListBox* list_ = nullptr;
  std::array<platform::TextField*, 9> fields_{};
  platform::BevelButton* saveButton_ = nullptr;
  platform::BevelButton* addNewButton_ = nullptr;
  platform::BevelButton* deleteButton_ = nullptr;
  platform::TextField* locID_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
};

// The one location editor, created (and shown) at the first call.
LocationDef* LocationDefInstance();
