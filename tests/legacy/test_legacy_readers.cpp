/*
 * Checks how the text of old data files is turned into lists, rows and fields. Most tests build
 * plain text in memory, mostly with the legacyfx helpers, pass it to a parse function and compare
 * the result by index; the asset reader test instead writes scrambled files into a temporary
 * folder and reads them back by key. What places a value differs by format: the line's position
 * decides for categories, policies, locations and custom fields, while the closing tag decides for
 * the fields of an asset file. Short or empty input is expected to leave values empty rather than
 * raise an error. The tests share no state, so their order does not matter.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LegacyFixture.h"
#include "legacy/LegacyReaders.h"

using namespace legacy;
using legacyfx::CRLF;

namespace {

// Fills the fields in the order the struct declares them. The value and purchase date are derived
// from the key, so a record mixed with another one shows at once: key "b" must come with "v-b" and
// "date-b".
LegacyAssetEntry entry(const QString& name, const QString& key) {
  return {name, key, "v-" + key, "1", "2", "date-" + key, "3"};
}
QStringList names(const LegacyAssetList& list) {
  QStringList out;
  for (const auto& e : list.entries) out << e.name;
  return out;
}

}  // namespace

// The names are given out of order and with one in lower case. Ordering by character code would
// give Bicycle, Piano, lamp; ignoring case puts lamp before Piano. The key, value and date are
// then checked to have moved along with their name.
TEST(AssetListReader, SortsByNameKeepingEachRecordTogether) {
  const LegacyAssetList list =
      parseAssetList(legacyfx::assetListText({entry("Piano", "p"), entry("lamp", "l"), entry("Bicycle", "b")}));
  ASSERT_TRUE(list.counted);
  EXPECT_EQ(names(list), (QStringList{"Bicycle", "lamp", "Piano"}));  // letters compared without case
  const LegacyAssetEntry& first = list.entries[0];
  EXPECT_EQ(first.key, "b");
  EXPECT_EQ(first.value, "v-b");
  EXPECT_EQ(first.purchased, "date-b");
  EXPECT_EQ(list.entries[2].key, "p");
}

// Names are compared untrimmed, so " Same " with its leading blank sorts ahead of the others.
// "Same", "same" and "Same" are equal without case and must stay in file order, which needs a
// stable sort: keys 1, 2, 4 after 3.
TEST(AssetListReader, EqualNamesKeepFileOrderAndValuesKeepTheirBlanks) {
  const LegacyAssetList list = parseAssetList(
      legacyfx::assetListText({entry("Same", "1"), entry("same", "2"), entry(" Same ", "3"), entry("Same", "4")}));
  QStringList keys;
  for (const auto& e : list.entries) keys << e.key;
  EXPECT_EQ(keys, (QStringList{"3", "1", "2", "4"}));
  EXPECT_EQ(list.entries[0].name, " Same ");
}

TEST(AssetListReader, CountsAndShortOrLongFiles) {
  // This text starts with its count, 2. The last two cases add the same unfinished record, C with
  // key c: under count 2 it is never reached, and once a copy has its first character replaced by
  // 3 it becomes the third entry.
  const QString two = legacyfx::assetListText({entry("A", "a"), entry("B", "b")});
  struct Case {
    const char* what;
    QString text;
    // Tells whether the first line could be read as a number, not whether records followed: "0"
    // and "-2" are counted with no entries, while "three" is not counted even though a record is
    // there.
    bool counted;
    // The smaller of the whole part of the count and the records present, and never below zero:
    // "1.7" with two records gives 1, and "2000000" with two records gives 2.
    int entries;
  } cases[] = {
      {"count 0", legacyfx::assetListText({}, "0"), true, 0},
      {"negative count", legacyfx::assetListText({entry("A", "a")}, "-2"), true, 0},
      {"not a number", legacyfx::assetListText({entry("A", "a")}, "three"), false, 0},
      {"count line \"nan\"", legacyfx::assetListText({entry("A", "a")}, "nan"), false, 0},
      {"empty file", QString(), false, 0},
      {"more lines than the count needs", legacyfx::assetListText({entry("A", "a"), entry("B", "b")}, "1"), true, 1},
      {"count beyond the records present", legacyfx::assetListText({entry("A", "a"), entry("B", "b")}, "2000000"),
       true, 2},
      {"fractional count", legacyfx::assetListText({entry("A", "a"), entry("B", "b")}, "1.7"), true, 1},
      {"last record cut after its key", two + "C" + CRLF + "c", true, 2},
      {"count 3, last record ends right after its key line",
       QString(two).replace(0, 1, "3") + "C" + CRLF + "c", true, 3},
  };
  for (const Case& c : cases) {
    const LegacyAssetList list = parseAssetList(c.text);
    EXPECT_EQ(list.counted, c.counted) << c.what;
    EXPECT_EQ(static_cast<int>(list.entries.size()), c.entries) << c.what;
  }
  // A record whose later lines are missing is taken with those values empty.
  const LegacyAssetList cut = parseAssetList("2" + CRLF + "A" + CRLF + "a" + CRLF + "1" + CRLF + "B" + CRLF + "b");
  // The count asks for two records, but the lines A, a, 1, B and b all belong to the first, so B
  // is not taken as a second name. The assertion stops the test here on a wrong size, because the
  // next lines index entry 0.
  ASSERT_EQ(cut.entries.size(), 1u);
  EXPECT_EQ(cut.entries[0].value, "1");
  EXPECT_EQ(cut.entries[0].category, "");
}

TEST(AssetListReader, FirstMarkerIsRemoved) {
  const QString m{QChar(kMarker)};
  // The marker stands before the count, so it has to be removed before that line is read as a
  // number. The record also ends after its key and is still taken.
  const LegacyAssetList list = parseAssetList(m + "1" + CRLF + "Lamp" + m + CRLF + "k" + CRLF);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].name, "Lamp" + m);  // only the first one goes
}

TEST(CategoryReader, LinesKeepTheirNumbers) {
  const QString m{QChar(kMarker)};
  QStringList lines{m + "Furniture", "", "  ", "Tools "};
  // Index i holds "C" followed by i + 1, so a shifted row is visible in its own text. The forty
  // lines run past index 30, the last row expected to be kept.
  for (int i = 4; i < 40; ++i) lines << QStringLiteral("C%1").arg(i + 1);
  const CategoryNames rows = parseCategories(lines.join(CRLF));
  EXPECT_EQ(rows[0], "Furniture");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "  ");
  EXPECT_EQ(rows[3], "Tools ");
  EXPECT_EQ(rows[30], "C31");  // pieces past the 31st are dropped

  // Lines ended by LF alone are one piece.
  EXPECT_EQ(parseCategories("a\nb")[0], "a\nb");
  // A path with no file behind it yields empty names, not an error.
  EXPECT_EQ(readCategories("/nonexistent/catinfo.dat")[0], "");
}

TEST(PolicyReader, ValuesLandByLinePosition) {
  QStringList values;
  for (int i = 0; i < 65; ++i) values << QStringLiteral("v%1").arg(i);
  // The outer blanks and the entity must come back exactly as written: the value is neither
  // trimmed nor decoded.
  values[3] = " A &amp; B ";
  const PolicyValues rows = parsePolicies(legacyfx::policyFileText(values));
  for (int i = 0; i < 65; ++i) EXPECT_EQ(rows[i], i == 3 ? " A &amp; B " : QStringLiteral("v%1").arg(i)) << i;
  EXPECT_EQ(rows[65], "");

  // A short file fills what it reaches; extra lines past row 65 are dropped.
  const PolicyValues shortRows = parsePolicies("<?xml version='1.0'?>" + CRLF + "<insuranceinfo>" + CRLF +
                                               "<ins1company>Acme</ins1company>" + CRLF + "</insuranceinfo>");
  // The first two lines are headers, so the third line fills row 0. The closing insuranceinfo line
  // that follows falls on row 1 and must leave it empty, not store its tag.
  EXPECT_EQ(shortRows[0], "Acme");
  EXPECT_EQ(shortRows[1], "");
  QString longText = legacyfx::policyFileText(values);
  for (int i = 0; i < 20; ++i) longText += "extra" + CRLF;
  EXPECT_EQ(parsePolicies(longText)[64], "v64");
  // An empty file or one without CR LF stores nothing.
  EXPECT_EQ(parsePolicies(QString())[0], "");
  // Four letters are used so that a wrong split would show: if LF ended a line, "c" would be the
  // third line and land in row 0.
  EXPECT_EQ(parsePolicies("a\nb\nc\nd")[0], "");
}

// The TAB and "blank.jpg" are each removed once from the whole text, not once per row. That is why
// both are planted twice: rows 0 and 11 lose them, rows 1 and 21 keep them.
TEST(LocationReader, TagsBlankPictureAndFirstTabGo) {
  QStringList values;
  for (int i = 0; i < 52; ++i) values << QStringLiteral("v%1").arg(i);
  values[0] = "\tPat";
  values[1] = "\tHome Org";
  values[11] = "blank.jpg";
  values[21] = "blank.jpg";
  const LocationValues rows = parseLocations(legacyfx::locationFileText(values));
  EXPECT_EQ(rows[0], "Pat");          // the first TAB of the text goes
  EXPECT_EQ(rows[1], "\tHome Org");   // later ones stay
  EXPECT_EQ(rows[2], "v2");
  EXPECT_EQ(rows[11], "");            // the first "blank.jpg" goes
  EXPECT_EQ(rows[21], "blank.jpg");
  EXPECT_EQ(rows[51], "v51");
  EXPECT_EQ(rows[52], "");

  // Thirty lines beyond the 52 values must neither overwrite row 51 nor break the parser.
  QString longText = legacyfx::locationFileText(values);
  for (int i = 0; i < 30; ++i) longText += "sixth location" + CRLF;
  EXPECT_EQ(parseLocations(longText)[51], "v51");
}

TEST(AssetFileReader, FieldsAreFoundByClosingTag) {
  AssetFieldValues f;
  parseAssetFile(legacyfx::assetFileText({{"name", " Piano "},
                                          {"room", "Den"},
                                          {"assetnum", "A-7"},
                                          {"appraisalDone", "1"},
                                          {"receiptCaptured", "0"},
                                          {"locationID", "3"},
                                          {"catID", "4"},
                                          {"images1", "k-1.jpg"},
                                          {"other", "misc"}}),
                 f);
  EXPECT_EQ(f[field::Name], " Piano ");
  EXPECT_EQ(f[field::Room], "Den");
  EXPECT_EQ(f[field::AssetNum], "A-7");
  EXPECT_EQ(f[field::Appraisal], "1");
  EXPECT_EQ(f[field::Receipt], "0");
  EXPECT_EQ(f[field::Other], "misc");
  // These rows stay empty although the file also carries locationID, catID and images1.
  for (int r : {6, 10, 14, 20, 25, 27}) EXPECT_EQ(f[r], "") << r;
}

TEST(AssetFileReader, OddLines) {
  const QString m{QChar(kMarker)};
  QStringList lines{"<name>line 0</name>", "<name>line 1</name>", "\t<name>Lamp</name> ",
                    "<serial>S</serial><model>M</model>", "<room>first</room>", "<room>second</room>",
                    "value only</model>", "<description>no closing tag", "<price>x</price>",
                    "<wherepurchased>A ^~^ B</wherepurchased>"};
  while (lines.size() < 29) lines << "";
  // The padding above puts this at index 29, which is past the last line read, so Other stays
  // empty although the line is well formed.
  lines << "<other>line 29</other>";
  AssetFieldValues f;
  parseAssetFile(m + lines.join(CRLF), f);
  // Only the tags are taken out; the TAB before them and the blank after them remain part of the
  // value.
  EXPECT_EQ(f[field::Name], "\tLamp ");
  // The line goes to the field of its first closing tag, and just that field's tags are stripped,
  // so the model element stays inside the serial value.
  EXPECT_EQ(f[field::Serial], "S<model>M</model>");
  // When a field occurs twice, the later line replaces the earlier one.
  EXPECT_EQ(f[field::Room], "second");
  // The closing tag alone is enough to identify the field; the description line, which has only an
  // opening tag, stores nothing.
  EXPECT_EQ(f[field::Model], "value only");
  EXPECT_EQ(f[field::Description], "");
  EXPECT_EQ(f[field::WherePurchased], "A ^~^ B");  // only CR LF ends a line
  EXPECT_EQ(f[field::Other], "");

  // A file of three lines reads what it has; an empty one nothing.
  AssetFieldValues shortFile;
  parseAssetFile("a" + CRLF + "b" + CRLF + "<name>N</name>", shortFile);
  EXPECT_EQ(shortFile[field::Name], "N");
  AssetFieldValues empty;
  parseAssetFile(QString(), empty);
  EXPECT_EQ(empty[field::Name], "");
}

TEST(CustomFileReader, LinesByNumberWithCrOrCrLfEnds) {
  QStringList values;
  for (int i = 1; i <= 12; ++i) values << QStringLiteral("c%1").arg(i);
  values[3] = "";
  for (const QString& end : {QStringLiteral("\r"), QStringLiteral("\r\n")}) {
    CustomFieldValues c;
    parseCustomFile(legacyfx::customFileText(values, end), c);
    EXPECT_EQ(c[0], "c1");
    EXPECT_EQ(c[3], "");
    EXPECT_EQ(c[11], "c12");
    EXPECT_EQ(c[12], "");
  }
  // The line's number decides, and a line with two fields keeps both values.
  CustomFieldValues c;
  // Two header lines come first, so the third line is c[0] whatever its tag says: custom5 lands
  // there, not in c[4]. The fourth line is c[1], where both pairs of tags go and "a" and "b" join
  // to "ab".
  parseCustomFile("h\rh\r<custom5>five</custom5>\r<custom2>a</custom2><custom3>b</custom3>\r", c);
  EXPECT_EQ(c[0], "five");
  EXPECT_EQ(c[1], "ab");
  EXPECT_EQ(c[2], "");
}

TEST(AssetReader, FilesOfOneKey) {
  // The folder and its files are deleted when this object is destroyed, so it has to outlive every
  // read below.
  QTemporaryDir dir;
  const QString folder = dir.path();
  // A key maps to two files, asset-<key>.dat for the fields and asset-<key>C.dat for the custom
  // values. They are stored scrambled, so these checks also cover the decoding that the parser
  // tests bypass.
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-k1.dat", legacyfx::assetFileText({{"name", "Piano"}})));
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-k1C.dat", legacyfx::customFileText({"one"})));
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-k2C.dat", legacyfx::customFileText({"orphan"})));
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-k3.dat", QString()));

  const LegacyAsset k1 = readAsset(folder, "k1");
  EXPECT_TRUE(k1.found);
  EXPECT_EQ(k1.fields[field::Name], "Piano");
  EXPECT_EQ(k1.custom[0], "one");

  const LegacyAsset k2 = readAsset(folder, "k2");  // no asset file, custom values still read
  EXPECT_FALSE(k2.found);
  EXPECT_EQ(k2.custom[0], "orphan");

  const LegacyAsset k3 = readAsset(folder, "k3");  // empty file: found, nothing stored
  EXPECT_TRUE(k3.found);
  EXPECT_EQ(k3.fields[field::Name], "");

  QDir(folder).mkdir("asset-k4.dat");  // a folder is no asset file
  EXPECT_FALSE(readAsset(folder, "k4").found);
  EXPECT_FALSE(readAsset(folder, "../" + QFileInfo(folder).fileName() + "/asset-k1").found);

  // A key with a slash never reads a file, even one it would reach; a backslash is an
  // ordinary character of the name.
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-../x.dat", legacyfx::assetFileText({{"name", "reached"}})));
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-../xC.dat", legacyfx::customFileText({"reached"})));
  // "asset-.." is an ordinary folder name, so the path built from this key leads to the files just
  // written. An empty result therefore shows that the key was refused, not that nothing was there.
  const LegacyAsset climber = readAsset(folder, "../x");
  EXPECT_FALSE(climber.found);
  // Tells a refused key from a missing file. Unlike k2, whose custom values are read without an
  // asset file, a refused key skips the custom file too.
  EXPECT_TRUE(climber.outside);
  EXPECT_EQ(climber.custom[0], "");
  ASSERT_TRUE(legacyfx::writeScrambled(folder + "/asset-a\\b.dat", legacyfx::assetFileText({{"name", "Back"}})));
  const LegacyAsset back = readAsset(folder, "a\\b");
  EXPECT_TRUE(back.found);
  EXPECT_EQ(back.fields[field::Name], "Back");
}
