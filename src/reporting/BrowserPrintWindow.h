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
  // Says what a print is waiting for; hidden while none waits.
  platform::Label* StatusLabel() const { return status_; }
  // True while a print confirmed in the print dialog waits for photos being copied.
  bool waitingToPrint() const { return waitingToPrint_; }
  // A new page takes the place of the one a print waited for: that print is dropped, and
  // the user told so.
  void dropWaitingPrint();

  void Event_Open() override;
  void Event_Resized() override;
  // Prints the page shown, through the print dialog. Photos of the page still being copied
  // are waited for with the window free, a busy cursor and a word on how far they are.
  void PrintButton1_Action(platform::BevelButton* control);
  // Closes and destroys the window; the next report makes a new one.
  void DoneButton_Action(platform::BevelButton* control);

 private:
  platform::HtmlView* viewer_ = nullptr;
  platform::BevelButton* printButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::Label* status_ = nullptr;
  bool waitingToPrint_ = false;
  int printTicket_ = 0;  // tells the print waited for from one dropped before it
  void showWaiting(int done, int total);
  void endWaiting();
};

// The open print window, created (and shown) when none is open.
BrowserPrintWindow* BrowserPrintWindowInstance();

namespace reporting {
// Shows the print window in front and loads the report file into its view.
void showReportFile(const QString& path);
}  // namespace reporting
