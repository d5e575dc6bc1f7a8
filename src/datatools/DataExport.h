#pragma once
// The export tool: one button writes the assets the main list shows into a
// tab-separated text file of the user's choosing.
#include <QDate>
#include <functional>
#include <memory>

#include "assets/AssetFilter.h"
#include "platform/Window.h"

namespace platform {
class BevelButton;
class Canvas;
class Database;
class Label;
class RectangleControl;
}  // namespace platform

class DataExport : public platform::Window {
  Q_OBJECT
 public:
  DataExport();
  ~DataExport() override;

  std::unique_ptr<platform::Database> mDB;  // replaced by OpenDB at every export

  platform::Label* Label1() const { return label1_; }
  platform::BevelButton* ExportNowButton() const { return exportNowButton_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }
  platform::Label* Label3() const { return label3_; }
  platform::RectangleControl* Rectangle1() const { return rectangle1_; }
  platform::Label* windowTitle1() const { return windowTitle1_; }
  platform::Canvas* logoCanvas1() const { return logoCanvas1_; }

  void ExportNowButton_Action();
  void DoneButton_Action();
  // Connects mDB to the data folder's database; false (after its message, with the data
  // folder forgotten) when that fails.
  bool OpenDB();

  // Test hook: the date the suggested file name is made from (default: today).
  static void setTodayForTests(std::function<QDate()> today);

 private:
  void CreateControls();

  platform::Label* label1_ = nullptr;
  platform::BevelButton* exportNowButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::RectangleControl* rectangle1_ = nullptr;
  platform::Label* windowTitle1_ = nullptr;
  platform::Canvas* logoCanvas1_ = nullptr;
};

// The one export window, created (and shown) at the first call after the last close.
DataExport* DataExportInstance();

// The filter the main list was built with: its view filter row, search mode and terms.
assets::AssetFilter mainListFilter();
