#include "legacy/LegacyText.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <limits>

#include "platform/TextFiles.h"

namespace legacy {

QString decodeLegacyText(const QString& text) {
  QString out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = QChar(static_cast<char16_t>(text.at(i).unicode() ^ kScrambleByte));
  return out;
}

namespace {
QByteArray unscramble(const QByteArray& bytes) {
  QByteArray out(bytes.size(), Qt::Uninitialized);
  const char* in = bytes.constData();
  char* dst = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) dst[i] = static_cast<char>(static_cast<unsigned char>(in[i]) ^ kScrambleByte);
  return out;
}
}  // namespace

QString decodeLegacyBytes(const QByteArray& bytes) {
  const QByteArray plain = unscramble(bytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(plain);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(plain);
}

QByteArray scrambleLegacyText(const QString& text) { return unscramble(text.toUtf8()); }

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
  constexpr qint64 limit = std::numeric_limits<qint32>::max();
  qint64 value = 0;
  for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
    value = std::min<qint64>(limit + 1, value * 10 + (text.at(i).unicode() - u'0'));
  if (negative) return -std::min(value, limit + 1);
  return std::min(value, limit);
}

}  // namespace legacy
