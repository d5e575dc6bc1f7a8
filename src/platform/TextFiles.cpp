#include "platform/TextFiles.h"

#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

QStringList splitLines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

std::optional<QByteArray> readBytes(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

std::optional<QString> readText(const QString& path) {
  std::optional<QByteArray> bytes = readBytes(path);
  if (!bytes) return std::nullopt;
  QString text = QString::fromUtf8(*bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

std::optional<QStringList> readLines(const QString& path) {
  std::optional<QString> text = readText(path);
  if (!text) return std::nullopt;
  return splitLines(*text);
}

WriteResult writeBytes(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return {false, QStringLiteral("No file name given.")};
  // Unbuffered with every write checked: a buffered save can commit a cut file on a full disk.
  QString why;
  if (!writeWholeFile(path, bytes, &why)) return {false, why};
  return {true, QString()};
}

WriteResult writeText(const QString& path, const QString& text) {
  return writeBytes(path, text.toUtf8());
}

WriteResult writeLines(const QString& path, const QStringList& lines, const QString& lineEnding) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += lineEnding;
  }
  return writeText(path, text);
}

}  // namespace platform
