#pragma once
// Moves across file systems stopped dead: the move runs in a child process killed at a step
// of its own choosing, as a crash or a power cut would stop the program, and leaves what it
// leaves (the real leftovers a later clean-up must tell from the user's own entries).
#include <QByteArray>
#include <QString>

#include <csignal>
#include <optional>

#include "platform/FileMoves.h"
#include "platform/SafeWrite.h"
#include "support/OtherFileSystem.h"
#include "support/SelfChild.h"

namespace killedmove {

// Moves from to to in a child killed at step. seam: the crossing is the rename seam's (else
// the two names lie on different file systems already). named: a file is copied under a name
// from the start, as where the system has no unnamed files. True when the kill came.
inline bool moveKilledAt(const QString& from, const QString& to, platform::MoveStep step, bool seam,
                         bool named = false) {
  return testchild::inChild([&] {
           platform::setUnnamedTemporariesAllowed(!named);
           platform::setMoveHook([step](platform::MoveStep at) {
             if (at == step) ::raise(SIGKILL);
           });
           std::optional<platform::ScopedRenameCall> crossing;
           if (seam) crossing.emplace(testfs::crossingRename);
           return platform::moveEntry(from, to) == platform::MoveEnd::Moved ? 0 : 1;
         }) == 128 + SIGKILL;
}

}  // namespace killedmove
