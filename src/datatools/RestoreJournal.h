#pragma once
// The journal a restore keeps in its staging folder inside the target, and the recovery it
// drives: a restore cut short (a kill, a power cut) is finished or undone from it by the next
// restore into that target, or settled when the folder is opened as the data folder. Entries
// are known by their content, so a copy or a remount does not lose them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

#include "datatools/StagingFolder.h"
#include "platform/FileMoves.h"

namespace datatools {

// ---------------------------------------------------------------------------------------
// The journal in the staging folder. The unpacked archive lies in a folder of its own beside
// it, so no entry of the archive can take the journal's name.

extern const QString kStagedFiles;

// An entry as it was moved. The proof is what a copy and a remount keep: the entry's kind and
// bytes (of a link, the text it points to), and for a folder those of everything below it by
// name; an inode goes with a copy (where a rename cannot refuse a taken name, a file moves by
// copy), a device number with a remount, times and modes with a FAT drive. An undo takes an
// entry only while it still proves so, so nothing the user changed since is taken.
// An earlier version's journal gave the device and inode instead, and perhaps a state.
struct StagedEntry {
  QByteArray name;
  QByteArray proof;  // empty in an earlier version's journal
  dev_t device = 0;
  ino_t inode = 0;
  QByteArray state;  // of an earlier version: empty when unknown, and then never taken back
};

// The proof of an entry at path (see StagedEntry): of a file or a link, its kind and bytes; of a
// folder, those of everything below it by name. Empty when it cannot be read whole. Links are
// not followed.
QByteArray entryProof(const QByteArray& path);

// An earlier version's state of an entry: kind, size and modification time to the nanosecond;
// for a folder a digest of those of everything below it, with their names and inodes.
QByteArray entryState(const QByteArray& path);

struct RestoreJournal {
  bool earlier = false;              // written by an earlier version: entries by inode
  QByteArray target;
  bool madeTarget = false;           // the restore made the target folder
  QByteArray archive;                // archiveFingerprint of the archive being restored
  std::vector<QByteArray> before;    // what the target held when the restore began
  bool moving = false;               // unpacked and checked; the entries below are moving in
  int files = 0;
  std::vector<StagedEntry> entries;  // in the order they move, the database last
};

// Names are kept as their bytes, percent-encoded, one item a line.
QByteArray journalBytes(const RestoreJournal& j);
// nullopt when bytes are not a whole journal of this or the earlier version.
std::optional<RestoreJournal> parseJournal(const QByteArray& bytes);
QString writeJournal(const StagingFolder& staging, const RestoreJournal& j);

struct Recovery {
  QString error;            // set when a restore cut short could be neither finished nor undone
  bool finished = false;    // one was finished: the target holds that archive
  bool sameArchive = false; // it was the archive of the retry
  bool otherArchive = false; // it was another archive's: its journal stays to be finished by it
  bool adopted = true;      // and adopt went through
  int files = 0;
  bool madeTarget = false;  // an undone one had made the target folder
  // Staging folders left empty beside a database: a restore's last removal was cut short
  // after its journal went. They stay until the folder proves to hold the archive.
  QStringList emptyStaging;
};

// What the retry brings to a recovery: the archive it restores and how the folder is adopted.
struct Retry {
  QByteArray archive;  // its fingerprint; empty when there is no retry (the folder is opened)
  std::function<bool(const QString&)> adopt;
  // Whether the file at a path holds the archive's preferences file byte for byte; nullopt
  // when that cannot be told.
  std::function<std::optional<bool>(const QString& path)> holdsArchivePrefs;
};

// Finishes or undoes every restore cut short in target (see Recovery); a restore still running
// there is an error.
Recovery recoverInterruptedRestores(const QString& target, const Retry& retry);

// The database in target may be one that a restore cut short moved in: its journal says so,
// or the restore's staging folder was left empty by a removal cut short after its journal
// went (the retry then compares the folder with the archive).
bool interruptedRestoreMayOwnDatabase(const QString& target);

// Why a restore cut short in target could not be `what` (finished, undone), with errno.
QString interruptedMessage(const QString& target, const QString& what);

// The first of stowbook-backup.pref, stowbook-backup-2.pref, ... free in target: a file set
// aside never takes the place of one set aside before, nor of the user's.
platform::MoveEnd setPrefsAside(const QString& target, const QByteArray& at);

// Shared with the restore itself.
bool existsOrLinkBytes(const QByteArray& path);
// Never replaces what appeared in the target since it was checked.
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to);
// Called before each move of a recovery (setRestoreRecoveryHook).
std::function<void(int)>& recoveryHook();
// Journals are written as an earlier version wrote them (setEarlierRestoreJournals).
bool& earlierJournalsWritten();

}  // namespace datatools
