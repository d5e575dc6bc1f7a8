#pragma once
// Moving an entry (a file, a link or a folder with everything below it) to a new name, never
// replacing anything at that name, wherever the two names lie. One rename where it can; when
// the names are on different file systems (a folder that is a link to another disk), a copy
// under a temporary name beside the target, synced, renamed to its name, and only then the
// source removed. The program may be killed at any moment of a move: what is left is the
// source, or the placed entry, or both the same, and at most a temporary of this file's own
// (removeMoveLeftovers finds it by its name).
#include <QByteArray>
#include <QString>

namespace platform {

enum class MoveEnd {
  Moved,
  Taken,   // something holds the target's name; it is left as it is
  Failed,  // errno says why; the source is where it was
};

enum class WhenTaken {
  Refuse,
  // A target that is a regular file with the source's bytes is what a move cut short
  // after its copy was placed left: the source goes and the move counts as done.
  FinishWhenSame,
};

MoveEnd moveEntry(const QByteArray& from, const QByteArray& to, WhenTaken taken = WhenTaken::Refuse);
MoveEnd moveEntry(const QString& from, const QString& to, WhenTaken taken = WhenTaken::Refuse);

// A name this file gives its temporaries: ".stowbook-move-" and six letters or digits.
bool isMoveLeftover(const QByteArray& name);
// Removes every temporary a move cut short left in folder (links are removed, never
// followed). False when one could not be removed.
bool removeMoveLeftovers(const QString& folder);

// The direct rename a move tries first, never replacing its target: 0, or -1 with errno.
using RenameCall = int (*)(const char* from, const char* to);
// Tests put in a rename that fails (with EXDEV, say) for as long as this object lives.
class ScopedRenameCall {
 public:
  explicit ScopedRenameCall(RenameCall call);
  ~ScopedRenameCall();
  ScopedRenameCall(const ScopedRenameCall&) = delete;
  ScopedRenameCall& operator=(const ScopedRenameCall&) = delete;

 private:
  RenameCall previous_;
};

}  // namespace platform
