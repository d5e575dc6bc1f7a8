#include "photoslots/SlotEdits.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/Paths.h"
#include "platform/pictures/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <signal.h>

#include <cerrno>
#include <limits>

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
  QTemporaryFile file(platform::child(folder, QStringLiteral("photo-%1-XXXXXX.jpg").arg(slot)));
  file.setAutoRemove(false);  // the viewer reads it after we return; removed at exit
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    target.error = QStringLiteral("A temporary copy of the picture could not be written: ") + file.errorString();
    if (!file.fileName().isEmpty()) file.remove();
    return target;
  }
  target.path = file.fileName();
  target.temporary = true;
  return target;
}

namespace {

// Where every run keeps its folder of copies.
QString viewerCopiesBase() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return cache.isEmpty() ? QString() : platform::child(cache, QStringLiteral("stowbook/viewer-copies"));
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
    // Only folders named for a process that no longer exists; anything else is left alone.
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    QDir(platform::child(base, name)).removeRecursively();
  }
}

void removeViewerCopies() {
  if (!viewerCopiesBase().isEmpty()) QDir(viewerCopiesFolder()).removeRecursively();
}

Result openSlotPhoto(const PhotoSet& set, int slot, const QString& dataFolder, qint64 assetId,
                     bool photosAsFiles) {
  const OpenTarget target = photoToOpen(set, slot, dataFolder, assetId, photosAsFiles);
  if (target.path.isEmpty()) return Result::failure(target.error);
  const platform::OpenResult opened = platform::dialogs().openWithDefaultApp(target.path);
  if (opened == platform::OpenResult::Opened) return Result::success();
  if (target.temporary) QFile::remove(target.path);  // no viewer will read it
  if (opened == platform::OpenResult::NoProgram)
    return Result::failure(QStringLiteral("No program on this desktop opens this kind of picture: ") + target.path);
  return Result::failure(QStringLiteral("The picture could not be opened: ") + target.path);
}

}  // namespace photoslots
