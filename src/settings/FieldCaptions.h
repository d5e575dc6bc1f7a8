#pragma once
// The thirty renameable captions of the asset editor and their file, customization.pref,
// in the data folder: one current caption per line, in row order.
#include <QString>
#include <QStringList>

namespace settings {

inline constexpr int kFieldCaptionCount = 30;

// The default caption of each row, 0 to 29.
const QStringList& defaultFieldCaptions();

// Splits the caption file's text into its lines. LF, CR LF and a lone CR end a line; a
// line ending at the very end adds no further line; an empty text is one empty line.
QStringList splitCaptionLines(const QString& text);

// The file's text for the given current captions: exactly thirty lines, each ended by LF.
// A missing caption is written empty; a line break inside a caption becomes a blank, so
// every caption stays on its own line.
QString formatCaptionFile(const QStringList& captions);

// The caption file of a data folder; empty when folder is empty.
QString captionFilePath(const QString& dataFolder);

struct CaptionWriteResult {
  bool ok = false;
  QString message;  // why it failed, for the user
};

// Writes the caption file into dataFolder atomically: on any failure the old file stays
// as it was. Refuses an empty folder.
CaptionWriteResult writeFieldCaptions(const QString& dataFolder, const QStringList& captions);

// The editor's save: writes the captions into the current data folder and, only when that
// succeeded, reloads gFieldCaptions from the file. A failure changes nothing.
CaptionWriteResult saveFieldCaptions(const QStringList& captions);

}  // namespace settings

namespace Module1 {

// Fills gFieldCaptions: column 0 of rows 0 to 29 with the defaults, column 1 with the
// lines of the data folder's caption file. Rows the file does not reach keep their
// column 1; lines after the thirtieth are ignored. Without a data folder, or when the
// file is absent or unreadable, column 1 takes the defaults. Shows nothing.
void loadFieldCaptions();

// The current captions (column 1 of rows 0 to 29).
QStringList currentFieldCaptions();

}  // namespace Module1
