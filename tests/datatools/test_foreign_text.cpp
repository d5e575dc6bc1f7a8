// Files saved by spreadsheets and older programs, read as the characters they were meant as.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/TextFiles.h"

namespace {

QByteArray utf16(const QString& text, bool bigEndian) {
  QByteArray out;
  for (const QChar c : text) {
    const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

}  // namespace

TEST(ForeignText, EachEncodingIsReadAsTheCharactersItMeans) {
  // "Café “déco” €5 Ž’ÿ" with a character beyond Latin-1 in UTF-16 too.
  const QString meant = QString::fromUtf8("Caf\u00E9 \u201Cd\u00E9co\u201D \u20AC5 \u017D\u2019\u00FF\r\n\u6905");
  const QString meant1252 = meant.left(meant.size() - 1);
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  const Case cases[] = {
      {"UTF-8", meant.toUtf8(), meant},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + meant.toUtf8(), meant},
      {"UTF-16 LE", "\xFF\xFE" + utf16(meant, false), meant},
      {"UTF-16 BE", "\xFE\xFF" + utf16(meant, true), meant},
      {"Windows-1252", "Caf\xE9 \x93" "d\xE9" "co\x94 \x80" "5 \x8E\x92\xFF\r\n", meant1252},
      // The bytes Windows-1252 leaves undefined stand for the control characters of their number.
      {"Windows-1252, undefined bytes", "\x81\x8D\x8F\x90\x9D\xA0", QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D\u00A0")},
      {"empty", "", ""},
      // A file's last bytes are read as the rest are: never dropped in silence.
      {"Windows-1252 ending in an accented letter", "Chair\tCaf\xE9", QString::fromUtf8("Chair\tCaf\u00E9")},
      {"UTF-8 cut inside its last character", "Caf\xC3\xA9 \xE2\x82", QString::fromUtf8("Caf\u00C3\u00A9 \u00E2\u201A")},
      {"UTF-8 cut inside a four-byte character", "x\xF0\x9F\x98", QString::fromUtf8("x\u00F0\u0178\u02DC")},
      {"UTF-8 with a mark, a lead byte last", "\xEF\xBB\xBFok\xC3", QString::fromUtf8("ok\u00C3")},
      {"UTF-16 LE of odd length", "\xFF\xFE" + utf16("Caf\u00E9", false) + "A", QString::fromUtf8("Caf\u00E9\uFFFD")},
      {"UTF-16 BE of odd length", "\xFE\xFF" + utf16("Caf\u00E9", true) + "B", QString::fromUtf8("Caf\u00E9\uFFFD")},
      {"UTF-16 mark and one byte", "\xFF\xFE\x41", QString::fromUtf8("\uFFFD")},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(platform::decodeForeignText(c.bytes), c.text) << c.name;
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    EXPECT_EQ(platform::readForeignText(path), std::optional<QString>(c.text)) << c.name;
  }
  EXPECT_FALSE(platform::readForeignText(dir.filePath("missing.txt")));
}

TEST(ForeignText, LargeFilesAreJudgedWhole) {
  // The file is read a chunk at a time: a character split between two chunks is still
  // UTF-8, and a stray byte far into the file makes the whole of it Windows-1252.
  QTemporaryDir dir;
  const QString path = dir.filePath("big.txt");
  QByteArray bytes(3 * 1024 * 1024, 'a');
  for (qsizetype at = 1 << 20; at < bytes.size(); at += 1 << 20) bytes.replace(at - 1, 2, "\xC3\xA9");  // é across each MiB
  const auto write = [&](const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
  };
  write(bytes);
  EXPECT_EQ(platform::readForeignText(path), QString::fromUtf8(bytes));

  bytes[bytes.size() - 10] = '\xE9';
  write(bytes);
  const std::optional<QString> text = platform::readForeignText(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), bytes.size());
  EXPECT_EQ(text->mid(1024 * 1024 - 2, 3), QString::fromUtf8("a\u00C3\u00A9"));
  EXPECT_EQ(text->at(bytes.size() - 10), QChar(0xE9));

  // A character cut off at the file's end whose start lies in the chunk before.
  QByteArray cut(1024 * 1024 + 1, 'a');
  cut.replace(cut.size() - 2, 2, "\xE2\x82");
  write(cut);
  EXPECT_EQ(platform::readForeignText(path), platform::decodeForeignText(cut));
  EXPECT_EQ(platform::readForeignText(path)->right(2), QString::fromUtf8("\u00E2\u201A"));
  // UTF-16 whose odd last byte is a chunk of its own.
  QByteArray odd = "\xFF\xFE" + QByteArray(1024 * 1024 - 2, 'a') + "b";
  write(odd);
  const std::optional<QString> oddText = platform::readForeignText(path);
  ASSERT_TRUE(oddText);
  EXPECT_EQ(*oddText, platform::decodeForeignText(odd));
  EXPECT_EQ(oddText->right(1), QString(QChar::ReplacementCharacter));
}

TEST(ForeignText, TheFileReaderAgreesWithTheWholeTextDecoder) {
  // Short files of the bytes that matter: marks, lead and continuation bytes, bytes that
  // are never UTF-8; every one read alike both ways.
  const char alphabet[] = {'A', '\n', '\0', '\xFF', '\xFE', '\xEF', '\xBB', '\xBF', '\xC3', '\xA9',
                           '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\x80', '\xC0', '\xF5', '\xED', '\xA0'};
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  quint32 seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    QByteArray bytes;
    const int length = static_cast<int>(next() % 9);
    for (int k = 0; k < length; ++k) bytes += alphabet[next() % sizeof alphabet];
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(platform::readForeignText(path), std::optional<QString>(platform::decodeForeignText(bytes)))
        << bytes.toHex(' ').toStdString();
  }
}
