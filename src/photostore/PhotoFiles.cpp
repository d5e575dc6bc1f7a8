#include "photostore/PhotoFiles.h"

#include "photostore/PictureCodec.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <optional>

#include <unistd.h>

namespace photostore {

QString photoFileName(qint64 assetId, int slot) {
  return QStringLiteral("%1-%2.jpg").arg(assetId).arg(slot);
}

QString photosFolder(const QString& dataFolder) {
  return platform::child(dataFolder, QStringLiteral("photos"));
}

QString photoFilePath(const QString& dataFolder, qint64 assetId, int slot) {
  const QString folder = photosFolder(dataFolder);
  return folder.isEmpty() ? QString() : platform::child(folder, photoFileName(assetId, slot));
}

QString setAsideName(const QString& folder, const QString& name) {
  const QString stem = name.endsWith(QStringLiteral(".jpg")) ? name.chopped(4) : name;
  for (int n = 1;; ++n) {
    const QString candidate = stem + QStringLiteral("-set-aside") +
                              (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".jpg");
    if (!platform::existsOrDangling(platform::child(folder, candidate))) return candidate;
  }
}

namespace {

enum class Action { Keep, Write, Remove };

struct Step {
  Action action = Action::Keep;
  QByteArray bytes;
};

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  return platform::writeWholeFile(path, bytes, error);
}

// A photo at a name the save freed (what stood there was set aside): it never replaces what
// took the name meanwhile, and its temporary takes the name the journal gave it.
bool writeNew(const QString& path, const QByteArray& bytes, const QByteArray& token, QString* error) {
  platform::WholeFileWriter writer(path);
  writer.refuseTaken();
  if (!token.isEmpty()) writer.useToken(token);
  if (writer.open() && writer.write(bytes) && writer.commit()) return true;
  if (error != nullptr) *error = writer.error();
  return false;
}

}  // namespace

QString SetAside::putAside(const QList<PhotoSaveJournal::Aside>& planned) {
  for (const PhotoSaveJournal::Aside& a : planned) {
    const QString from = platform::child(folder_, a.name), to = platform::child(folder_, a.aside);
    const platform::MoveEnd end = platform::moveEntry(from, to);
    if (end != platform::MoveEnd::Moved) {
      const int why = end == platform::MoveEnd::Taken ? EEXIST : errno;
      // A file that changed while it was copied to its new name stays at both.
      if (why == EBUSY && platform::existsOrDangling(to))
        return QStringLiteral("The file %1 is in the way of a photo and could not be renamed: it changed while it "
                              "was copied to %2, so both are kept.")
            .arg(from, to);
      return QStringLiteral("The file %1 is in the way of a photo and could not be renamed (%2).")
          .arg(from, platform::systemError(why));
    }
    aside_ << a;
  }
  return {};
}

void SetAside::putBack() {
  QList<PhotoSaveJournal::Aside> stillAside;
  for (const PhotoSaveJournal::Aside& a : std::as_const(aside_)) {
    const Back back = putBackAside(folder_, a);
    if (back != Back::Back && back != Back::Home && back != Back::Gone) stillAside << a;
  }
  aside_ = stillAside;
}

QString SetAside::note() const {
  QStringList kept;
  for (const PhotoSaveJournal::Aside& a : aside_)
    if (const QString path = platform::child(folder_, a.aside); platform::existsOrDangling(path)) kept << path;
  return kept.isEmpty() ? QString()
                        : QStringLiteral("Files already named like this asset's photos were kept under new names:\n") +
                              kept.join(QLatin1Char('\n'));
}

QString takeBackPhotoFiles(PhotoFilesWritten& done) {
  bool allRemoved = true;
  const QString folder = done.written.isEmpty() ? QString() : QFileInfo(done.written.first()).path();
  for (const QString& path : std::as_const(done.written)) {
    const QString name = QFileInfo(path).fileName();
    // Only a file that proves to be the photo this save wrote goes: where the drive keeps no
    // locks, another run's start may have put the user's own picture back at the name.
    for (const PhotoSaveJournal::Written& w : std::as_const(done.record.written))
      if (w.name == name && isSavesOwnPhoto(folder, done.record, w) &&
          ::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        allRemoved = false;
  }
  done.written.clear();
  {
    const JournalMoveNames moveNames(done.record, &done.moveNames, kSaveMoveNames);
    done.aside.putBack();
  }
  // A photo that would not go is still the journal's to take at the next start; files that
  // stay aside are named in the note, and the journal goes once that is shown.
  if (!allRemoved) done.journal.letGo();
  return done.aside.note();
}

void finishPhotoFiles(PhotoFilesWritten& done) { done.journal.remove(); }

Result savePhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId, PhotoFilesWritten* done) {
  if (dataFolder.isEmpty()) return Result::failure(kNoDataFolderMessage);
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);

  const bool sameFiles = set.isSource(Storage::Files, assetId);
  std::array<Step, kSlotCount> steps;
  for (int n = 1; n <= kSlotCount; ++n) {
    const PhotoSlot& s = set.slot(n);
    Step& step = steps[static_cast<size_t>(n - 1)];
    if (s.staysAsStored(sameFiles)) continue;
    if (s.isChanged() || !s.hasStoredPhoto()) {
      if (!s.hasPicture()) {
        step.action = Action::Remove;
        continue;
      }
      step.action = Action::Write;
      step.bytes = encodeJpeg(s.picture());
    } else {
      step.action = Action::Write;
      QByteArray stored;
      QString error;
      if (!set.readStoredBytes(n, &stored, &error))
        return Result::failure(QStringLiteral("The photo of slot %1 could not be read: %2").arg(n).arg(error));
      if (looksLikeJpeg(stored) || s.isUndecodable()) {
        // A copy: the stored JPEG (or a photo we cannot decode) is carried over byte for byte.
        step.bytes = stored;
      } else {
        // Stored in another format, e.g. a PNG row. One that turns out not to decode is
        // carried over like any other undecodable photo.
        const QImage picture = decodePicture(stored);
        step.bytes = picture.isNull() ? stored : encodeJpeg(picture);
      }
    }
    if (step.bytes.isEmpty())
      return Result::failure(QStringLiteral("The photo of slot %1 could not be encoded as JPEG.").arg(n));
  }

  const QString folder = photosFolder(dataFolder);
  if (!QFileInfo(folder).isDir()) {
    if (!QFileInfo(dataFolder).isDir())
      return Result::failure(QStringLiteral("The data folder does not exist: ") + dataFolder);
    if (!QDir(dataFolder).mkdir(QStringLiteral("photos")))
      return Result::failure(QStringLiteral("The photos folder could not be created: ") + folder);
  }

  // Files the set was not loaded from are not this asset's to replace or delete: whatever
  // holds their names (the user's own pictures, a leftover) is kept under another name first.
  PhotoFilesWritten taken{{}, SetAside(folder), {}, {}, 0};
  const auto failed = [&](const QString& message, const QStringList& written) {
    // Nothing but this save had anything at these names: what it wrote goes, and what it
    // put aside comes back. The journal stays with the caller until the note is shown.
    Result r = Result::failure(message);
    if (!sameFiles) {
      taken.written = written;
      r.note = takeBackPhotoFiles(taken);
      if (done != nullptr)
        *done = std::move(taken);
      else
        finishPhotoFiles(taken);
    }
    return r;
  };

  if (!sameFiles) {
    // What the save is about to do is written down first: a kill from here on leaves the
    // journal, and the next start takes the save back.
    PhotoSaveJournal journal;
    journal.assetId = assetId;
    for (int n = 1; n <= kSlotCount; ++n) {
      const Step& step = steps[static_cast<size_t>(n - 1)];
      if (step.action == Action::Keep) continue;
      const QString name = photoFileName(assetId, n);
      const QString path = platform::child(folder, name);
      if (platform::existsOrDangling(path)) {
        // Recorded by what a rename, a remount and a copy keep: the next start proves it by that.
        const std::optional<Content> content = contentOf(path);
        if (!content)
          return Result::failure(
              QStringLiteral("The file %1 is in the way of a photo and could not be renamed.").arg(path));
        journal.asides << PhotoSaveJournal::Aside{name, setAsideName(folder, name), *content};
      }
      if (step.action == Action::Write)
        journal.written << PhotoSaveJournal::Written{
            name, step.bytes.size(), QCryptographicHash::hash(step.bytes, QCryptographicHash::Sha256)};
    }
    journal.nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    taken.record = journal;
    QString error;
    if (!taken.journal.write(folder, journal, &error)) return Result::failure(error);
    const JournalMoveNames moveNames(taken.record, &taken.moveNames, kSaveMoveNames);
    if (const QString error = taken.aside.putAside(journal.asides); !error.isEmpty()) return failed(error, {});
  }

  QStringList written;
  for (int n = 1; n <= kSlotCount; ++n) {
    const Step& step = steps[static_cast<size_t>(n - 1)];
    const QString path = platform::child(folder, photoFileName(assetId, n));
    if (step.action == Action::Write) {
      QString error;
      if (!(sameFiles ? writeAtomically(path, step.bytes, &error)
                      : writeNew(path, step.bytes, taken.record.writeToken(photoFileName(assetId, n)), &error)))
        return failed(QStringLiteral("The photo file %1 could not be written: %2").arg(path, error), written);
      written << path;
    } else if (step.action == Action::Remove && !sameFiles && platform::existsOrDangling(path)) {
      // What stood there was set aside: this is not the asset's own, whoever put it there.
      return failed(QStringLiteral("The photo file %1 could not be deleted: it was put there while the photos were "
                                   "saved, and is left as it is.")
                        .arg(path),
                    written);
    } else if (step.action == Action::Remove && platform::existsOrDangling(path)) {
      QFile file(path);
      if (!file.remove())
        return failed(QStringLiteral("The photo file %1 could not be deleted: %2").arg(path, file.errorString()),
                      written);
    }
  }

  for (int n = 1; n <= kSlotCount; ++n) {
    const Step& step = steps[static_cast<size_t>(n - 1)];
    if (step.action != Action::Keep) set.markSaved(n, step.bytes);
  }
  set.setSource(Storage::Files, assetId);
  Result saved = Result::success();
  saved.note = taken.aside.note();
  taken.written = written;
  if (done != nullptr)
    *done = std::move(taken);
  else
    finishPhotoFiles(taken);
  return saved;
}

Result removePhotoFiles(const QString& dataFolder, qint64 assetId) {
  if (dataFolder.isEmpty()) return Result::failure(kNoDataFolderMessage);
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  // Every slot is tried, so one stubborn file does not leave the later ones behind.
  QStringList failures;
  for (int n = 1; n <= kSlotCount; ++n) {
    const QString path = photoFilePath(dataFolder, assetId, n);
    QFile file(path);
    if (platform::existsOrDangling(path) && !file.remove())
      failures << QStringLiteral("The photo file %1 could not be deleted: %2").arg(path, file.errorString());
  }
  return failures.isEmpty() ? Result::success() : Result::failure(failures.join(QLatin1Char('\n')));
}

Result loadPhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId) {
  set.reset();
  if (dataFolder.isEmpty()) return Result::failure(kNoDataFolderMessage);
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  std::array<QByteArray, kSlotCount> bytes;
  std::array<bool, kSlotCount> unreadable{};
  for (int n = 1; n <= kSlotCount; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    const QString path = photoFilePath(dataFolder, assetId, n);
    if (!platform::existsOrDangling(path)) continue;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) bytes[k] = file.readAll();
    // A file that exists but gives nothing is kept as undecodable, never taken for empty.
    if (bytes[k].isEmpty()) unreadable[k] = true;
  }
  set.setStoredAll(bytes, unreadable);
  set.setSource(Storage::Files, assetId);
  return Result::success();
}

}  // namespace photostore
