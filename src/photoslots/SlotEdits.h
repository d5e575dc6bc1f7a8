#pragma once
// What clicks and drops do to a photo slot, without the widgets: the click decision,
// choosing, dropping and clearing a picture, and what a plain click opens.
#include "photostore/PhotoSet.h"
#include "photostore/Result.h"
#include "platform/Dialogs.h"
#include "platform/pictures/Pictures.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace photoslots {

inline const QString kNotAPictureMessage = QStringLiteral("Sorry...that file could not be opened as a picture.");
// %1: what is too large, as platform::refusalReason tells it ("it has 20000 x 15000 pixels,
// more than ..."): the canvas, the memory its decoding asks, or the work its scans ask.
inline const QString kPictureTooLargeMessage = QStringLiteral("Sorry...that picture is too large to be opened: %1.");
// %1: why a picture in a coding or layout the program does not read is not taken, as
// platform::refusalReason tells it.
inline const QString kPictureNotReadMessage = QStringLiteral("Sorry...that picture could not be opened: %1.");
// The message for a picture not taken: kPictureTooLargeMessage with its reason,
// kPictureNotReadMessage for a coding the program does not read, or kNotAPictureMessage.
QString pictureRefusedMessage(const platform::LoadedPicture& picture);
inline const QString kClearImageQuestion = QStringLiteral("Are you sure you want to clear this image?");

enum class ClickAction { ChoosePicture, ClearSlot, OpenPhoto };
// A contextual click or any click on an empty slot chooses a picture; on a filled slot the
// Control key clears it; otherwise the photo is opened.
ClickAction decideClick(bool contextual, bool slotFilled, bool controlHeld);

// "Canvas12" -> 12; 0 for a name that is not "Canvas" and a slot number.
int slotFromCanvasName(const QString& name);
// The change-mask text with character `slot` set to "1"; other slots kept.
QString setImgStatus(const QString& mask, int slot);

// The open-file dialog for pictures: JPEG files only.
platform::FileDialogRequest pictureDialogRequest();
bool isJpegFileName(const QString& path);
// The first file of a drop when it is a local JPEG file; empty otherwise (the other files
// of the drop are ignored).
QString droppedPictureFile(const QList<QUrl>& urls);

// Takes the file as the slot's picture. A file that does not open as a picture, or only in
// part (a JPEG cut short), shows kNotAPictureMessage; one whose canvas is beyond the size
// limit, whose decoding asks more memory or work than allowed, or absurd for the file's size
// shows kPictureTooLargeMessage with that reason; either changes nothing. True when the slot changed.
bool loadPictureIntoSlot(photostore::PhotoSet& set, int slot, const QString& path);
// Shows the picture dialog and loads the choice; false when cancelled or not a picture.
bool choosePictureForSlot(photostore::PhotoSet& set, int slot);
// Asks kClearImageQuestion; on Yes empties the slot. True when the slot changed.
bool clearSlotAfterQuestion(photostore::PhotoSet& set, int slot);

// What a plain click on a filled slot opens: the saved photo file when it is the picture
// shown (photos stored as files, the slot unchanged since it was loaded from that file,
// the file present), otherwise a JPEG copy of the picture shown in viewerCopiesFolder().
struct OpenTarget {
  QString path;            // empty on failure
  bool temporary = false;
  QString error;
};
OpenTarget photoToOpen(const photostore::PhotoSet& set, int slot, const QString& dataFolder,
                       qint64 assetId, bool photosAsFiles);
// The folder of this run's copies for a viewer: <user cache>/stowbook/viewer-copies/<process
// id>, readable by the user only. Not made here.
QString viewerCopiesFolder();
// Removes the copies of runs that have ended (a crash leaves its folder behind); a running
// program's copies stay, its viewer may still read them. Called at start. A copy goes only when
// the mark the program put on it proves it one (the folder's mark names the run), the folder
// only once empty: a folder without the mark, and anything unproven in one, stays.
void removeEndedRunsViewerCopies();
// Removes this run's copies, each proven by its mark or, where the drive keeps no marks, by
// the content this run wrote under its name; the folder only once empty. Called at exit.
void removeViewerCopies();
// photoToOpen, then opens it with the default application through the dialogs seam. A copy
// no viewer took is removed at once.
photostore::Result openSlotPhoto(const photostore::PhotoSet& set, int slot, const QString& dataFolder,
                                 qint64 assetId, bool photosAsFiles);

}  // namespace photoslots
