#include "photostore/PhotoSaveJournal.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSet.h"
#include "platform/Database.h"
#include "platform/DiskEntries.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace photostore {

namespace {

const QByteArray kMark = "Stowbook photo save journal 1";
const QString kJournalPrefix = QStringLiteral(".stowbook-photo-save-");

QByteArray line(const QList<QByteArray>& fields) { return fields.join('\t') + '\n'; }
QByteArray number(qint64 n) { return QByteArray::number(n); }
QByteArray number(quint64 n) { return QByteArray::number(n); }

QList<QByteArray> identityFields(const FileIdentity& id) {
  return {number(id.device), number(id.inode), number(id.size), number(id.mtimeNs)};
}

bool readIdentity(const QList<QByteArray>& fields, qsizetype from, FileIdentity* id) {
  if (fields.size() < from + 4) return false;
  bool a = false, b = false, c = false, d = false;
  id->device = fields[from].toULongLong(&a);
  id->inode = fields[from + 1].toULongLong(&b);
  id->size = fields[from + 2].toLongLong(&c);
  id->mtimeNs = fields[from + 3].toLongLong(&d);
  return a && b && c && d;
}

// The slot of a photo name of the asset, 0 for any other name.
int slotOfName(const QString& name, qint64 assetId) {
  for (int n = 1; n <= kSlotCount; ++n)
    if (name == photoFileName(assetId, n)) return n;
  return 0;
}

bool isAsideNameOf(const QString& aside, const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^-set-aside(-[1-9][0-9]{0,8})?\\.jpg$"));
  const QString stem = name.chopped(4);
  return aside.startsWith(stem) && shape.match(aside.mid(stem.size())).hasMatch();
}

QByteArray sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result();
}

// The photo the save wrote at path: a plain file of this user, with the bytes the journal
// gives, and not the file that was set aside from this name (a put-back may have brought it
// home already).
bool isSavedPhoto(const QString& path, const PhotoSaveJournal::Written& w, const PhotoSaveJournal::Aside* aside) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() || st.st_size != w.size) return false;
  if (aside != nullptr && aside->identity.device == static_cast<quint64>(st.st_dev) &&
      aside->identity.inode == static_cast<quint64>(st.st_ino))
    return false;
  return sha256Of(path) == w.sha256;
}

struct Outcome {
  bool settled = false;
  QStringList kept;     // set-aside files of a save that committed
  QStringList blocked;  // set-aside files whose own names are taken
};

Outcome settleOne(const QString& folder, const PhotoSaveJournal& journal, platform::Database& db) {
  Outcome out;
  // Written for another folder (a copy of the data folder, say): nothing here is its.
  const std::optional<FileIdentity> here = identityOf(folder);
  if (!here || here->device != journal.folder.device || here->inode != journal.folder.inode) {
    out.settled = true;
    return out;
  }
  const std::optional<platform::RecordSet> rows =
      db.select(QStringLiteral("SELECT count(*) AS n FROM tblAssets WHERE iAssetID=?"), {journal.assetId});
  if (!rows || rows->eof()) return out;  // tried again later
  const bool committed = rows->integer(QStringLiteral("n")) > 0;

  if (committed) {
    for (const PhotoSaveJournal::Aside& a : journal.asides) {
      const QString asidePath = platform::child(folder, a.aside);
      if (identityOf(asidePath) == a.identity) out.kept << asidePath;
    }
    out.settled = true;
    return out;
  }

  // The save never committed: its photos go first, so that the names are free.
  for (const PhotoSaveJournal::Written& w : journal.written) {
    const PhotoSaveJournal::Aside* aside = nullptr;
    for (const PhotoSaveJournal::Aside& a : journal.asides)
      if (a.name == w.name) aside = &a;
    const QString path = platform::child(folder, w.name);
    if (isSavedPhoto(path, w, aside)) ::unlink(QFile::encodeName(path).constData());
  }
  for (const PhotoSaveJournal::Aside& a : journal.asides) {
    const QString asidePath = platform::child(folder, a.aside);
    if (identityOf(asidePath) != a.identity) continue;  // back already, or no longer the one set aside
    const QString path = platform::child(folder, a.name);
    if (platform::moveEntry(asidePath, path) != platform::MoveEnd::Moved)
      out.blocked << QStringLiteral("%1 (its own name %2 is taken)").arg(asidePath, a.name);
  }
  platform::syncPath(QFile::encodeName(folder));
  out.settled = true;
  return out;
}

}  // namespace

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<quint64>(st.st_dev);
  id.inode = static_cast<quint64>(st.st_ino);
  id.size = static_cast<qint64>(st.st_size);
  id.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

QByteArray PhotoSaveJournal::toBytes() const {
  QByteArray out = kMark + '\n';
  out += line({"asset", number(assetId)});
  out += line(QList<QByteArray>{"folder", number(folder.device), number(folder.inode)});
  for (const Aside& a : asides)
    out += line(QList<QByteArray>{"aside", QFile::encodeName(a.name), QFile::encodeName(a.aside)} +
                identityFields(a.identity));
  for (const Written& w : written) out += line({"written", QFile::encodeName(w.name), number(w.size), w.sha256.toHex()});
  out += "end\n";
  return out;
}

std::optional<PhotoSaveJournal> PhotoSaveJournal::fromBytes(const QByteArray& bytes, qint64 assetId) {
  QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() < 4 || lines.takeFirst() != kMark || lines.takeLast() != "" || lines.takeLast() != "end")
    return std::nullopt;
  PhotoSaveJournal j;
  bool sawAsset = false, sawFolder = false;
  QSet<QString> asideNames, writtenNames;
  for (const QByteArray& l : std::as_const(lines)) {
    const QList<QByteArray> f = l.split('\t');
    if (f[0] == "asset" && f.size() == 2 && !sawAsset) {
      j.assetId = f[1].toLongLong(&sawAsset);
      if (!sawAsset || j.assetId != assetId) return std::nullopt;
    } else if (f[0] == "folder" && f.size() == 3 && !sawFolder) {
      bool a = false, b = false;
      j.folder.device = f[1].toULongLong(&a);
      j.folder.inode = f[2].toULongLong(&b);
      if (!a || !b) return std::nullopt;
      sawFolder = true;
    } else if (f[0] == "aside" && f.size() == 7 && sawAsset) {
      Aside a{QFile::decodeName(f[1]), QFile::decodeName(f[2]), {}};
      if (slotOfName(a.name, assetId) == 0 || !isAsideNameOf(a.aside, a.name) || !readIdentity(f, 3, &a.identity) ||
          asideNames.contains(a.name))
        return std::nullopt;
      asideNames.insert(a.name);
      j.asides << a;
    } else if (f[0] == "written" && f.size() == 4 && sawAsset) {
      Written w{QFile::decodeName(f[1]), 0, QByteArray::fromHex(f[3])};
      bool ok = false;
      w.size = f[2].toLongLong(&ok);
      if (!ok || slotOfName(w.name, assetId) == 0 || w.sha256.size() != 32 || writtenNames.contains(w.name))
        return std::nullopt;
      writtenNames.insert(w.name);
      j.written << w;
    } else {
      return std::nullopt;
    }
  }
  if (!sawAsset || !sawFolder) return std::nullopt;
  return j;
}

QString photoSaveJournalPath(const QString& photosFolder, qint64 assetId) {
  return platform::child(photosFolder, kJournalPrefix + QString::number(assetId));
}

bool writePhotoSaveJournal(const QString& path, const PhotoSaveJournal& journal, QString* error) {
  return platform::writeWholeFile(path, journal.toBytes(), error);
}

bool removePhotoSaveJournal(const QString& path) {
  if (path.isEmpty()) return true;
  const QByteArray name = QFile::encodeName(path);
  if (::unlink(name.constData()) != 0 && errno != ENOENT) return false;
  const qsizetype slash = name.lastIndexOf('/');
  if (slash > 0) platform::syncPath(name.left(slash));
  return true;
}

QString settleCutShortPhotoSaves(const QString& dataFolder, platform::Database& db) {
  const QString folder = photosFolder(dataFolder);
  if (folder.isEmpty() || !db.isOpen()) return {};
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(QFile::encodeName(folder));
  if (!names) return {};
  QStringList kept, blocked;
  for (const QByteArray& encoded : *names) {
    const QString name = QFile::decodeName(encoded);
    if (!name.startsWith(kJournalPrefix)) continue;
    bool isNumber = false;
    const QString digits = name.mid(kJournalPrefix.size());
    const qint64 assetId = digits.toLongLong(&isNumber);
    if (!isNumber || assetId <= 0 || QString::number(assetId) != digits) continue;
    const QString path = platform::child(folder, name);
    QFile file(path);
    struct stat st {};
    // Only a journal this program wrote: a plain file of this user with its mark.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_size > (1 << 16) || !file.open(QIODevice::ReadOnly))
      continue;
    const std::optional<PhotoSaveJournal> journal = PhotoSaveJournal::fromBytes(file.readAll(), assetId);
    file.close();
    if (!journal) continue;
    const Outcome out = settleOne(folder, *journal, db);
    if (!out.settled) continue;
    kept << out.kept;
    blocked << out.blocked;
    removePhotoSaveJournal(path);
  }
  QString note;
  if (!kept.isEmpty())
    note += QStringLiteral("A photo save that was cut short kept the files at its photos' names under new names:\n") +
            kept.join(QLatin1Char('\n'));
  if (!blocked.isEmpty()) {
    if (!note.isEmpty()) note += QStringLiteral("\n\n");
    note += QStringLiteral("A photo save that was cut short could not put these files back under their own names:\n") +
            blocked.join(QLatin1Char('\n'));
  }
  return note;
}

}  // namespace photostore
