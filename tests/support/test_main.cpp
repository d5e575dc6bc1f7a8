#include <QApplication>
#include <gtest/gtest.h>

#include "support/OwnFolders.h"

// Every test binary runs headless with one application object, so widget tests
// and pure tests share the same entry. Its home and temporary folders are its own,
// set before the application object reads them and removed after it has gone.
int main(int argc, char** argv) {
  const testsupport::OwnFolders folders;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
