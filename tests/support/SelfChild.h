#pragma once
// Kill tests run a test of this same program as a child process, to stop it dead at a moment
// of its own choosing.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <map>

#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace testchild {

// Runs body in a forked child process, as the program would run it, and gives its exit code,
// or 128 and the signal that ended it.
inline int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts this test program again running only the test named by filter, with env added to
// the environment, and reads its output until one of the markers appears or timeoutMs pass.
// The caller kills the child.
inline QByteArray startSelfUntil(QProcess& child, const QString& filter, const std::map<QString, QString>& env,
                                 const QList<QByteArray>& markers, int timeoutMs) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env) environment.insert(name, value);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=" + filter});
  if (!child.waitForStarted(30000)) return {};
  QByteArray output;
  QElapsedTimer clock;
  clock.start();
  auto seen = [&] {
    for (const QByteArray& m : markers)
      if (output.contains(m)) return true;
    return false;
  };
  while (!seen() && clock.elapsed() < timeoutMs) {
    child.waitForReadyRead(100);
    output += child.readAll();
  }
  return output;
}

}  // namespace testchild
