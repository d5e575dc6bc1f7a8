#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LegacyFixture.h"
#include "legacy/LegacyText.h"

using namespace legacy;

TEST(LegacyText, ScrambledBytesDecodeBackToTheirText) {
  const QString texts[] = {QString(), QStringLiteral("Piano\r\nLamp\r\n"), QStringLiteral("Café – 5 €"),
                           QString(QChar(kMarker)) + QStringLiteral("<name>x</name>")};
  for (const QString& text : texts) {
    const QByteArray stored = scrambleLegacyText(text);
    EXPECT_EQ(stored.size(), text.toUtf8().size());
    EXPECT_EQ(decodeLegacyBytes(stored), text) << text.toStdString();
  }
  // A stored CR LF is no line end: it decodes to two other characters.
  EXPECT_EQ(decodeLegacyBytes("\r\n"), QString(QChar(0x0D ^ 0x1B)) + QChar(0x0A ^ 0x1B));
}

TEST(LegacyText, BytesThatAreNoUtf8ReadAsLatin1WithoutReplacementCharacters) {
  QByteArray plain("Caf\xE9 \xFF end");  // Latin-1, not valid UTF-8
  QByteArray stored = plain;
  for (char& c : stored) c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleByte);
  const QString text = decodeLegacyBytes(stored);
  EXPECT_EQ(text, QString::fromLatin1(plain));
  EXPECT_FALSE(text.contains(QChar(QChar::ReplacementCharacter)));
}

TEST(LegacyText, CharacterDecodingKeepsLengthAndUndoesItself) {
  const QString text = QStringLiteral("A\r\n\u00e9\u20ac");
  const QString once = decodeLegacyText(text);
  EXPECT_EQ(once.size(), text.size());
  EXPECT_EQ(once.at(0), QChar(u'A' ^ 0x1B));
  EXPECT_EQ(once.at(4), QChar(0x20ac ^ 0x1B));  // the upper bits stay
  EXPECT_EQ(decodeLegacyText(once), text);
  EXPECT_EQ(decodeLegacyText(QString()), QString());
}

TEST(LegacyText, LineSplitting) {
  EXPECT_EQ(splitAtCrLf("a\r\nb\r\n"), (QStringList{"a", "b", ""}));
  EXPECT_EQ(splitAtCrLf("a\nb"), (QStringList{"a\nb"}));
  EXPECT_EQ(splitAtCrOrCrLf("a\rb\r\nc\r"), (QStringList{"a", "b", "c", ""}));
  EXPECT_EQ(splitAtCrOrCrLf("a\nb"), (QStringList{"a\nb"}));  // a lone LF ends no line
}

TEST(LegacyText, FirstOccurrenceRules) {
  const QString m{QChar(kMarker)};
  QString t = m + "<a>" + m + "<b>";
  dropMarkerBeforeTag(t);
  EXPECT_EQ(t, "<a>" + m + "<b>");
  QString u = "x blank.jpg blank.jpg";
  removeFirst(u, "blank.jpg");
  EXPECT_EQ(u, "x  blank.jpg");
}

TEST(LegacyText, LeadingNumber) {
  const std::pair<const char*, qint64> cases[] = {
      {"2", 2},   {"  15abc", 15}, {"+3", 3},  {"-4", -4},  {"", 0},    {"x7", 0},
      {"007", 7}, {"1.9", 1},      {" \t31", 31}, {"99999999999", 2147483647}, {"- 3", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(leadingNumber(QString::fromUtf8(text)), value) << text;
}

TEST(LegacyText, MissingOrUnreadableFilesReadAsAbsent) {
  QTemporaryDir dir;
  ASSERT_TRUE(legacyfx::writeScrambled(dir.filePath("f.dat"), "hello"));
  EXPECT_EQ(readLegacyFile(dir.filePath("f.dat")).value_or("absent"), "hello");
  EXPECT_FALSE(readLegacyFile(dir.filePath("missing.dat")).has_value());
  QDir(dir.path()).mkdir("folder.dat");
  EXPECT_FALSE(readLegacyFile(dir.filePath("folder.dat")).has_value());
  EXPECT_FALSE(readLegacyFile(QString()).has_value());
}
