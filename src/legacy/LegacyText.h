#pragma once
// The previous version's data files: every character of them, line ends included, has the
// low eight bits of its code combined with one scrambling byte by exclusive or. These helpers undo (and, for fixtures, redo)
// that scrambling and hold the small text rules every reader shares.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace legacy {

// The one scrambling value and the one marker character of every previous-version file.
inline constexpr unsigned char kScrambleByte = 0x1B;
inline constexpr char16_t kMarker = u'\u0001';

// Combines the low eight bits of every character code with the scrambling value; a code
// above 255 keeps its upper bits. Applying it twice gives the text back.
QString decodeLegacyText(const QString& text);

// A file's text unscrambled: the bytes are read as UTF-8 when the whole file is valid UTF-8,
// otherwise as Latin-1 (so no byte ever becomes a replacement character), and then each
// character is unscrambled.
QString decodeLegacyBytes(const QByteArray& bytes);

// The inverse of decodeLegacyBytes for text that is written as UTF-8 (test fixtures,
// the benchmark's data set).
QByteArray scrambleLegacyText(const QString& text);

// The decoded text of a previous-version file; nullopt when the file is missing, is no
// regular file, or cannot be read.
std::optional<QString> readLegacyFile(const QString& path);

// Text rules of the readers.
void replaceFirst(QString& text, const QString& what, const QString& with);
void removeFirst(QString& text, const QString& what);
// The first marker character directly followed by "<" becomes a plain "<".
void dropMarkerBeforeTag(QString& text);
// Cut at every CR LF; the text after the last separator is one more (possibly empty) line.
QStringList splitAtCrLf(const QString& text);
// Cut at every CR LF, and at every CR that no LF follows.
QStringList splitAtCrOrCrLf(const QString& text);

// The number a text begins with: leading blanks skipped, an optional sign, then digits;
// 0 when there are none. Values beyond the 32-bit range are clamped.
qint64 leadingNumber(const QString& text);

}  // namespace legacy
