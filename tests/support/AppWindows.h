#pragma once
// Windows opened through the application object's menu commands, and the clean-up after
// them: the tested windows and the main window are deleted at once and the application
// object is released, so the next test starts without either.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/App.h"
#include "mainwindow/AssetDef.h"
#include "platform/Window.h"

// The application object with its menu handlers, as the running program has it.
inline void startAppObject() {
  createAppObject();
  bindMenuHandlers();
}

// Deletes the windows of the classes W, then the main window, and releases the
// application object.
template <class... W>
void closeAppWindows() {
  (platform::destroyInstance<W>(), ...);
  platform::destroyInstance<AssetDef>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  releaseAppObject();
}

// Runs the menu command as a menu choice would and returns the window of class W.
template <class W>
W* openFromMenu(const char* command) {
  EXPECT_TRUE(AppInstance()->handleMenuCommand(command)) << command;
  return platform::instance<W>();
}
