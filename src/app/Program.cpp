#include "app/Program.h"

#include "app/About.h"
#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "photoslots/SlotEdits.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <csignal>

namespace app {

bool quitProgram() {
  if (!sessionMayEnd()) return false;
  platform::dialogs().quit();
  return true;
}

bool sessionMayEnd() {
  if (!mainWindowAllowsQuit()) return false;
  Module1::gQuitRequested = true;
  return true;
}

void installSessionHandler() {
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
    platform::guarded([&] {
      AssetDef* main = platform::existingInstance<AssetDef>();
      if (main == nullptr || !main->hasUnsavedEdits()) return;
      // Without leave to ask, the session ends as it would have; nothing is decided unasked.
      if (!manager.allowsInteraction()) return;
      const bool mayEnd = sessionMayEnd();
      manager.release();
      if (!mayEnd) manager.cancel();
    });
  });
}

}  // namespace app


void initApplication() {
  Module1::registerFileTypes();
  createAppObject();
  bindMenuHandlers();
  app::installSessionHandler();
}

void openDefaultWindow() { AboutInstance(); }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int runApplication() {
  ignoreFileSizeSignal();
  photoslots::removeEndedRunsViewerCopies();
  Module1::initModule();
  initApplication();
  // Every way out quits explicitly; a message box closing while the splash is hidden and
  // before the next window shows must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // The first window opens once the event loop runs, as every later one does.
  QTimer::singleShot(0, qApp, [] { platform::guarded([] { openDefaultWindow(); }); });
  const int status = QApplication::exec();
  releaseMenuBar();
  releaseAppObject();
  Module1::releaseModule();
  photoslots::removeViewerCopies();
  return status;
}
