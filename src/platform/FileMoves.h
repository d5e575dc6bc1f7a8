#pragma once
// Moving an entry (a file, a link or a folder with everything below it) to a new name, never
// replacing anything at that name, wherever the two names lie. One rename where it can; when
// the names are on different file systems (a folder that is a link to another disk), a copy
// under a temporary name beside the target, synced, renamed to its name, and only then the
// source removed (set aside first, and checked there against what was placed), unless another
// program changed it meanwhile. The program may be killed at any moment of a move: what is left
// is the source, or the placed entry, or both the same, and at most a temporary of this file's
// own (removeMoveLeftovers finds it by its name). Where the file system cannot refuse a taken
// name in a rename, a file is moved by that copy even on one file system, since a copy takes
// its name by calls that never replace; a folder is renamed after a look, and only where a
// folder renamed there keeps what it holds. Permissions a drive cannot hold are left to it.
#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

enum class MoveEnd {
  Moved,
  Taken,   // something holds the target's name; it is left as it is
  // errno says why; the source is where it was. EBUSY: it kept changing while copied, or, set
  // aside to be removed, it no longer matched what was placed: then both stay, the source under
  // its name and the copy at the target, for the caller to name (ENOTSUP: a folder renamed on
  // that drive would lose what it holds).
  Failed,
};

enum class WhenTaken {
  Refuse,
  // A target that is a regular file with the source's bytes is what a move cut short
  // after its copy was placed left: the source goes and the move counts as done.
  FinishWhenSame,
};

MoveEnd moveEntry(const QByteArray& from, const QByteArray& to, WhenTaken taken = WhenTaken::Refuse);
MoveEnd moveEntry(const QString& from, const QString& to, WhenTaken taken = WhenTaken::Refuse);

// Whether a folder moved within folder keeps what it holds there, tried as a move tries it, on a
// marked probe folder of the move's own, before anything that matters is moved: 0 when it does,
// else the errno of what the drive refused (ENOTSUP: a folder renamed there loses what it holds).
// For a caller about to write much that it will then move in place there.
int folderMoveRefusal(const QString& folder);

// Whether name has the shape of the names this file gives its temporaries: ".stowbook-move-"
// and six letters or digits. The shape alone proves nothing.
bool isMoveLeftover(const QByteArray& name);
// Removes every temporary a move cut short left in folder: an entry of that shape that is a
// regular file of this user with one link, or a real folder of this user (with everything
// below it), carrying a move's mark for its own name, that no move going on holds; or, of a
// copy placed or a source set aside by a link, a second name of the very entry its mark stands
// for beside it. Anything else stays, links above all. False when a proven leftover could not be
// removed.
bool removeMoveLeftovers(const QString& folder);

// For a caller that records, before it moves anything, the names of the temporaries its moves
// may leave (where no mark can be put on them, that record is all that tells them its own):
// while it lives, the moves of this thread give their temporaries the letters next() returns,
// in turn (six letters or digits; anything else, or nothing, and a random name is drawn).
class ScopedLeftoverNames {
 public:
  explicit ScopedLeftoverNames(std::function<QByteArray()> next);
  ~ScopedLeftoverNames();
  ScopedLeftoverNames(const ScopedLeftoverNames&) = delete;
  ScopedLeftoverNames& operator=(const ScopedLeftoverNames&) = delete;

 private:
  std::function<QByteArray()> next_;
  std::function<QByteArray()>* previous_;
};

// For tests: the moments of a move across file systems at which a test may stop it dead.
enum class MoveStep {
  CopyCreated,   // a named copy's top exists, unmarked
  CopyMarked,    // it carries the mark
  Copied,        // the copy is whole and synced, not yet at its name
  Placed,        // it is at its name, the folder synced; the source is still there
  SourceMarked,  // the source (a file or folder) carries the mark, still at its name
  SourceAside,   // it is renamed aside, not yet removed
};
void setMoveHook(std::function<void(MoveStep)> hook);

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
