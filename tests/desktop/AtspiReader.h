#pragma once
// The reading side of a screen reader, over AT-SPI (libatspi): what a reader gets for each
// combo box of another process's windows, and for the cells of a table. Kept free of Qt,
// whose macros clash with GLib's headers; test_desktop_screen_reader.cpp drives it.
#include <string>
#include <vector>

namespace atspireader {

// One combo box as a reader gets it.
struct ComboBox {
  std::string window;       // the name of the window (frame or dialog) it lies in
  std::string name;         // the accessible name
  std::string description;  // the accessible description
  std::vector<std::string> labelledBy;  // the names of the labelled-by relation's targets
  std::vector<std::string> childRoles;  // the roles of its children, as AT-SPI names them
  bool hasText = false;                 // whether it offers the text interface
  std::string text;                     // its text, when it does
  std::vector<std::string> selected;    // the names of its selected children (selection interface)
};

// Whether this program was built with libatspi; without it nothing can be read.
bool available();

// The address of the accessibility bus that the session bus at sessionAddress gives (starting
// its launcher through activation); empty with why filled when there is none.
std::string accessibilityBusAddress(const std::string& sessionAddress, std::string* why);

// Connects this process as a reader to the accessibility bus at busAddress; once per process,
// later calls must name the same bus.
bool connect(const std::string& busAddress, std::string* why);

// Every combo box of the application that process pid runs, once it shows a window named
// each of windows; waits up to timeoutMs for the application and its windows to appear. Lists,
// tables and combo boxes are not walked below.
bool readComboBoxes(long pid, const std::vector<std::string>& windows, int timeoutMs, std::vector<ComboBox>* out,
                    std::string* why);

// One cell of a table as a reader gets it.
struct TableCell {
  int row = 0, column = 0;
  std::string name;  // what a reader speaks for it
};

// The cells of the first `columns` columns of the table named `table` in the window named
// `window` of the application process pid runs, row by row; waits up to timeoutMs for it.
bool readTableCells(long pid, const std::string& window, const std::string& table, int columns, int timeoutMs,
                    std::vector<TableCell>* out, std::string* why);

}  // namespace atspireader
