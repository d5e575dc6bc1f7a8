#include "app/Program.h"

#include "app/About.h"
#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "platform/Window.h"

#include <QApplication>
#include <QTimer>

#include <csignal>


void initApplication() {
  Module1::registerFileTypes();
  createAppObject();
  bindMenuHandlers();
}

void openDefaultWindow() { AboutInstance(); }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int runApplication() {
  ignoreFileSizeSignal();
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
  return status;
}
