/*
 * Carries the field captions between a text file with one caption per line and the global grid
 * gFieldCaptions, whose column 0 holds the defaults and column 1 the captions in force. Saving
 * flattens every caption to a single line, writes the file and then reloads the grid from it, so
 * the grid takes its text from the file and not from the caller. Position is the only key: list
 * index, file line and grid row must agree. When no file can be read, the defaults fill both
 * columns.
 */
#include "settings/FieldCaptions.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "platform/SafeWrite.h"

namespace settings {

// The order is part of the file format: moving an entry would attach the lines of existing files
// to other captions. loadFieldCaptions indexes this list up to kFieldCaptionCount - 1, so it must
// not be shorter.
const QStringList& defaultFieldCaptions() {
  static const QStringList captions = {
      QStringLiteral("Asset Name"),
      QStringLiteral("Description"),
      QStringLiteral("Serial #"),
      QStringLiteral("Model #"),
      QStringLiteral("Categories"),
      QStringLiteral("Purchased From"),
      QStringLiteral("Date Purchased"),
      QStringLiteral("Price $"),
      QStringLiteral("Est Replacement Cost $"),
      QStringLiteral("Insurance Policies"),
      QStringLiteral("Willed To"),
      QStringLiteral("Location"),
      QStringLiteral("Room/Area"),
      QStringLiteral("Appraisal done and captured"),
      QStringLiteral("Receipt captured"),
      QStringLiteral("Custom 1"),
      QStringLiteral("Custom 2"),
      QStringLiteral("Custom 3"),
      QStringLiteral("Custom 4"),
      QStringLiteral("Custom 5"),
      QStringLiteral("Custom 6"),
      QStringLiteral("Custom 7"),
      QStringLiteral("Custom 8"),
      QStringLiteral("Custom 9"),
      QStringLiteral("Custom 10"),
      QStringLiteral("Custom 11"),
      QStringLiteral("Custom 12"),
      QStringLiteral("Custom 13"),
      QStringLiteral("Custom 14"),
      QStringLiteral("Custom 15"),
  };
  return captions;
}

// Accepts CR, LF and CRLF endings, even mixed. Empty lines are kept because they hold a position:
// "A\n\nB\n" gives "A", "" and "B".
QStringList splitCaptionLines(const QString& text) {
  QStringList lines;
  QString current;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // The LF of a CRLF pair is stepped over; otherwise "A\r\nB" would yield an empty line in
      // between and push each later caption down a row.
      if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      lines.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  // The last line counts unless the text ended with its line ending (or is empty, which
  // still reads as one empty line).
  if (!current.isEmpty() || lines.isEmpty()) lines.append(current);
  return lines;
}

namespace {

QString singleLine(QString caption) {
  // The pair goes first so that it becomes one space; replacing CR and LF singly would leave two.
  caption.replace(QLatin1String("\r\n"), QLatin1String(" "));
  caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
  caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Other line separators would split the line for readers that honour them.
  caption.replace(QChar(0x2028), QLatin1Char(' '));
  caption.replace(QChar(0x2029), QLatin1Char(' '));
  return caption;
}

}  // namespace

// Writes exactly kFieldCaptionCount lines, with missing captions as empty lines and surplus ones
// dropped. The final line feed adds no extra line when splitCaptionLines reads the text back.
QString formatCaptionFile(const QStringList& captions) {
  QString text;
  for (int row = 0; row < kFieldCaptionCount; ++row) {
    if (row < captions.size()) text += singleLine(captions.at(row));
    text += QLatin1Char('\n');
  }
  return text;
}

QString captionFilePath(const QString& dataFolder) {
  // An empty path tells readCaptionFile that there is no folder to read from.
  if (dataFolder.isEmpty()) return {};
  return QDir(dataFolder).filePath(Module1::gCustomizationFileName);
}

// Each failing path returns with a message for the user, and ok is set only once the whole file is
// written.
CaptionWriteResult writeFieldCaptions(const QString& dataFolder, const QStringList& captions) {
  CaptionWriteResult result;
  if (dataFolder.isEmpty()) {
    const QString lost = Module1::noDataFolderText(QString());
    result.message = lost.isEmpty() ? QStringLiteral("No data folder is set, so the field captions cannot be saved.")
                                    : QStringLiteral("The field captions cannot be saved. ") + lost;
    return result;
  }
  const QString path = captionFilePath(dataFolder);
  QString why;
  if (!platform::writeWholeFile(path, formatCaptionFile(captions).toUtf8(), &why)) {
    result.message = QStringLiteral("The field captions could not be saved to %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
    return result;
  }
  result.ok = true;
  return result;
}

CaptionWriteResult saveFieldCaptions(const QStringList& captions) {
  CaptionWriteResult result = writeFieldCaptions(Module1::gDataFolder, captions);
  // Reloading only after success leaves the grid as it was when the write fails.
  if (result.ok) Module1::loadFieldCaptions();
  return result;
}

}  // namespace settings

namespace Module1 {

namespace {

// The lines of the caption file, or nothing when there is no data folder or the file is
// absent, not a regular file, or cannot be read.
std::optional<QStringList> readCaptionFile() {
  const QString path = settings::captionFilePath(gDataFolder);
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got before an error, so without this check a partly read file
  // would pass for a short one.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  // The decoder drops a leading byte order mark, which would otherwise become part of the first
  // caption.
  QStringDecoder decode(QStringDecoder::Utf8);
  const QString text = decode(bytes);
  return settings::splitCaptionLines(text);
}

}  // namespace

void loadFieldCaptions() {
  // upperRow and upperCol are compared as last indexes: thirty rows and two columns need at least
  // 29 and 1. A grid already large enough is not resized.
  if (gFieldCaptions.upperRow() < settings::kFieldCaptionCount - 1 || gFieldCaptions.upperCol() < 1)
    gFieldCaptions.resize(30, 2);
  const QStringList& defaults = settings::defaultFieldCaptions();
  for (int row = 0; row < settings::kFieldCaptionCount; ++row) gFieldCaptions.at(row, 0) = defaults.at(row);

  const std::optional<QStringList> lines = readCaptionFile();
  if (!lines) {
    for (int row = 0; row < settings::kFieldCaptionCount; ++row) gFieldCaptions.at(row, 1) = defaults.at(row);
    return;
  }
  // Lines beyond the last caption row are ignored. An empty line within range counts as an empty
  // caption and is not replaced by the default.
  const int count = std::min<int>(static_cast<int>(lines->size()), settings::kFieldCaptionCount);
  for (int row = 0; row < count; ++row) gFieldCaptions.at(row, 1) = lines->at(row);
}

// Copies column 1 in row order; the grid must already have been sized, as loadFieldCaptions does.
QStringList currentFieldCaptions() {
  QStringList captions;
  for (int row = 0; row < settings::kFieldCaptionCount; ++row) captions.append(gFieldCaptions.at(row, 1));
  return captions;
}

}  // namespace Module1
