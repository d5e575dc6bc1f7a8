#pragma once
// Whole-file writes that never leave a file half written: the bytes go to a temporary file
// beside the target, which replaces it only once every write has gone through and reached the
// disk. A full disk or a file-size limit leaves the old file as it was and reports the system's
// own reason.
//
// A write killed half way may leave its temporary beside the file. The temporary is proven the
// writer's by a mark the writer put on it (an extended attribute naming its own token and the
// file it was written for), never by how its name looks, and a later write of that file
// removes it. Where the drive takes no user attributes, a small record the writer leaves beside
// its temporary while it writes (its token and the file's name as its bytes) proves it instead.
// A file the writer did not make stays, whatever its name.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;

namespace platform {

// Whether name has the shape of the writer's temporaries of the file named of: a dot, of (its
// first 220 bytes when longer), ".stowbook-partial-" and sixteen hexadecimal digits. The shape
// alone proves nothing: a temporary is removed only when it also carries the writer's mark.
bool isWholeFileTemporary(const QByteArray& name, const QByteArray& of);

// The name an earlier version's writer gave its temporaries: of, a dot and six ASCII letters.
// Such a name proves nothing beside the user's files; only a folder proven the program's own
// (a staging folder) may take it as a temporary.
bool isEarlierWholeFileTemporary(const QByteArray& name, const QByteArray& of);

// Whether name and bytes are those of the record a write of the file named of keeps beside its
// temporary where the drive takes no marks, whole or cut short as it was written (a folder
// proven the program's, holding that file's temporary, may hold its record too).
bool isWholeFileRecord(const QByteArray& name, const QByteArray& bytes, const QByteArray& of);

// Removes the temporaries that killed writes of path left beside it, each only when it carries
// the writer's mark for path and no write going on holds it. For a caller that settles what a
// killed run left: the next write of path would do the same.
void removeWholeFileLeftovers(const QString& path);

// Removes the record a write of the file named of kept beside the temporary at temporaryPath,
// once a caller that proved that temporary by its content has removed it: the record goes when
// it holds its bytes or a start of them (a write killed as it made its record leaves it cut
// short, or empty), never while a write holds it.
void removeRecordOfRemovedTemporary(const QString& temporaryPath, const QByteArray& of);

// Removes, in folder, every whole record whose temporary is gone (the write it proved was
// killed after its rename, or its temporary was proven and removed by its content): the
// record's own bytes prove it the program's. A record cut short proves nothing alone and stays.
void removeLoneWholeFileRecords(const QString& folder);

// Whether token may name a temporary: sixteen hexadecimal digits.
bool isWholeFileToken(QByteArrayView token);
// The name of the temporary a write of the file named of gives itself with token.
QByteArray wholeFileTemporaryName(const QByteArray& of, const QByteArray& token);
// The entries beside path of its temporaries' shape that nothing proves a write's (neither
// the mark nor, where the drive takes no attributes, the record the writer leaves beside its
// temporary): a write killed the moment its temporary was made, or the user's own. They stay;
// this names them (full paths, sorted) for a caller to tell the user.
QStringList unprovenWholeFileLeftovers(const QString& path);

// Creates or replaces path with bytes. False with the reason in *error on failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// The same with the bytes read from source, a chunk at a time, to its end; a read error
// also keeps the old file.
bool copyWholeFile(QIODevice& source, const QString& path, QString* error);

// A whole file written in pieces, for output too large to gather first. Nothing reaches
// path until commit() succeeds; a writer dropped without commit() leaves the old file.
class WholeFileWriter {
 public:
  explicit WholeFileWriter(const QString& path);
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Each false with the system's reason in error(); after a failure every call fails.
  bool open();
  bool write(QByteArrayView bytes);
  bool commit();
  // Gives up: the temporary file goes, the old file stays.
  void discard();
  // A mark the written file keeps (an attribute of the user namespace and its value), for a
  // file the program removes later only when it carries it: put on the temporary before it
  // takes the file's name, so the file never has its name without it. Where the file system
  // takes no user attributes the file is written unmarked.
  void keepMark(const char* attribute, const QByteArray& value);
  // Asked before commit(): the written file stays open and locked as its temporary was, so it
  // never has its name unheld (a journal another run must not take while its save goes on).
  // takeHeld() then gives that descriptor to the caller to close; -1 without a commit.
  void keepHeld() { keepHeld_ = true; }
  int takeHeld();
  // Asked before open(): the temporary's name takes this token (sixteen hexadecimal digits), for
  // a caller that recorded the name before the write began; that name taken, the write fails.
  void useToken(const QByteArray& token) { givenToken_ = token; }
  // Asked before commit(): the written file takes its name only while nothing holds it (never
  // following a link there); something that took it meanwhile stays, and the write fails
  // (EEXIST). Where the drive can neither refuse a taken name in a rename nor link, a look
  // before the rename is all there is.
  void refuseTaken() { refuseTaken_ = true; }

  const QString& error() const { return error_; }

  struct Temporary;

 private:
  bool fail(const QString& why);

  QString path_;
  const char* keptAttribute_ = nullptr;
  QByteArray keptValue_;
  std::unique_ptr<Temporary> temp_;
  QString error_;
  bool failed_ = false;
  bool keepHeld_ = false;
  bool refuseTaken_ = false;
  QByteArray givenToken_;
  int held_ = -1;
};

// For tests: the moments of a write, in order, at which a test may stop the writer dead.
enum class WriteStep {
  Created,   // the temporary exists, unmarked (without a name where the system allows)
  Marked,    // the mark is on it
  Wrote,     // after each piece written
  Synced,    // its bytes are on the disk
  Linked,    // it has its name beside the file (an unnamed one only)
  Renamed,   // it has replaced the file
  Unmarking  // the folder is synced, the file still carries the mark
};
void setWholeFileWriteHook(std::function<void(WriteStep)> hook);
// For tests: whether a write may start from a temporary without a name (true by default); off,
// every write names its temporary from the start, as on a file system that has no such files.
void setUnnamedTemporariesAllowed(bool allowed);
// Whether writes and moves may use a temporary without a name (see above).
bool unnamedTemporariesAllowed();

}  // namespace platform
