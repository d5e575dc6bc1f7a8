/*
 * Creates the QApplication, runs the program inside it, and turns an escaping exception into a
 * message on stderr and exit code 1.
 */
#include "app/Program.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Stowbook"));
  try {
    return runApplication();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Stowbook: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Stowbook: unknown error\n");
  }
  return 1;
}
