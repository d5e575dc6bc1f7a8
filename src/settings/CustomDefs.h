#pragma once
// The field customization window: the thirty captions of the asset editor in a two-column
// list, defaults on the left and the current captions, editable, on the right. "Save
// Changes" writes the caption file and applies the captions to the main window at once.
#include <QStringList>

#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class Label;
class ListBox;
class RectangleControl;
}  // namespace platform

class CustomDefs : public platform::Window {
  Q_OBJECT
 public:
  CustomDefs();

  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Canvas* logoCanvas() const { return logoCanvas_; }
  platform::Label* windowTitle() const { return windowTitle_; }
  platform::Label* Label1() const { return label1_; }
  platform::ListBox* LabelList() const { return labelList_; }
  platform::BevelButton* doneButton() const { return doneButton_; }
  platform::BevelButton* SaveButton() const { return saveButton_; }

  void Event_Open() override;
  // Refills the list from gFieldCaptions, one row per caption row.
  void loadCustomizationIntoList();
  // The right column, row by row; an edit still open in the list is taken first.
  QStringList listedCaptions();

  bool LabelList_CellClick(int row, int column, int x, int y);
  bool SaveButton_MouseDown(int x, int y);
  bool doneButton_MouseDown(int x, int y);

 private:
  void CreateControls();

  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Canvas* logoCanvas_ = nullptr;
  platform::Label* windowTitle_ = nullptr;
  platform::Label* label1_ = nullptr;
  platform::ListBox* labelList_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::BevelButton* saveButton_ = nullptr;
};

// The one field customization window, created (and shown) at the first call.
CustomDefs* CustomDefsInstance();
