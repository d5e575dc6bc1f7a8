/*
 * Pins down how thirty field captions travel between customization.pref and
 * Module1::gFieldCaptions, where column 0 holds the defaults and column 1 the captions in use. One
 * line of the file belongs to one row, so the loading tests write raw bytes, call
 * loadFieldCaptions and look at single rows. The saving tests start from a list of captions and
 * check file and table together. A load does not clear the rows it fails to reach, so what an
 * earlier load left behind matters, and tests that need a fresh table call initModule first.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "settings/FieldCaptions.h"

namespace {

using settings::defaultFieldCaptions;

class FieldCaptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
  }
  void TearDown() override { Module1::initModule(); }

  QString captionFile() const { return dir_.filePath(QStringLiteral("customization.pref")); }

  // Returns void because the ASSERT macros need it. A failed one leaves just this helper, and the
  // calling test runs on.
  void writeFile(const QByteArray& bytes) const {
    QFile f(captionFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  QByteArray readFile() const {
    QFile f(captionFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static QByteArray numberedLines(int count, const char* ending, bool finalEnding) {
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
      text += "Line " + QByteArray::number(i);
      if (i < count || finalEnding) text += ending;
    }
    return text;
  }

  static QString current(int row) { return Module1::gFieldCaptions.at(row, 1); }
  static QString fallback(int row) { return Module1::gFieldCaptions.at(row, 0); }

  QTemporaryDir dir_;
};

TEST_F(FieldCaptionsTest, DefaultsAreTheThirtyEditorCaptions) {
  const QStringList& d = defaultFieldCaptions();
  ASSERT_EQ(d.size(), 30);
  EXPECT_EQ(d.at(0), "Asset Name");
  EXPECT_EQ(d.at(2), "Serial #");
  EXPECT_EQ(d.at(7), "Price $");
  EXPECT_EQ(d.at(8), "Est Replacement Cost $");
  EXPECT_EQ(d.at(12), "Room/Area");
  EXPECT_EQ(d.at(13), "Appraisal done and captured");
  EXPECT_EQ(d.at(14), "Receipt captured");
  EXPECT_EQ(d.at(15), "Custom 1");
  EXPECT_EQ(d.at(29), "Custom 15");
}

TEST_F(FieldCaptionsTest, WithoutAFileBothColumnsHoldTheDefaults) {
  // No file in the folder, no data folder at all, and a caption "file" that cannot be read.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    // Without a reset the captions of the previous pass would hide a load that did nothing.
    Module1::initModule();
    Module1::gDataFolder = dir_.path();
    if (variant == 1) Module1::gDataFolder.clear();
    if (variant == 2) {
      // A directory of that name exists but cannot be opened as a file, even by a user whom file
      // permissions would not stop.
      ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("customization.pref")));
    }
    Module1::loadFieldCaptions();
    for (int row = 0; row < 30; ++row) {
      EXPECT_EQ(fallback(row), defaultFieldCaptions().at(row));
      EXPECT_EQ(current(row), defaultFieldCaptions().at(row));
    }
    // Row 30 is the first one past the captions.
    EXPECT_TRUE(Module1::gFieldCaptions.at(30, 1).isEmpty());
  }
}

TEST_F(FieldCaptionsTest, ThirtyLinesGiveThirtyCaptionsWhateverTheLineEnding) {
  struct Case { const char* ending; bool finalEnding; };
  for (const Case c : {Case{"\n", true}, Case{"\n", false}, Case{"\r\n", true}, Case{"\r\n", false},
                       Case{"\r", true}}) {
    SCOPED_TRACE(testing::Message() << QByteArray(c.ending).toHex().constData() << " final=" << c.finalEnding);
    Module1::initModule();
    Module1::gDataFolder = dir_.path();
    writeFile(numberedLines(30, c.ending, c.finalEnding));
    Module1::loadFieldCaptions();
    for (int row = 0; row < 30; ++row) EXPECT_EQ(current(row), QStringLiteral("Line %1").arg(row + 1));
    EXPECT_TRUE(Module1::gFieldCaptions.at(30, 1).isEmpty());
  }
}

TEST_F(FieldCaptionsTest, CaptionsAreKeptExactlyBlanksAndEmptyLinesIncluded) {
  QByteArray text = numberedLines(30, "\n", true);
  // The text ends in a line break, so the split has an empty 31st element and the join below
  // restores that final break.
  QList<QByteArray> lines = text.split('\n');
  lines[0] = "  Item  ";
  lines[5] = "";          // Purchased From
  // UTF-8 bytes for the two non-ASCII letters. The literal is broken before the "e", which would
  // otherwise be read as a further digit of the hex escape.
  lines[13] = "Gr\xc3\xb6\xc3\x9f" "e: \"quoted\"";
  writeFile(lines.join('\n'));
  Module1::loadFieldCaptions();
  EXPECT_EQ(current(0), "  Item  ");
  // An empty line is a caption of its own and does not bring back the default.
  EXPECT_EQ(current(5), QString());
  EXPECT_EQ(fallback(5), "Purchased From");
  EXPECT_EQ(current(13), QStringLiteral(u"Größe: \"quoted\""));
  EXPECT_EQ(current(29), "Line 30");
}

TEST_F(FieldCaptionsTest, ShortFileLeavesTheRowsItDoesNotReach) {
  writeFile(numberedLines(12, "\n", true));
  Module1::loadFieldCaptions();
  EXPECT_EQ(current(11), "Line 12");
  // A short file is not padded with defaults, unlike a missing one, which fills both columns with
  // them.
  EXPECT_EQ(current(12), QString());  // first load of the run
  EXPECT_EQ(current(29), QString());
  EXPECT_EQ(fallback(29), "Custom 15");

  // A later load keeps what the earlier one gave the rows it does not reach.
  writeFile(numberedLines(30, "\n", true));
  Module1::loadFieldCaptions();
  writeFile("A\nB\n");
  Module1::loadFieldCaptions();
  EXPECT_EQ(current(0), "A");
  EXPECT_EQ(current(1), "B");
  EXPECT_EQ(current(2), "Line 3");
  EXPECT_EQ(current(29), "Line 30");

  // An empty file reads as one empty line.
  writeFile("");
  Module1::loadFieldCaptions();
  EXPECT_EQ(current(0), QString());
  EXPECT_EQ(current(1), "B");
}

TEST_F(FieldCaptionsTest, LinesAfterTheThirtiethAreIgnored) {
  writeFile(numberedLines(45, "\n", true));
  Module1::loadFieldCaptions();
  EXPECT_EQ(current(29), "Line 30");
  EXPECT_TRUE(Module1::gFieldCaptions.at(30, 1).isEmpty());
  EXPECT_TRUE(Module1::gFieldCaptions.at(30, 0).isEmpty());
}

TEST(CaptionLines, SplitsOnEveryLineEnding) {
  // A "\r\n" pair counts as one ending, and an ending at the very end adds no line: "a\r\n\r\n"
  // gives "a" and one empty line. Empty text still gives one empty line, the same as a lone "\n".
  struct Case { QString text; QStringList lines; };
  const Case cases[] = {
      {"", {""}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {" a \n", {" a "}},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::splitCaptionLines(c.text), c.lines) << c.text.toStdString();
}

TEST_F(FieldCaptionsTest, SavedCaptionsComeBackAsSaved) {
  QStringList captions = defaultFieldCaptions();
  captions[0] = "Item";
  captions[20] = "";
  // A break inside a caption becomes one space on saving, with "\r\n" taken as a single break, so
  // that a caption stays on its line.
  captions[3] = "Two\nlines";
  captions[4] = "Also\r\ntwo\rmore";
  captions[9] = " padded ";

  const auto result = settings::saveFieldCaptions(captions);
  ASSERT_TRUE(result.ok) << result.message.toStdString();

  const QByteArray bytes = readFile();
  // One ending for each caption, the empty one in row 20 included.
  EXPECT_EQ(bytes.count('\n'), 30);
  EXPECT_TRUE(bytes.endsWith('\n'));
  EXPECT_FALSE(bytes.contains('\r'));
  EXPECT_TRUE(bytes.startsWith("Item\nDescription\nSerial #\nTwo lines\nAlso two more\n"));

  EXPECT_EQ(current(0), "Item");
  EXPECT_EQ(current(3), "Two lines");
  EXPECT_EQ(current(9), " padded ");
  EXPECT_EQ(current(20), QString());
  EXPECT_EQ(fallback(20), "Custom 6");
  EXPECT_EQ(current(29), "Custom 15");

  // Saving what was loaded writes the same file again.
  ASSERT_TRUE(settings::saveFieldCaptions(Module1::currentFieldCaptions()).ok);
  EXPECT_EQ(readFile(), bytes);
}

TEST_F(FieldCaptionsTest, ShortListIsWrittenAsThirtyLines) {
  // Two captions and 28 empty lines make up the thirty.
  EXPECT_EQ(settings::formatCaptionFile({"One", "Two"}), QStringLiteral("One\nTwo\n") + QString(28, '\n'));
}

TEST_F(FieldCaptionsTest, FailedSaveIsReportedAndChangesNothing) {
  QStringList captions = defaultFieldCaptions();
  captions[0] = "Changed";

  writeFile(numberedLines(30, "\n", true));
  // The table now differs from both the defaults and the list to be saved, so an overwrite of
  // either kind would show.
  Module1::loadFieldCaptions();
  const QByteArray before = readFile();

  // No data folder: nothing is written anywhere, the table keeps its captions.
  Module1::gDataFolder.clear();
  auto result = settings::saveFieldCaptions(captions);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.message.isEmpty());
  EXPECT_EQ(current(0), "Line 1");
  // A path built from an empty folder name could end up relative to the working folder.
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("customization.pref")));

  // A data folder that is gone.
  Module1::gDataFolder = dir_.filePath("missing");
  result = settings::saveFieldCaptions(captions);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains("missing"));
  EXPECT_EQ(current(0), "Line 1");

  // A folder in which the file cannot be replaced: the existing file's place is taken
  // by a directory, so the commit fails.
  QTemporaryDir other;
  ASSERT_TRUE(QDir(other.path()).mkdir("customization.pref"));
  // Called with a folder of its own, this needs neither gDataFolder nor the table.
  EXPECT_FALSE(settings::writeFieldCaptions(other.path(), captions).ok);
  // Hidden files are listed too, so a temporary file left by the failed commit would be noticed.
  EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  EXPECT_EQ(readFile(), before);
}

}  // namespace
