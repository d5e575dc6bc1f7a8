/*
 * Turns the scrambled bytes of a data file into plain text and supplies the small editing, cutting
 * and number rules used on it. A file passes from readLegacyFile through decodeLegacyBytes, which
 * settles the character encoding, into decodeLegacyText, which undoes the scrambling. The
 * functions keep no state between calls, and the replace and remove helpers change the caller's
 * string in place.
 */
#include "legacy/LegacyText.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <limits>

#include "platform/TextFiles.h"

namespace legacy {

// The scrambling acts on whole characters: a character outside the first plane (two UTF-16
// units) is combined as one code, never unit by unit.
QString decodeLegacyText(const QString& text) {
  QString out(text.size(), Qt::Uninitialized);
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  char16_t* dst = reinterpret_cast<char16_t*>(out.data());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
      // The exclusive or touches only the low five bits, so the code stays in its plane and still
      // needs two units; the output keeps the input's length. In the branch below, 'A' (0x41)
      // becomes 'Z' (0x5A) and back.
      const char32_t code = QChar::surrogateToUcs4(c, in[i + 1]) ^ kScrambleByte;
      dst[i] = QChar::highSurrogate(code);
      dst[i + 1] = QChar::lowSurrogate(code);
      ++i;
    } else {
      // A lone surrogate stays one: its low bits change, its kind does not.
      dst[i] = static_cast<char16_t>(c ^ kScrambleByte);
    }
  }
  return out;
}

QString decodeLegacyBytes(const QByteArray& bytes) {
  // Every character of the file counts, a leading byte-order mark included.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8.decode(bytes);
  // One invalid sequence sends the whole file to Latin-1, so a text never mixes the two readings.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return decodeLegacyText(text);
}

QByteArray scrambleLegacyText(const QString& text) { return decodeLegacyText(text).toUtf8(); }

std::optional<QString> readLegacyFile(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
  const std::optional<QByteArray> bytes = platform::readBytes(path);
  if (!bytes) return std::nullopt;
  return decodeLegacyBytes(*bytes);
}

void replaceFirst(QString& text, const QString& what, const QString& with) {
  const qsizetype at = text.indexOf(what);
  if (at >= 0) text.replace(at, what.size(), with);
}

void removeFirst(QString& text, const QString& what) { replaceFirst(text, what, QString()); }

void dropMarkerBeforeTag(QString& text) {
  replaceFirst(text, QString(QChar(kMarker)) + u'<', QStringLiteral("<"));
}

QStringList splitAtCrLf(const QString& text) { return text.split(QStringLiteral("\r\n")); }

QStringList splitAtCrOrCrLf(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != u'\r') continue;
    lines << text.mid(start, i - start);
    // Stepping over the LF makes CR LF one separator: "a\rb\r\nc" gives a, b and c. An LF without
    // a CR before it stays inside its line.
    if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  lines << text.mid(start);
  return lines;
}

qint64 leadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
    negative = text.at(i) == u'-';
    ++i;
  }
  // The running value stops at limit + 1 = 2147483648, so a long row of digits cannot overflow.
  // That extra one is the magnitude of the lowest negative result: "-99999999999" gives
  // -2147483648, the same digits without the sign 2147483647.
  constexpr qint64 limit = std::numeric_limits<qint32>::max();
  qint64 value = 0;
  for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
    value = std::min<qint64>(limit + 1, value * 10 + (text.at(i).unicode() - u'0'));
  if (negative) return -std::min(value, limit + 1);
  return std::min(value, limit);
}

}  // namespace legacy
