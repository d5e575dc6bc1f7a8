#pragma once
// Text files as the program reads and writes them: UTF-8, lines ending in CR LF, LF or CR;
// writes go through a temporary file so an existing file is never left half written.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/SafeWrite.h"

namespace platform {

// Splits text at CR LF, LF or CR. A final line ending does not start another line, so
// "a\nb\n" gives {"a", "b"} and "" gives no lines.
QStringList splitLines(const QString& text);

// The whole file as text (UTF-8, a leading byte-order mark dropped); nullopt when the
// file is missing or cannot be read.
std::optional<QString> readText(const QString& path);
// Text saved by another program: UTF-16 in either byte order when a byte-order mark says
// so, UTF-8 with or without one, and anything else as Windows-1252, each byte as the
// character it stands for there. The byte-order mark is dropped. A file cut inside its last
// UTF-8 character is not UTF-8; an odd last byte of UTF-16 reads as U+FFFD.
QString decodeForeignText(const QByteArray& bytes);
// The same read from a file a chunk at a time, so that the bytes are never held whole
// beside the text: exactly what decodeForeignText gives for the file's bytes; nullopt when
// the file is missing or unreadable.
std::optional<QString> readForeignText(const QString& path);
// The file's lines as splitLines gives them; nullopt when missing or unreadable.
std::optional<QStringList> readLines(const QString& path);
// The file's raw bytes; nullopt when missing or unreadable.
std::optional<QByteArray> readBytes(const QString& path);

struct WriteResult {
  bool ok = false;
  QString error;  // why it failed; empty on success
  explicit operator bool() const { return ok; }
};

// Creates or replaces the file atomically; on failure the old file stays as it was.
WriteResult writeText(const QString& path, const QString& text);
// Each line followed by lineEnding.
WriteResult writeLines(const QString& path, const QStringList& lines,
                       const QString& lineEnding = QStringLiteral("\n"));
WriteResult writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace platform
