#pragma once
// Photos stored in the database reach the report pages as scaled JPEG copies in the
// reports folder, sized for the size the page draws them at 300 dots an inch. A copy's
// name carries a signature of the photo row it was made from, so a copy is written only
// when missing or when the photo changed, and copies of photos that are gone are removed.
//
// Copies are made on worker threads, each with its own connection. A report waits for the
// ones its first screen shows; the rest are written behind the shown page, in page order,
// and the page is repainted as they arrive. A print waits for all of them, without holding
// up the window's thread.
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace reporting {

// One copy to write: the photo row to read, the file to write and the size to scale to.
struct PhotoCopyJob {
  qint64 rowId = 0;
  QString path;
  QSize size;
  QString label;  // names the picture in a message
};

// What a report says of a photo it holds but does not show (label names it, reason is
// platform::refusalReason's).
QString photoNotShownMessage(const QString& label, const QString& reason);

// The pixels a picture needs that a page draws width page pixels wide (at 96 an inch),
// printed at 300 dots an inch; never more than the picture has.
QSize copySizeFor(QSize picture, int drawnWidth);

// Writes the copies of jobs from the photo rows of the database file, on up to threads
// workers; returns a message for every copy that could not be written, or whose photo does
// not decode (photoNotShownMessage).
QStringList writePhotoCopies(const QString& dbPath, const std::vector<PhotoCopyJob>& jobs, int threads);

// Starts writing jobs behind the shown page; a background run still going is stopped
// first. A copy that cannot be written is named in a message once all are done.
void writePhotoCopiesLater(const QString& dbPath, std::vector<PhotoCopyJob> jobs);
// Waits until the background copies are written (before a print); their messages follow.
void finishPhotoCopies();
// True while background copies are still to be written.
bool photoCopiesPending();
// Without waiting: once the background copies are written (and their messages shown), calls
// then(true) on the window's thread; then(false) when they are stopped first. In between,
// progress(done, total) follows the copies as they are written. Nothing is called once
// context is gone. With no copies pending, then(true) is called at once.
void whenPhotoCopiesWritten(QObject* context, std::function<void(int done, int total)> progress,
                            std::function<void(bool written)> then);
// Stops the background copies after those being written (files are written whole or not).
void cancelPhotoCopies();

// Removes the file name in folder when it is a copy these writes made: a regular file of this
// user with one link that carries the mark written for that very name. Anything else stays,
// whatever its name (an earlier version's copies among them); false when it is not removed.
bool removeCopy(const QString& folder, const QString& name);

}  // namespace reporting
