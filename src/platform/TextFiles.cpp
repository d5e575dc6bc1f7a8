#include "platform/TextFiles.h"

#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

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

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined stand for the control
// characters of the same number, as Windows itself reads them. Every other byte is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar* appendWindows1252(QChar* out, QByteArrayView bytes) {
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    *out++ = QChar(u >= 0x80 && u < 0xA0 ? kWindows1252High[u - 0x80] : char16_t(u));
  }
  return out;
}

enum class ForeignEncoding { Utf8, Utf16LE, Utf16BE };

// The encoding a byte-order mark names, and the mark's length.
ForeignEncoding encodingByMark(QByteArrayView head, qsizetype& markLength) {
  if (head.startsWith("\xFF\xFE")) {
    markLength = 2;
    return ForeignEncoding::Utf16LE;
  }
  if (head.startsWith("\xFE\xFF")) {
    markLength = 2;
    return ForeignEncoding::Utf16BE;
  }
  markLength = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  return ForeignEncoding::Utf8;
}

QStringDecoder decoderFor(ForeignEncoding e, QStringDecoder::Flags flags) {
  switch (e) {
    case ForeignEncoding::Utf16LE:
      return QStringDecoder(QStringDecoder::Utf16LE, flags);
    case ForeignEncoding::Utf16BE:
      return QStringDecoder(QStringDecoder::Utf16BE, flags);
    case ForeignEncoding::Utf8:
      break;
  }
  return QStringDecoder(QStringDecoder::Utf8, flags);
}

constexpr qint64 kReadChunk = 1 << 20;

bool isUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether the bytes end inside a UTF-8 character: a lead byte followed by fewer continuation
// bytes than it announces. A decoder fed a chunk at a time keeps those bytes for the next
// chunk and drops them silently when none comes.
bool endsInsideUtf8Character(QByteArrayView bytes) {
  qsizetype k = bytes.size();
  int continuations = 0;
  while (k > 0 && continuations < 3 && isUtf8Continuation(static_cast<unsigned char>(bytes[k - 1]))) {
    --k;
    ++continuations;
  }
  if (k == 0) return false;
  const auto lead = static_cast<unsigned char>(bytes[k - 1]);
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return continuations + 1 < length;
}

// Decodes the rest of file into text, whose size is a bound on the characters it can
// give; returns the characters written, -1 when UTF-8 turns out invalid, nullopt on a
// read error. The result is what decodeForeignText gives for the same bytes.
std::optional<qsizetype> decodeFile(QFile& file, ForeignEncoding e, bool windows1252, QString& text) {
  QStringDecoder decoder = decoderFor(e, QStringDecoder::Flag::Default);
  // No larger than the file, so a short file costs no full chunk.
  QByteArray chunk(std::clamp<qint64>(file.size() - file.pos(), 1, kReadChunk), Qt::Uninitialized);
  qsizetype at = 0;
  qint64 total = 0;
  QByteArray last;  // the final bytes read, which may hold a character the file cuts off
  for (;;) {
    const qint64 n = file.read(chunk.data(), chunk.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    total += n;
    if (at + n > text.size()) text.resize(at + n);  // the file grew while it was read
    const QByteArrayView bytes(chunk.constData(), n);
    QChar* out = text.data() + at;
    out = windows1252 ? appendWindows1252(out, bytes) : decoder.appendToBuffer(out, bytes);
    at = out - text.constData();
    if (windows1252) continue;
    if (e == ForeignEncoding::Utf8 && decoder.hasError()) return -1;
    last.append(bytes.last(std::min<qsizetype>(n, 3)));
    last = last.right(3);
  }
  if (windows1252) return at;
  // The decoder keeps a character the file cuts off without a word: such an end is not
  // UTF-8, and the odd last byte of UTF-16 is a replacement character, as read whole.
  if (e == ForeignEncoding::Utf8) return endsInsideUtf8Character(last) ? -1 : at;
  if (total % 2 != 0) {
    if (at == text.size()) text.resize(at + 1);
    text[at++] = QChar::ReplacementCharacter;
  }
  return at;
}

}  // namespace

QString decodeForeignText(const QByteArray& bytes) {
  qsizetype mark = 0;
  const ForeignEncoding e = encodingByMark(bytes, mark);
  const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
  QStringDecoder decoder = decoderFor(e, QStringDecoder::Flag::Stateless);
  if (e != ForeignEncoding::Utf8) {
    // An odd last byte is half a character: shown as a replacement, never dropped.
    QString text = decoder.decode(body.first(body.size() & ~qsizetype(1)));
    if (body.size() % 2 != 0) text += QChar::ReplacementCharacter;
    return text;
  }
  QString text = decoder.decode(body);
  if (!decoder.hasError()) return text;
  text.resize(body.size());
  text.resize(appendWindows1252(text.data(), body) - text.constData());
  return text;
}

std::optional<QString> readForeignText(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  qsizetype mark = 0;
  const ForeignEncoding e = encodingByMark(f.peek(3), mark);
  if (!f.seek(mark)) return std::nullopt;
  const qint64 body = std::max<qint64>(f.size() - mark, 0);
  // Never more characters than bytes, and half as many in UTF-16.
  QString text(e == ForeignEncoding::Utf8 ? body : body / 2 + 1, Qt::Uninitialized);
  std::optional<qsizetype> length = decodeFile(f, e, false, text);
  if (length && *length < 0) {  // not UTF-8 after all
    if (!f.seek(mark)) return std::nullopt;
    length = decodeFile(f, e, true, text);
  }
  if (!length || f.error() != QFileDevice::NoError) return std::nullopt;
  text.resize(*length);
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
