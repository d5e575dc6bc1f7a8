#pragma once
// Whole-file writes that never leave a file half written: the bytes go to a temporary file
// beside the target, which replaces it only once every write has gone through. A full disk
// or a file-size limit leaves the old file as it was and reports the system's own reason.
// What a write killed at its very end left beside the file goes with a later write of it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class QIODevice;
class QSaveFile;

namespace platform {

// The name the writer's temporary file of the file named of takes beside it: of, a dot and
// six ASCII letters. A kill between its link and its rename leaves it behind; a later run's
// write of that file removes it when it is a regular file of this user.
bool isWholeFileTemporary(const QByteArray& name, const QByteArray& of);

// Who chose the name of the file written. Beside a file the program names, a name of the
// temporary's shape is what a killed write left. A name the user chose (a document, an export)
// lies among the user's own files, where "notes.txt.backup" is theirs: nothing beside it is
// touched.
enum class NamedBy { Program, User };

// Creates or replaces path with bytes. False with the reason in *error on failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error, NamedBy namedBy = NamedBy::Program);

// The same with the bytes read from source, a chunk at a time, to its end; a read error
// also keeps the old file.
bool copyWholeFile(QIODevice& source, const QString& path, QString* error, NamedBy namedBy = NamedBy::Program);

// A whole file written in pieces, for output too large to gather first. Nothing reaches
// path until commit() succeeds; a writer dropped without commit() leaves the old file.
class WholeFileWriter {
 public:
  explicit WholeFileWriter(const QString& path, NamedBy namedBy = NamedBy::Program);
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Each false with the system's reason in error(); after a failure every call fails.
  bool open();
  bool write(QByteArrayView bytes);
  bool commit();
  // Gives up: the temporary file goes, the old file stays.
  void discard();

  const QString& error() const { return error_; }

 private:
  std::unique_ptr<QSaveFile> file_;
  NamedBy namedBy_;
  QString error_;
  bool failed_ = false;
};

}  // namespace platform
