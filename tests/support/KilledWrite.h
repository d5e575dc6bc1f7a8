#pragma once
// Whole-file writes stopped dead: the write runs in a child process killed at a step of its
// own choosing, as a crash or a power cut would stop the program, and leaves what it leaves.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/xattr.h>

#include "platform/SafeWrite.h"
#include "support/SelfChild.h"

namespace killedwrite {

// Every name in folder, hidden ones included, sorted.
inline QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether files in folder take attributes of users; where they do not, nothing proves a
// leftover the writer's and leftovers are kept.
inline bool userAttributesWork(const QString& folder) {
  const QString probe = folder + "/.attribute-probe";
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.close();
  const bool works = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
  QFile::remove(probe);
  return works;
}

// Writes bytes to path, in two pieces, in a child killed at step. named: the temporary has its
// name from the start, as where the system has no unnamed files. True when the kill came.
inline bool writeKilledAt(const QString& path, const QByteArray& bytes, platform::WriteStep step, bool named = true) {
  return testchild::inChild([&] {
           platform::setUnnamedTemporariesAllowed(!named);
           platform::setWholeFileWriteHook([step](platform::WriteStep at) {
             if (at == step) ::raise(SIGKILL);
           });
           platform::WholeFileWriter file(path);
           const qsizetype half = bytes.size() / 2;
           const bool ok = file.open() && file.write(QByteArrayView(bytes).first(half)) &&
                           file.write(QByteArrayView(bytes).sliced(half)) && file.commit();
           return ok ? 0 : 1;
         }) == 128 + SIGKILL;
}

// What a write of path killed once its temporary was whole and on the disk left beside it: the
// leftover's path, or empty when the write left none.
inline QString leftoverOf(const QString& path, const QByteArray& bytes = "written whole, never renamed") {
  const QString folder = QFileInfo(path).absolutePath();
  const QStringList before = entriesOf(folder);
  if (!writeKilledAt(path, bytes, platform::WriteStep::Synced)) return {};
  QStringList added = entriesOf(folder);
  for (const QString& name : before) added.removeAll(name);
  return added.size() == 1 ? folder + "/" + added.first() : QString();
}

}  // namespace killedwrite
