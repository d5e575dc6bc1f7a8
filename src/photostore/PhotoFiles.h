#pragma once
// Photos stored as JPEG files "<asset id>-<slot>.jpg" in the "photos" folder of the data folder.
#include "photostore/PhotoSaveJournal.h"
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"

#include <QString>
#include <QStringList>
#include <utility>

namespace photostore {

// Files found at a new asset's photo names that are not the asset's own (the user's own
// pictures, a leftover): renamed to their set-aside names before the photos are written, and
// put back under their own names when what was written is taken back.
class SetAside {
 public:
  explicit SetAside(QString folder = {}) : folder_(std::move(folder)) {}
  // Renames each planned file (in the folder) to its set-aside name, never replacing
  // anything. On a failure it stops, with the message saying which file stood in the way;
  // what it renamed stays aside until putBack.
  QString putAside(const QList<PhotoSaveJournal::Aside>& planned);
  // Puts every file back under its name while it holds what it held, never replacing
  // anything; one that cannot be stays aside. One no longer aside (another run's start put it
  // back, where the drive keeps no locks) is left where it is.
  void putBack();
  // Names the files still kept under set-aside names, for the user; empty when none is.
  QString note() const;

 private:
  QString folder_;
  QList<PhotoSaveJournal::Aside> aside_;
};

// What a save of photo files that were not the asset's own wrote and set aside: enough to
// take it back when the asset's rows are rolled back. Its journal stays, held, until the
// caller has shown the save's note and calls finishPhotoFiles.
struct PhotoFilesWritten {
  QStringList written;  // paths
  SetAside aside;
  JournalHold journal;
  PhotoSaveJournal record;  // what the journal says
  int moveNames = 0;        // of the record's nonce, drawn so far
};
// Removes what the save wrote, each only while it holds the bytes written there, and puts back
// what it set aside; returns the note naming the files still aside (empty when none). The journal stays for finishPhotoFiles, once the note
// is shown; when a photo would not go, it is let go and left for the next start to settle.
QString takeBackPhotoFiles(PhotoFilesWritten& done);
// The save's note has been shown (its rows committed, or it was taken back): the journal goes.
void finishPhotoFiles(PhotoFilesWritten& done);

// "<assetId>-<slot>.jpg", slot without leading zeros.
QString photoFileName(qint64 assetId, int slot);
// The "photos" folder of a data folder; empty when the data folder is empty.
QString photosFolder(const QString& dataFolder);
// The photo file of one slot; empty when the data folder is empty.
QString photoFilePath(const QString& dataFolder, qint64 assetId, int slot);

// Stores the slots as files of asset assetId. Changed slots are encoded (all before the
// first write) and written atomically, cleared slots' files removed; slots unchanged since
// they were loaded from these very files are not touched. Any failed write, removal or
// folder creation stops the save with its message, and the set stays as it was so that
// the next save writes again. On success the set records the files as its source.
// Only files the set was loaded from are the asset's own: when it came from elsewhere (a new
// asset, a copy, photos of the other storage) a file already at one of the names is not
// replaced or removed but renamed aside (setAsideName), and the result's note names it;
// a failure then also removes what this save had written. Before it renames or writes
// anything such a save writes its journal (PhotoSaveJournal.h) and holds it, which a kill
// leaves for the next start to settle; only a journal of this asset that another run holds
// stops the save. done, when given, receives what the save wrote and set aside, and the journal, held
// until the caller has shown the result's note (on success or failure) and calls
// finishPhotoFiles or, when the rows fail, takeBackPhotoFiles first; without it the journal
// goes with the save's end.
Result savePhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId, PhotoFilesWritten* done = nullptr);

// The name a file found at name is kept under: "<id>-<slot>-set-aside.jpg", numbered from 2
// when taken. The program never reads it as a photo.
QString setAsideName(const QString& folder, const QString& name);

// Loads the seventeen slots from the asset's files. A missing file gives an empty slot; a
// file that cannot be read or decoded is kept as an undecodable slot. Every slot ends
// unchanged.
Result loadPhotoFiles(PhotoSet& set, const QString& dataFolder, qint64 assetId);

// The asset delete: removes every photo file of the asset; a file that cannot be removed
// is reported.
Result removePhotoFiles(const QString& dataFolder, qint64 assetId);

}  // namespace photostore
