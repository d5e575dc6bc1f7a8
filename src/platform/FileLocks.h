#pragma once
// Every lock the program takes on a file or folder: an exclusive flock, held until the
// descriptor is closed, that tells another run's work going on (a save, a move, a restore) from
// what a killed run left.
//
// A network drive may keep these locks otherwise than a local disk: an NFS client emulates them
// with byte-range locks, which take an exclusive lock only on a file open for writing and may
// refuse one on a folder; some drives keep no locks at all. There a refusal says nothing about
// another run, and counting it as one would leave a killed run's journal or leftovers in place
// for good: the program goes on as it does alone.
namespace platform {

enum class LockEnd {
  Taken,    // this descriptor holds it until it is closed
  Held,     // another holds it (another run, or another descriptor of this one), or the drive
            // refused for a reason of its own: a later try may find it free
  NotKept,  // the drive keeps no such lock (EBADF, ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS): nothing
            // tells a holder from none
};

enum class LockWait { No, Yes };

// Locks the file or folder open at fd exclusively, waiting for another holder to let go where
// asked. A regular file open for reading alone whose lock the drive refuses is opened again for
// reading and writing where its mode and the drive allow; that descriptor then takes fd's number
// (flags and offset kept) and the lock is tried again. A folder cannot be opened for writing:
// such a refusal there is NotKept. errno is kept from the refusal on anything but Taken.
LockEnd lockExclusive(int fd, LockWait wait = LockWait::No);

// Whether nothing shows that another holds fd's entry (a write or a move still going on, in
// this run or another): Taken, the lock then being the caller's until fd is closed, or NotKept.
bool lockUnheld(int fd);

}  // namespace platform
