#pragma once
// Where a conversion in file mode keeps its photo copies until its rows are committed, and how
// the next start or run finishes what a kill left there.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform { class Database; }

namespace legacy {

// Photo copies of a run in file mode. They are written under temporary names in a folder of
// their own beside the photos folder, and moved to their names in the photos folder only
// once the run's rows are committed (placeStagedPhotos). A run killed before its commit
// leaves only that folder, whose copies no committed row claims: they are removed.
// The data folder may be a folder of the user's own: the staging folder is the program's only
// when it is a real folder of this user that proves it by what the run put on it as it made
// it: a token file whose random token the data folder's database recorded before the folder
// was made (on every file system), or the mark of an extended attribute (where one can be put;
// an earlier version's folders carry only that). Nothing in a folder of that name that proves
// neither is ever removed or moved; a run then cannot stage and says so. A folder holding
// nothing, or only the start of a token file a kill cut short, holds nothing of anyone's: it
// goes.
class PhotoStaging {
 public:
  explicit PhotoStaging(const QString& dataFolder);
  ~PhotoStaging();
  PhotoStaging(const PhotoStaging&) = delete;
  PhotoStaging& operator=(const PhotoStaging&) = delete;

  static QString folderFor(const QString& dataFolder);
  // Puts the program's mark and a recorded token on the data folder's staging folder, which
  // must be one the program made (tests rebuild a killed run's leftovers with it).
  static bool markAsOwn(const QString& dataFolder);
  // An empty staging folder of the program's own, ready for copies and held for this run.
  // db is the data folder's database, outside any transaction (the token is committed before
  // the folder is made); it must outlive this object.
  bool prepare(platform::Database& db);
  // After prepare() failed: a folder of the staging folder's name is there that the program
  // cannot prove its own; it is left as it is.
  bool foundForeign() const { return foreign_; }
  // After prepare() failed: the database could not record the folder's token; its reason.
  const QString& databaseError() const { return databaseError_; }
  // Copies source as the photo of asset assetId in slot. False when the copy failed or the
  // photo's name is already taken in the photos folder (never replaced). Safe to call from
  // several threads at once for different photos.
  bool copyIn(const QString& source, qint64 assetId, int slot) const;
  // The copy is not wanted (its row was not written).
  void removeCopy(qint64 assetId, int slot) const;
  // The run's rows are committed: the copies belong to them now and are no longer removed
  // on the way out, whatever ends the run from here on.
  void keep() { kept_ = true; }
  // Removes every copy and the staging folder.
  void discard();
  // The staging folder, open and locked while this run holds it; -1 otherwise.
  int heldFolder() const { return fd_; }
  const QString& dataFolder() const { return dataFolder_; }
  // The token the held folder proves itself by; empty for a folder proven by its mark alone.
  const QByteArray& token() const { return token_; }

 private:
  QString dataFolder_, photos_, folder_;
  QByteArray token_;
  platform::Database* db_ = nullptr;
  int fd_ = -1;
  bool kept_ = false;
  bool foreign_ = false;
  QString databaseError_;
};

// What placing the staged copies of a committed run came to.
struct StagedPhotosEnd {
  // The previous version's names of the copies that could not be moved to their names.
  // Given up: another file took the name; the photo row is removed, so no row points to a
  // foreign file. Held: the move failed otherwise (the photos folder cannot be written, say);
  // row and copy stay for the next try.
  QStringList givenUp, held;
  // Copies are still waiting in the staging folder (held ones, or the database could not
  // tell which are committed): the next opening of the folder tries again.
  bool waiting = false;
  QStringList unplaced() const { return givenUp + held; }
};
// Moves every staged copy whose photo row is committed to its name in the photos folder and
// removes the rest with the staging folder. Any moment may be cut short: what is left is
// finished by the next call. placed is told after each move.
StagedPhotosEnd placeStagedPhotos(const QString& dataFolder, platform::Database& db,
                                  const std::function<void(int placed, int total)>& placed = {});
// The same for the copies of the run that holds staging.
StagedPhotosEnd placeStagedPhotos(PhotoStaging& staging, platform::Database& db,
                                  const std::function<void(int placed, int total)>& placed = {});
// Tests: staging as on a file system that takes no user attributes (no mark is put on; the
// token alone proves the folder).
void setStagingMarksAllowed(bool allowed);
// The message a run gives when a folder of the staging folder's name is not the program's.
QString foreignStagingMessage(const QString& dataFolder);
// Finishes what a conversion cut short after its commit left in a data folder (every place
// that opens a data folder calls it before the list is shown; a run calls it at its start),
// and names the copies that could not be moved in a message. Without a connection one is
// opened, and only when a folder of the staging folder's name is there. True when none is
// left waiting.
bool finishConversionPhotos(const QString& dataFolder);
bool finishConversionPhotos(const QString& dataFolder, platform::Database& db);

}  // namespace legacy
