#pragma once
// The restore of a backup archive into a new data folder, without windows. The archive is
// unpacked into a hidden staging folder inside the target (so a target that is the root of
// a drive, or lies below a folder that cannot be written, works too) and its entries are
// moved into place one by one only when every entry was read to its end, stayed under the
// size limit and the database in it passed the program's own checks. Nothing is written
// outside the target but the details of a database that fails its check, in restoreLogPath();
// the data folder in use is never touched. A failure leaves the target
// as it was, and a target the restore made is removed again.
#include <QString>
#include <QStringList>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace datatools {

// No archive may expand to more than this, whatever its entries declare; the free space
// of the target's volume lowers it further, where the volume reports a size.
inline constexpr std::int64_t kRestoreByteLimit = std::int64_t(64) << 30;
inline constexpr std::int64_t kRestoreEntryLimit = 1'000'000;

inline const QString kRestoreIntoDataMessage =
    QStringLiteral("Sorry...you must select a location outside the current data location.");
inline const QString kHoldsDataMessage =
    QStringLiteral("Sorry...you must select a location that does NOT already include data.");

// Why target cannot take a restore, or empty text when it can: it must be a full path, not
// the current data folder or inside it, not a file, not a folder holding the database
// file (unless a restore cut short put it there), and its parent folder must exist.
QString restoreTargetProblem(const QString& target, const QString& currentDataFolder);

struct RestoreRequest {
  QString archivePath;
  QString targetFolder;
  QString currentDataFolder;  // empty when none is set
  std::int64_t maxBytes = kRestoreByteLimit;
  // Makes the restored folder the data folder (writes the preferences) once it is whole and
  // on disk. The restore's journal stays until this returns true, so a restore cut short
  // before the preferences name the folder is still known, and finished, by the retry.
  std::function<bool(const QString& dataFolder)> adopt;
};

struct RestoreResult {
  bool ok = false;
  QString message;       // why the restore failed, to be shown as it is
  int files = 0;         // files restored
  QString dataFolder;    // the restored folder, cleaned, on success
  bool adopted = true;   // false when adopt failed: the journal stays for a retry
};

// A backup holds the preferences file of the program it was made with, which names the folder
// it was made from. Restored under its own name it would be found at the next start before
// the preferences in use whenever the target is a folder the search looks in first (the
// folder the program starts in, Documents), and open that folder, or none when it is gone.
// It is restored under this name, which the search passes over.
inline const QString kBackupPrefsName = QStringLiteral("stowbook-backup.pref");

// What the restore names its staging folders inside the target, followed by six letters
// or digits. Each holds a journal of the restore's moves beside the unpacked files, which
// knows each moved entry by its content, wherever a copy or a remount put it. A restore
// cut short (a kill, a power cut) is finished or undone by the next restore into that
// target: finished when the database had already moved in, else undone, so that the target
// never keeps half an archive and nothing that was in it before is lost.
inline const QString kRestoreStagingPrefix = QStringLiteral(".stowbook-restore-");

RestoreResult restoreArchive(const RestoreRequest& request);

// Called when dataFolder is opened as the data folder: a restore into it that had written the
// preferences but was cut short before its journal went is finished, and its staging folder
// removed; so is a staging folder whose removal was cut short, and one of a restore that the
// folder's use overtook. Folders the program cannot tell for its own stay.
void settleRestoreLeftovers(const QString& dataFolder);

// Called at the start before the preferences file is searched for in folders: the backup's
// preferences file that an earlier version's restore, cut short past its database, moved into
// one of them under its own name (naming the folder the backup was made from) is set aside as
// a restore keeps it now, so the search finds the preferences in use. Also where that
// restore's staging folder was left empty, its journal gone. Only a file proved the very one
// that restore moved goes; a restore still running is left alone.
void setAsideRestoredPrefs(const QStringList& folders);

// Where a restore writes what SQLite's check found in a damaged database, in pages and cells
// that mean nothing in a message: restore.log in the program's folder of the user's data
// (beside the user guide), rewritten at each such refusal. The refusal's message names it.
QString restoreLogPath();

// For tests: called with 0 once the journal is written, before unpacking; with 1 to n
// before each of the n moves of a staged entry into the target; with n + 1 before the
// final sync, and with n + 2 before the restored folder is adopted. false makes that step
// fail (at n + 2, as if adopting had failed).
void setRestoreMoveHook(std::function<bool(int step)> hook);
// For tests: called before each move with which a restore finishes or undoes one that was
// cut short, counted from 1.
void setRestoreRecoveryHook(std::function<void(int move)> hook);
// For tests: the journal is written as an earlier version wrote it (its entries by device,
// inode and state), to see a restore it left cut short settled.
void setEarlierRestoreJournals(bool earlier);
// For tests: every device number the restore reads is shifted by this, as when a drive comes
// back under another number.
void setRestoreDeviceShift(dev_t shift);
// For tests: what the restore asks of the target's volume (its size and free space), as
// statvfs answers, put in while the object lives.
using VolumeCall = int (*)(const char* path, struct statvfs* out);
class ScopedVolumeCall {
 public:
  explicit ScopedVolumeCall(VolumeCall call);
  ~ScopedVolumeCall();
  ScopedVolumeCall(const ScopedVolumeCall&) = delete;
  ScopedVolumeCall& operator=(const ScopedVolumeCall&) = delete;

 private:
  VolumeCall previous_;
};

}  // namespace datatools
