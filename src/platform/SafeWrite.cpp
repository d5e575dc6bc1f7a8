#include "platform/SafeWrite.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DiskEntries.h"

namespace platform {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;
// QSaveFile names its temporary as QTemporaryFile does: the file's name, ".", six letters.
constexpr int kTemporaryLetters = 6;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The names in a folder that may be temporaries of some file, listed once a run for each
// folder: only a run that was killed leaves one, and a folder of thousands of files (the
// report's photo copies) is not read again at each of their writes.
std::vector<QByteArray> temporaryLookingNames(const QByteArray& folder) {
  static std::mutex lock;
  static std::map<QByteArray, std::vector<QByteArray>> listed;
  const std::lock_guard<std::mutex> hold(lock);
  const auto known = listed.find(folder);
  if (known != listed.end()) return known->second;
  const std::optional<std::vector<QByteArray>> names = namesIn(folder);
  if (!names) return {};  // not listed: tried again at the next write
  std::vector<QByteArray>& found = listed[folder];
  for (const QByteArray& name : *names) {
    const qsizetype dot = name.size() - kTemporaryLetters - 1;
    if (dot > 0 && isWholeFileTemporary(name, name.left(dot))) found.push_back(name);
  }
  return found;
}

// Random letters mix cases (all six of one case, or a capital and five small ones, come one
// time in twenty); a word the user put there to keep a copy ("backup", "BACKUP", "Before")
// does not, and is left alone, as are the few temporaries that look like one.
bool lettersLookRandom(const QByteArray& letters) {
  int upper = 0;
  for (const char c : letters) upper += c >= 'A' && c <= 'Z';
  const bool capitalised = upper == 1 && letters[0] >= 'A' && letters[0] <= 'Z';
  return upper > 0 && upper < letters.size() && !capitalised;
}

// Removes the temporaries that writes of path cut short left beside it.
void removeLeftoverTemporaries(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  const qsizetype slash = file.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash + 1);
  const QByteArray name = file.mid(slash + 1);
  if (name.isEmpty()) return;
  for (const QByteArray& candidate : temporaryLookingNames(folder)) {
    if (!isWholeFileTemporary(candidate, name) || !lettersLookRandom(candidate.right(kTemporaryLetters))) continue;
    const QByteArray leftover = slash < 0 ? candidate : folder + candidate;
    // Only what the writer makes: a plain file of this user, never a link or a folder.
    struct stat st {};
    if (::lstat(leftover.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(leftover.constData());
  }
}

}  // namespace

bool isWholeFileTemporary(const QByteArray& name, const QByteArray& of) {
  if (of.isEmpty() || name.size() != of.size() + 1 + kTemporaryLetters || !name.startsWith(of) ||
      name[of.size()] != '.')
    return false;
  for (qsizetype i = of.size() + 1; i < name.size(); ++i)
    if (!isAsciiLetter(name[i])) return false;
  return true;
}

WholeFileWriter::WholeFileWriter(const QString& path, NamedBy namedBy)
    : file_(std::make_unique<QSaveFile>(path)), namedBy_(namedBy) {}

WholeFileWriter::~WholeFileWriter() { discard(); }

bool WholeFileWriter::open() {
  if (failed_) return false;
  if (file_->fileName().isEmpty()) {
    error_ = QStringLiteral("No file name given.");
    failed_ = true;
    return false;
  }
  if (namedBy_ == NamedBy::Program) removeLeftoverTemporaries(file_->fileName());
  // Unbuffered: with a buffer, a write that fits in it "succeeds" and the failure of the
  // final flush is lost, so QSaveFile would commit a truncated file.
  if (file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
  error_ = file_->errorString();
  failed_ = true;
  return false;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
  if (failed_ || !file_->isOpen()) {
    if (!failed_) error_ = QStringLiteral("The file is not open.");
    failed_ = true;
    return false;
  }
  // A short write says nothing about why; writing the rest brings out the system's error.
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file_->write(bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      error_ = file_->errorString();
      failed_ = true;
      file_->cancelWriting();
      return false;
    }
    done += n;
  }
  return true;
}

bool WholeFileWriter::commit() {
  if (failed_ || !file_->isOpen()) {
    if (!failed_) error_ = QStringLiteral("The file is not open.");
    failed_ = true;
    discard();
    return false;
  }
  if (!file_->flush()) {
    error_ = file_->errorString();
    failed_ = true;
    file_->cancelWriting();
    file_->commit();  // with writing cancelled this only removes the temporary file
    return false;
  }
  if (!file_->commit()) {
    error_ = file_->errorString();
    failed_ = true;
    return false;
  }
  return true;
}

void WholeFileWriter::discard() {
  if (!file_->isOpen()) return;
  file_->cancelWriting();
  file_->commit();  // removes the temporary file and closes
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error, NamedBy namedBy) {
  WholeFileWriter file(path, namedBy);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error != nullptr) *error = file.error();
  return false;
}

bool copyWholeFile(QIODevice& source, const QString& path, QString* error, NamedBy namedBy) {
  WholeFileWriter file(path, namedBy);
  const auto fail = [&](const QString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!file.open()) return fail(file.error());
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(chunk.data(), kCopyChunk);
    if (n < 0) return fail(source.errorString());  // the writer's destructor drops the temporary file
    if (n == 0) break;
    if (!file.write(QByteArrayView(chunk.constData(), n))) return fail(file.error());
  }
  if (!file.commit()) return fail(file.error());
  return true;
}

}  // namespace platform
