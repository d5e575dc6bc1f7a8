#pragma once
// Private working folders of the backup and the restore. Each is named by a fixed prefix and
// six random letters and digits, and known after a crash as the program's own leftover by
// what it holds; it is held under a lock for its life, so a run still going on is never
// taken for one (where the drive keeps no lock on a folder, it is used unlocked).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

#include <functional>

namespace datatools {

// A file of this name in a staging folder tells what the folder is for and how far its work
// went. It is removed last, so a folder cut short while being removed still shows whose it is.
inline const QString kStagingJournal = QStringLiteral("journal");

class StagingFolder {
 public:
  // Makes parent/<prefix>XXXXXX, readable by this user only, and locks it.
  StagingFolder(const QString& parent, const QString& prefix);
  // Removes the folder with everything in it, unless kept.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool isValid() const { return fd_ >= 0; }
  QString errorString() const { return error_; }
  QString path() const { return path_; }
  // The open folder, for syncing what was written below it.
  int fd() const { return fd_; }
  // The folder outlives this object, unlocked, for a later run to take up.
  void keep() { keep_ = true; }
  // Replaces the folder's journal whole through the safe writer and has it and its name on
  // disk before anything it describes happens; empty text when it went through.
  QString writeJournal(const QByteArray& bytes) const;

 private:
  QString path_;
  QString error_;
  int fd_ = -1;
  bool keep_ = false;
};

// The folders in parent named prefix and six letters or digits that may be what a run left:
// real folders (no links) owned by this user. Full paths, sorted.
QStringList stagingCandidates(const QString& parent, const QString& prefix);

// What a folder named like a staging folder proves to be. The program's are made by mkdtemp (a
// real folder of this user, for this user only) and marked by a journal whose first line is
// the run's title: Unstarted holds nothing, or nothing but the safe writer's temporary files
// of a journal cut short (at most the title line in them) and, where the drive keeps no marks,
// the writer's records of them; Journaled holds the journal, its
// temporary files (each at most the title line, or a journal whole) and only entries mayHold
// accepts (given each name and its type, links not followed). When whole is given, a journal
// is the program's only when whole accepts all its bytes; then a folder holding, besides the
// starts above, one temporary with a whole journal and nothing else is Journaled too, that
// temporary its journal (a run killed as its first journal took its name). journalAlone, for a
// journal whose content proves its run (whole then says so): a folder of another mode, as on a
// drive that keeps none, is Journaled by it too, never Unstarted. Anything else may be the
// user's: NotOurs.
enum class StagingMark { NotOurs, Unstarted, Journaled };
StagingMark stagingMark(const QString& folder, const QByteArray& title,
                        const std::function<bool(const QByteArray& name, mode_t type)>& mayHold,
                        QByteArray* journal = nullptr, const std::function<bool(const QByteArray& bytes)>& whole = {},
                        bool journalAlone = false);

// Removes what an earlier run left in parent: the candidates above that no running program
// holds locked and, when accept is given, whose contents it accepts. accept runs under the
// lock, so it may first finish or undo the interrupted work. Anything else is left alone.
// Returns the number removed; busy, when given, gets the candidates another run holds.
int removeStaleStaging(const QString& parent, const QString& prefix,
                       const std::function<bool(const QString& folder)>& accept = {}, QStringList* busy = nullptr);

// For tests: called with the path of each thing a staging folder's removal is about to
// remove (its entries, then its journal, then the folder itself); false makes that removal fail.
void setStagingRemovalHook(std::function<bool(const QByteArray& path)> hook);

}  // namespace datatools
