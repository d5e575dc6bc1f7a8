// Entry of the desktop tests. They run on the real X11 platform, in the display that test.sh
// provides (an Xvfb server); CTest asks for the xcb platform. Without a display the program
// starts headless and every test reports itself skipped.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

#include "support/OwnFolders.h"

// Another desktop program that owns the clipboard (test_desktop_clipboard.cpp).
int runClipboardOwner(int argc, char** argv);
// The program's windows that a screen reader reads from another process
// (test_desktop_screen_reader.cpp).
int runDropDownWindows(int argc, char** argv);
// The import preview with stored rows, read the same way.
int runImportPreview(int argc, char** argv);

int main(int argc, char** argv) {
  // A home and temporary folder of this binary's own, as for every test binary.
  const testsupport::OwnFolders folders;
  if (argc > 1 && std::strcmp(argv[1], "--own-clipboard") == 0) return runClipboardOwner(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--show-drop-downs") == 0) return runDropDownWindows(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--show-import-preview") == 0) return runImportPreview(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery at build time) needs no application at all.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
