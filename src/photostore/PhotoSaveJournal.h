#pragma once
// What a save of photo files that are not yet the asset's own is about to do, written before
// it renames or writes anything: the files it sets aside from the photos' names and the
// photos it writes there. A save killed before its asset's row committed leaves the journal,
// and the next start (or the next save) takes the photos back and puts the set-aside files
// back under their own names. The journal is the only proof that a file there is the save's:
// a file is renamed back or removed only when its content is still what the journal records.
//
// Content, not identity: a FAT drive gives a renamed file a new time and a remounted folder a
// new inode, and a restore or a copy by hand brings a journal into another folder. Size and
// SHA-256 survive all three, so a journal found anywhere acts only on files it proves its own.
//
// A save holds its journal locked from before it sets anything aside until the journal is
// gone; a settle takes only a journal no run holds. Another run of the program on the same
// data folder never settles a save still going on.
//
// The temporaries a save and its settles make (a move's copy where the drive cannot rename
// without replacing, a photo's partial write) take names drawn from a nonce the journal holds,
// so that the journal names them before they exist: where a drive keeps no marks (exFAT), a
// file at such a name is removed when its content proves it (nothing yet, or the very bytes the
// journal records, kept elsewhere too), and named otherwise.
//
// Nothing at a journal's name may stop a save for good: a journal the settle cannot act on (the
// user's own file of that name, a link, one that does not read, one the database cannot settle
// yet) is named at the start and left as it is, and a save keeps its own journal at a free name
// beside it. Only a journal another run holds stops a save of the same asset's photos.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Database;
class ScopedLeftoverNames;
}  // namespace platform

namespace photostore {

// What proves a file is the one recorded: its kind, size and SHA-256 (of a link, of the
// text it points to). Nothing proves an entry of any other kind, or one recorded by an
// earlier version, whose journal kept only the file's inode and time.
struct Content {
  enum class Kind { Unknown, File, Link };
  Kind kind = Kind::Unknown;
  qint64 size = -1;
  QByteArray sha256;
  bool provable() const { return kind != Kind::Unknown && sha256.size() == 32; }
  bool operator==(const Content&) const = default;
};
// The content of the entry at path (a link is not followed); Unknown for anything but a
// file or a link, nullopt when there is none or it cannot be read.
std::optional<Content> contentOf(const QString& path);

struct PhotoSaveJournal {
  struct Aside {
    QString name;   // the photo's name, where the file stood
    QString aside;  // the name it is kept under
    Content content;
  };
  struct Written {
    QString name;
    qint64 size = 0;
    QByteArray sha256;  // of the bytes the save writes
  };
  qint64 assetId = 0;
  // Sixteen hexadecimal digits drawn for the save; empty in an earlier version's journal.
  QByteArray nonce;
  QList<Aside> asides;
  QList<Written> written;

  // The letters of the k-th temporary the save's moves (and its settles') make, empty without a
  // nonce.
  QByteArray moveLetters(int k) const;
  // The token of the temporary the save's write of the photo named name makes.
  QByteArray writeToken(const QString& name) const;

  QByteArray toBytes() const;
  // Nothing for bytes not written by toBytes (or by an earlier version) for this asset, or
  // naming anything but this asset's photos and set-aside names.
  static std::optional<PhotoSaveJournal> fromBytes(const QByteArray& bytes, qint64 assetId);
};

// How many names a save's moves draw from its nonce; its settles draw from kSaveMoveNames on.
constexpr int kSaveMoveNames = 2048;
constexpr int kJournalMoveNames = 4096;

// While it lives, the moves of this thread name their temporaries from the journal's nonce,
// from the *next-th name on, up to end (*next counts on).
class JournalMoveNames {
 public:
  JournalMoveNames(const PhotoSaveJournal& journal, int* next, int end);
  ~JournalMoveNames();
  JournalMoveNames(const JournalMoveNames&) = delete;
  JournalMoveNames& operator=(const JournalMoveNames&) = delete;

 private:
  std::unique_ptr<platform::ScopedLeftoverNames> names_;
};

// Whether the file at the photo's name in folder is the one the save wrote there (w, of the
// journal): its bytes, and not the user's own file of the same bytes put back, which it may be
// unless its set-aside file is still aside or holds other bytes.
bool isSavesOwnPhoto(const QString& folder, const PhotoSaveJournal& journal, const PhotoSaveJournal::Written& w);

enum class Back {
  Back,     // renamed back under its own name
  Home,     // its own name holds its very bytes (a copy placed before a kill): the set-aside copy went
  Gone,     // nothing at the set-aside name: back already
  Changed,  // it no longer holds what was recorded
  Taken,    // its own name holds something else
  Failed,   // errno says why (EBUSY: it changed as it went)
};
// Puts the set-aside file back under its own name, proven by its content, never replacing
// anything.
Back putBackAside(const QString& folder, const PhotoSaveJournal::Aside& aside);

// The asset a journal's name is of ("<prefix><id>" or "<prefix><id>-<n>"), 0 for any other name.
qint64 assetOfJournalName(const QString& name);

// A save's hold on its journal, from before anything is set aside until the journal is gone.
class JournalHold {
 public:
  JournalHold() = default;
  ~JournalHold() { letGo(); }
  JournalHold(JournalHold&& other) noexcept;
  JournalHold& operator=(JournalHold&& other) noexcept;
  JournalHold(const JournalHold&) = delete;
  JournalHold& operator=(const JournalHold&) = delete;

  // Writes the journal at a free name of its asset in the photos folder through the safe
  // writer and holds it locked, with no moment at which another run's settle could take it.
  // False with the reason in *error, also when another run holds a journal of the same asset
  // (it is saving those photos now). A journal already there is never replaced.
  bool write(const QString& photosFolder, const PhotoSaveJournal& journal, QString* error);
  // Removes the journal while it still holds what was written, then lets it go; true when
  // none of the save's is left.
  bool remove();
  // Lets the journal go and leaves it for the next settle.
  void letGo();
  // The journal's path; empty when none is held.
  const QString& path() const { return path_; }

 private:
  QString path_;
  QByteArray sha256_;  // of what was written
  int fd_ = -1;
};

// Who settles: the start names, besides, every journal it cannot settle; a save leaves that
// to the start.
enum class SettleAt { Start, Save };

// Settles every save that a kill left a journal of in the data folder's photos folder, except
// one another run holds (its save is still going on). When no row of db holds the asset (the
// save never committed), its photos at those names go and the set-aside files proven the
// save's come back under their own names, never replacing anything; when the row exists, the
// photos stand as they are. Every file still under a set-aside name of a journal afterwards is
// named, with what the journal shows, in the note given to tell; only once tell has returned
// do the journals go, with the temporaries the killed save's writes left (proven by their
// marks). A journal that cannot be settled now (the database does not answer, a photo of the
// save will not go) or at all (not the program's, a link, not readable as a journal) stays; at
// the start the note names it, with why and the set-aside files of its asset beside it. The
// temporaries of photo writes a kill left (proven by their marks) go too, and so do those a
// journal names (its save's moves and writes, on a drive that keeps no marks) when their content
// proves them the save's; the note names those that stay. Returns that note: empty when none was.
QString settleCutShortPhotoSaves(const QString& dataFolder, platform::Database& db,
                                 const std::function<void(const QString&)>& tell, SettleAt at = SettleAt::Save);

// For tests: the moments between a journal's open and its lock, at which a test may act as
// another run would.
enum class JournalStep {
  Written,  // a save's journal is at its name and locked; the save holds the folder's turn
  Opened,   // a settle has opened a journal, not yet locked
};
void setJournalHook(std::function<void(JournalStep)> hook);

}  // namespace photostore
