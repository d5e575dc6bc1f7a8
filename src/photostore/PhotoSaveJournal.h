#pragma once
// What a save of photo files that are not yet the asset's own is about to do, written before
// it renames or writes anything: the files it sets aside from the photos' names and the
// photos it writes there. A save killed before its asset's row committed leaves the journal,
// and the next start (or the next save) takes the photos back and puts the set-aside files
// back under their own names. The journal is the only proof that a file there is the save's:
// a file is renamed back or removed only when it is still the very file the journal names.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace platform { class Database; }

namespace photostore {

// What tells one file from another that took its name: device, inode, size and modification time
// of the entry itself (a link is not followed). A rename keeps all four.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;
  qint64 mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const QString& path);

struct PhotoSaveJournal {
  struct Aside {
    QString name;   // the photo's name, where the file stood
    QString aside;  // the name it is kept under
    FileIdentity identity;
  };
  struct Written {
    QString name;
    qint64 size = 0;
    QByteArray sha256;  // of the bytes the save writes
  };
  qint64 assetId = 0;
  FileIdentity folder;  // the photos folder the journal was written for
  QList<Aside> asides;
  QList<Written> written;

  QByteArray toBytes() const;
  // Nothing for bytes not written by toBytes for this asset, or naming anything but this
  // asset's photos and set-aside names.
  static std::optional<PhotoSaveJournal> fromBytes(const QByteArray& bytes, qint64 assetId);
};

// The journal of a save of asset assetId's photos, in the photos folder.
QString photoSaveJournalPath(const QString& photosFolder, qint64 assetId);

// Writes the journal through the safe writer; false with the reason in *error.
bool writePhotoSaveJournal(const QString& path, const PhotoSaveJournal& journal, QString* error);
// Removes a journal once what it names is settled; true when none is left.
bool removePhotoSaveJournal(const QString& path);

// Settles every save that a kill left a journal of in the data folder's photos folder. When
// no row of db holds the asset (the save never committed), its photos at those names go and
// the set-aside files come back under their own names, never replacing anything; when the row
// committed, the save stands. Returns the note naming the files still kept under other names
// (a name taken meanwhile, a save that committed): empty when none is. A journal that cannot
// be settled now (the database does not answer) stays for the next try.
QString settleCutShortPhotoSaves(const QString& dataFolder, platform::Database& db);

}  // namespace photostore
