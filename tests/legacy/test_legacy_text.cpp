/*
 * Exercises the reading of scrambled legacy text from raw bytes up to a parsed asset list. The
 * tests build stored bytes by combining each character code with 0x1B, then expect the readers to
 * give back the plain text. Combining twice with the same value restores the original, so one
 * operation serves both directions. The later tests cover what follows decoding: cutting lines,
 * dropping a marker, taking a leading number, and treating unreadable files as absent.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LegacyFixture.h"
#include "legacy/LegacyReaders.h"
#include "legacy/LegacyText.h"

using namespace legacy;

namespace {

// The previous version's rule, written out on its own: every character's code (a code point,
// however many bytes or UTF-16 units it takes) has its low eight bits combined with 0x1B.
QString scrambledByTheRule(const QString& text) {
  // Code points, not UTF-16 units: U+1F381 is changed once, to U+1F39A, where working on units
  // would alter both surrogates.
  QList<uint> codes = text.toUcs4();
  for (uint& c : codes) c ^= 0x1B;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
}

}  // namespace

TEST(LegacyText, AccentedAndWideCharactersDecodeCharacterByCharacter) {
  const QString names[] = {
      QStringLiteral("Grand Piano"),           QStringLiteral("Caf\u00e9 No\u00ebl"),
      QStringLiteral("Caf\u00e9 No\u00ebl \u2013 5\u20ac"), QStringLiteral("\u00c5ngstr\u00f6m \u00df \u00ff"),
      QStringLiteral("\u6771\u4eac\u306e\u6642\u8a08"),  QStringLiteral("Gift \U0001F381 box \U0001F600"),
  };
  QTemporaryDir dir;
  for (const QString& name : names) {
    const QString text = "1\r\n" + name + "\r\nk1\r\n";
    const QString scrambled = scrambledByTheRule(text);
    std::vector<std::pair<const char*, QByteArray>> stored{{"UTF-8", scrambled.toUtf8()}};
    bool fitsLatin1 = true;
    // A Latin-1 copy can exist only when the scrambled text stays within 0xFF: é (0xE9) becomes
    // 0xF2 and fits, while € (0x20AC) becomes 0x20B7 and leaves UTF-8 alone.
    for (QChar c : scrambled) fitsLatin1 = fitsLatin1 && c.unicode() <= 0xFF;
    if (fitsLatin1) stored.emplace_back("Latin-1", scrambled.toLatin1());
    for (const auto& [encoding, bytes] : stored) {
      SCOPED_TRACE(name.toStdString() + " stored as " + encoding);
      const QString path = dir.filePath("assets.dat");
      ASSERT_TRUE(legacyfx::writeBytes(path, bytes));
      // The path is reused for both encodings, so a fresh list keeps entries of the previous pass
      // out of the count.
      LegacyAssetList list;
      ASSERT_TRUE(readAssetList(path, list));
      ASSERT_EQ(list.entries.size(), 1u);
      EXPECT_EQ(list.entries[0].name, name);
      EXPECT_EQ(list.entries[0].key, "k1");
    }
  }
}

TEST(LegacyText, ScrambledBytesDecodeBackToTheirText) {
  const QString texts[] = {QString(), QStringLiteral("Piano\r\nLamp\r\n"), QStringLiteral("Café – 5 €"),
                           QString(QChar(kMarker)) + QStringLiteral("<name>x</name>")};
  for (const QString& text : texts) {
    const QByteArray stored = scrambleLegacyText(text);
    // 0x1B touches the low five bits alone, so a code stays in the range that takes the same
    // number of UTF-8 bytes: é stays at two, € at three.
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
  // CR LF counts as one end, so no empty line appears between b and c; the closing CR still yields
  // a last empty entry.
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
  // Two spaces remain, because the name is cut out and the blanks on both sides stay.
  EXPECT_EQ(u, "x  blank.jpg");
}

TEST(LegacyText, LeadingNumber) {
  // Leading blanks and a sign are accepted, and reading stops at the first non-digit. Too large a
  // number is held at 2147483647, and a sign parted from its digits gives 0.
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
  // A folder exists under its path but has no bytes to read.
  QDir(dir.path()).mkdir("folder.dat");
  EXPECT_FALSE(readLegacyFile(dir.filePath("folder.dat")).has_value());
  EXPECT_FALSE(readLegacyFile(QString()).has_value());
}
