#include "photoslots/SlotEdits.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/EntryMarks.h"
#include "platform/FileLocks.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/Sha256.h"
#include "platform/pictures/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace photoslots {

using photostore::PhotoSet;
using photostore::Result;

ClickAction decideClick(bool contextual, bool slotFilled, bool controlHeld) {
  if (contextual || !slotFilled) return ClickAction::ChoosePicture;
  return controlHeld ? ClickAction::ClearSlot : ClickAction::OpenPhoto;
}

int slotFromCanvasName(const QString& name) {
  static const QString prefix = QStringLiteral("Canvas");
  if (!name.startsWith(prefix)) return 0;
  const QString digits = name.mid(prefix.size());
  if (digits.isEmpty() || digits.startsWith(QLatin1Char('0'))) return 0;
  bool ok = false;
  const int n = digits.toInt(&ok, 10);
  return ok && PhotoSet::validSlot(n) ? n : 0;
}

QString setImgStatus(const QString& mask, int slot) {
  QString result;
  for (int pos = 1; pos <= photostore::kSlotCount; ++pos) {
    if (pos == slot)
      result += QLatin1Char('1');
    else if (pos <= mask.size())
      result += mask.at(pos - 1);
  }
  return result;
}

platform::FileDialogRequest pictureDialogRequest() {
  platform::FileDialogRequest request;
  request.filter = QStringLiteral("JPEG (*.jfif *.jpe *.jpeg *.jpg)");
  return request;
}

bool isJpegFileName(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
         suffix == QLatin1String("jpe") || suffix == QLatin1String("jfif");
}

QString droppedPictureFile(const QList<QUrl>& urls) {
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  const QString path = urls.first().toLocalFile();
  return !path.isEmpty() && isJpegFileName(path) ? path : QString();
}

bool loadPictureIntoSlot(PhotoSet& set, int slot, const QString& path) {
  if (!PhotoSet::validSlot(slot) || path.isEmpty()) return false;
  const platform::LoadedPicture loaded = platform::loadPictureFile(path);
  switch (loaded.status) {
    case platform::PictureStatus::Ok:
      set.setPicture(slot, loaded.image);
      return true;
    case platform::PictureStatus::TooLarge:
    case platform::PictureStatus::Incomplete:
    case platform::PictureStatus::Unreadable:
      break;
  }
  platform::dialogs().notice(pictureRefusedMessage(loaded));
  return false;
}

QString pictureRefusedMessage(const platform::LoadedPicture& picture) {
  if (picture.status == platform::PictureStatus::TooLarge) return kPictureTooLargeMessage.arg(platform::refusalReason(picture));
  if (picture.unreadableFor != platform::UnreadableFor::None)
    return kPictureNotReadMessage.arg(platform::refusalReason(picture));
  return kNotAPictureMessage;
}

bool choosePictureForSlot(PhotoSet& set, int slot) {
  if (!PhotoSet::validSlot(slot)) return false;
  const QString path = platform::dialogs().openFile(pictureDialogRequest());
  if (path.isEmpty()) return false;
  return loadPictureIntoSlot(set, slot, path);
}

bool clearSlotAfterQuestion(PhotoSet& set, int slot) {
  if (!PhotoSet::validSlot(slot)) return false;
  if (!platform::dialogs().askYesNo(kClearImageQuestion)) return false;
  set.clearSlot(slot);
  return true;
}

namespace {

// No user and no other program writes these attributes. The folder's value is the token of the
// run that made it; a copy's is that token and the copy's own name, so a file renamed, copied
// in by hand or left by another run carries no valid mark.
constexpr char kFolderMark[] = "user.stowbook.viewer-copies";
constexpr char kCopyMark[] = "user.stowbook.viewer-copy";
constexpr qsizetype kTokenBytes = 16;
constexpr qsizetype kLongestMark = 512;

bool isToken(const QByteArray& token) {
  return token.size() == kTokenBytes &&
         std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

QByteArray copyMark(const QByteArray& token, const QByteArray& name) { return token + '/' + name; }

// This run's token, and what it wrote: where the drive keeps no marks, a copy is proven ours
// by the SHA-256 of the bytes written under its name.
struct RunCopies {
  std::mutex lock;
  QByteArray token;
  std::map<QByteArray, QByteArray> written;  // name -> SHA-256
  int folderFd = -1;  // the run's folder, locked while the run may write there
};
RunCopies& runCopies() {
  static RunCopies copies;
  return copies;
}

QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, '\0');
  for (char& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return raw.toHex();
}

// Where every run keeps its folder of copies.
QString viewerCopiesBase() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return cache.isEmpty() ? QString() : platform::child(cache, QStringLiteral("stowbook/viewer-copies"));
}

int openFolder(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The token on a folder's mark; empty when it carries none.
QByteArray folderToken(int fd) {
  const std::optional<QByteArray> mark = platform::readMark(fd, kFolderMark, kTokenBytes);
  return mark && isToken(*mark) ? *mark : QByteArray();
}

// The run's token, marked on folder: a token already there is taken on (the copies under it
// are the program's), else this run's is put there. Without marks the token stays in memory.
QByteArray markFolder(const QString& folder) {
  RunCopies& run = runCopies();
  std::lock_guard<std::mutex> held(run.lock);
  const int fd = openFolder(folder);
  if (fd >= 0) {
    const QByteArray found = folderToken(fd);
    if (run.token.isEmpty()) run.token = found.isEmpty() ? randomHex(kTokenBytes / 2) : found;
    if (found.isEmpty()) platform::putMark(fd, kFolderMark, run.token);
    // A run that later finds this folder under a pid it takes for ended (the number given again)
    // sees it held and leaves it.
    if (run.folderFd < 0 && platform::lockExclusive(fd) != platform::LockEnd::Held)
      run.folderFd = fd;
    else
      ::close(fd);
  }
  if (run.token.isEmpty()) run.token = randomHex(kTokenBytes / 2);
  return run.token;
}

QByteArray sha256Of(int fd) {
  const std::optional<QByteArray> digest = platform::Sha256::hexOfFile(fd);
  return digest ? QByteArray::fromHex(*digest) : QByteArray();
}

// Removes the copy name from the folder dirfd only when it proves a copy written with token: by
// its mark, or (this run's) by the content recorded for it. Anything else stays.
bool removeProvenCopy(int dirfd, const QByteArray& name, const QByteArray& token, bool ownRun) {
  if (token.isEmpty()) return false;
  const int fd = platform::openOwnEntry(dirfd, name, platform::OwnKind::File);
  if (fd < 0) return false;
  bool proven = platform::readMark(fd, kCopyMark, kLongestMark) == copyMark(token, name);
  if (!proven && ownRun) {
    RunCopies& run = runCopies();
    QByteArray recorded;
    {
      std::lock_guard<std::mutex> held(run.lock);
      const auto it = run.written.find(name);
      if (it != run.written.end()) recorded = it->second;
    }
    proven = !recorded.isEmpty() && sha256Of(fd) == recorded;
  }
  const bool removed = proven && ::unlinkat(dirfd, name.constData(), 0) == 0;
  ::close(fd);
  if (removed && ownRun) {
    RunCopies& run = runCopies();
    std::lock_guard<std::mutex> held(run.lock);
    run.written.erase(name);
  }
  return removed;
}

// Removes from the folder name of base the copies token proves, then the folder once empty.
void removeProvenCopies(const QString& base, const QString& name, bool ownRun) {
  const int basefd = openFolder(base);
  if (basefd < 0) return;
  const QByteArray folderName = QFile::encodeName(name);
  const int fd = platform::openOwnEntry(basefd, folderName, platform::OwnKind::FileOrFolder);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    ::close(basefd);
    return;
  }
  QByteArray token = folderToken(fd);
  if (ownRun) {
    RunCopies& run = runCopies();
    std::lock_guard<std::mutex> held(run.lock);
    if (token.isEmpty()) token = run.token;  // a drive without marks: only what this run wrote
  } else if (!platform::lockUnheld(fd)) {
    token.clear();  // a run lives there after all
  }
  // Listed through the folder held open, so a folder put in its place meanwhile is not looked into.
  if (!token.isEmpty()) {
    std::vector<QByteArray> names;
    if (DIR* dir = ::fdopendir(::dup(fd))) {
      while (const dirent* entry = ::readdir(dir)) {
        const QByteArray n(entry->d_name);
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(dir);
    }
    for (const QByteArray& n : names) removeProvenCopy(fd, n, token, ownRun);
  }
  ::close(fd);
  // Only an empty folder goes: whatever could not be proven keeps it.
  if (!token.isEmpty()) ::unlinkat(basefd, folderName.constData(), AT_REMOVEDIR);
  ::close(basefd);
  if (ownRun) {
    RunCopies& run = runCopies();
    std::lock_guard<std::mutex> held(run.lock);
    if (run.folderFd >= 0) ::close(run.folderFd);
    run.folderFd = -1;
  }
}

QString writeViewerCopy(const QString& folder, int slot, const QByteArray& bytes, QString* error) {
  const QByteArray token = markFolder(folder);
  const QByteArray name = QFile::encodeName(QStringLiteral("photo-%1-").arg(slot)) + randomHex(6) + ".jpg";
  const QString path = platform::child(folder, QFile::decodeName(name));
  platform::WholeFileWriter file(path);
  file.keepMark(kCopyMark, copyMark(token, name));
  file.refuseTaken();  // never over a file already there
  if (!file.open() || !file.write(bytes) || !file.commit()) {
    if (error != nullptr) *error = file.error();
    return {};
  }
  RunCopies& run = runCopies();
  std::lock_guard<std::mutex> held(run.lock);
  run.written[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return path;
}

bool removeViewerCopy(const QString& path) {
  const int dirfd = openFolder(QFileInfo(path).absolutePath());
  if (dirfd < 0) return false;
  QByteArray token = folderToken(dirfd);
  {
    RunCopies& run = runCopies();
    std::lock_guard<std::mutex> held(run.lock);
    if (token.isEmpty()) token = run.token;
  }
  const bool removed = removeProvenCopy(dirfd, QFile::encodeName(QFileInfo(path).fileName()), token, true);
  ::close(dirfd);
  return removed;
}

}  // namespace

QString viewerCopiesFolder() {
  return platform::child(viewerCopiesBase(), QString::number(QCoreApplication::applicationPid()));
}

void removeEndedRunsViewerCopies() {
  const QString base = viewerCopiesBase();
  if (base.isEmpty()) return;
  for (const QString& name : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    // Only folders named for a process that no longer exists, and in them only what its mark
    // proves the program's: a folder without the mark is left whole.
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (name == QString::number(QCoreApplication::applicationPid())) continue;
    removeProvenCopies(base, name, false);
  }
}

void removeViewerCopies() {
  const QString base = viewerCopiesBase();
  if (!base.isEmpty()) removeProvenCopies(base, QString::number(QCoreApplication::applicationPid()), true);
}

OpenTarget photoToOpen(const PhotoSet& set, int slot, const QString& dataFolder, qint64 assetId,
                       bool photosAsFiles) {
  OpenTarget target;
  const photostore::PhotoSlot& s = set.slot(slot);
  if (!s.hasPicture()) {
    target.error = QStringLiteral("The slot holds no picture.");
    return target;
  }
  if (photosAsFiles && !dataFolder.isEmpty() && assetId > 0 && !s.isChanged() &&
      set.isSource(photostore::Storage::Files, assetId)) {
    const QString file = photostore::photoFilePath(dataFolder, assetId, slot);
    if (QFileInfo(file).isFile()) {
      target.path = file;
      return target;
    }
  }
  // A JPEG as stored needs no encoding; anything else is encoded from the picture shown.
  QByteArray stored;
  if (!s.isChanged() && !set.readStoredBytes(slot, &stored, &target.error)) return target;
  const QByteArray bytes =
      photostore::looksLikeJpeg(stored) ? stored : photostore::encodeJpeg(s.picture());
  if (bytes.isEmpty()) {
    target.error = QStringLiteral("The picture could not be encoded as JPEG.");
    return target;
  }
  const QString folder = viewerCopiesFolder();
  if (folder.isEmpty() || !QDir().mkpath(folder) ||
      !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    target.error = QStringLiteral("A temporary copy of the picture could not be written: the folder %1 could not be made.")
                       .arg(folder);
    return target;
  }
  QString error;
  target.path = writeViewerCopy(folder, slot, bytes, &error);
  if (target.path.isEmpty()) {
    target.error = QStringLiteral("A temporary copy of the picture could not be written: ") + error;
    return target;
  }
  target.temporary = true;
  return target;
}

Result openSlotPhoto(const PhotoSet& set, int slot, const QString& dataFolder, qint64 assetId,
                     bool photosAsFiles) {
  const OpenTarget target = photoToOpen(set, slot, dataFolder, assetId, photosAsFiles);
  if (target.path.isEmpty()) return Result::failure(target.error);
  const platform::OpenResult opened = platform::dialogs().openWithDefaultApp(target.path);
  if (opened == platform::OpenResult::Opened) return Result::success();
  if (target.temporary) removeViewerCopy(target.path);  // no viewer will read it
  if (opened == platform::OpenResult::NoProgram)
    return Result::failure(QStringLiteral("No program on this desktop opens this kind of picture: ") + target.path);
  return Result::failure(QStringLiteral("The picture could not be opened: ") + target.path);
}

}  // namespace photoslots
