#pragma once
// The print window of the HTML reports: the report page in an HTML view, "Print..." and
// "Close". It keeps nothing but its controls; each report loads its file into the view.
#include "platform/Controls.h"
#include "platform/HtmlView.h"
#include "platform/Window.h"

class BrowserPrintWindow : public platform::Window {
  Q_OBJECT
 public:
  BrowserPrintWindow();
  ~BrowserPrintWindow() override;

  platform::HtmlView* HTMLViewer1() const { return viewer_; }
  platform::BevelButton* PrintButton1() const { return printButton_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }

  void Event_Open() override;
  void Event_Resized() override;
  // Prints the page shown, through the print dialog.
  void PrintButton1_Action(platform::BevelButton* control);
  // Closes and destroys the window; the next report makes a new one.
  void DoneButton_Action(platform::BevelButton* control);

 private:
  platform::HtmlView* viewer_ = nullptr;
  platform::BevelButton* printButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
};

// The open print window, created (and shown) when none is open.
BrowserPrintWindow* BrowserPrintWindowInstance();

namespace reporting {
// Shows the print window in front and loads the report file into its view.
void showReportFile(const QString& path);
}  // namespace reporting
