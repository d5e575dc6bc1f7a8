// The export of the listed assets into the text layout, without windows.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "assets/AssetFixture.h"
#include "datatools/AssetExport.h"
#include "datatools/AssetImport.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/PreviewRows.h"
#include "platform/TextFiles.h"

namespace {

// Exports the assets of a test database to a file in a temporary folder and checks the bytes
// written, the status returned and the message made from it. Tests fill the tables with addAsset,
// setDetail or plain SQL, call exportAssets with a filter and read the file back through lines or
// fileBytes. One test feeds the file to the import and compares the two sets of rows. Others
// provoke an empty result, a rejected query, a missing folder and a file-size limit to see what
// remains on the disk.
class AssetExportTest : public AssetDbTest {
 protected:
  QString outPath(const QString& name = "out.txt") const { return QDir(out_.path()).filePath(name); }

  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The data lines of a written file, heading line first.
  static QStringList lines(const QString& path) {
    QString text = QString::fromUtf8(fileBytes(path));
    EXPECT_TRUE(text.endsWith(datatools::lineEnding()));
    // The last line ending is cut before the split, which would otherwise add an empty element: a
    // heading and two assets give 3 lines, not 4.
    text.chop(datatools::lineEnding().size());
    return text.split(datatools::lineEnding());
  }
  // The column name is joined into the statement because SQL cannot bind a name; the value and the
  // id are bound.
  void setDetail(qint64 id, const QString& column, const QVariant& value) {
    exec("UPDATE tblAssetDetails SET " + column + "=? WHERE iAssetID=?", {value, id});
  }

  QTemporaryDir out_;
};

}  // namespace

TEST(AssetExportName, SuggestedNameIsMonthDayYear) {
  // Month and day are padded to two digits, so 5 March gives 0305 and the name has the same length
  // for all three dates.
  EXPECT_EQ(datatools::exportFileName(QDate(2027, 3, 5)), "Stowbook_03052027_export.txt");
  EXPECT_EQ(datatools::exportFileName(QDate(2027, 12, 31)), "Stowbook_12312027_export.txt");
  EXPECT_EQ(datatools::exportFileName(QDate(2028, 1, 9)), "Stowbook_01092028_export.txt");
}

TEST_F(AssetExportTest, WritesTheHeadingAndOneLinePerAssetInLayoutOrderByName) {
  const qint64 lamp = addAsset("lamp", "$1,200", "brass", "notes of lamp");
  addAsset("Sofa", "300");
  // cName and cOther are filled to show that they stay out of the line: the first field must come
  // from cAsset, and cOther has no place in the layout.
  exec("UPDATE tblAssetDetails SET cSerial='S1',cModel='M1',cPurchasedFrom='shop',cReplacementCost='900',"
       "cWilledTo='Ann',cRoom='attic',cName='ignored',cOther='ignored' WHERE iAssetID=?",
       {lamp});
  exec("UPDATE tblAssetCustom SET cFld1='c1',cFld8='c8',cFld15='c15' WHERE iAssetID=?", {lamp});

  const datatools::ExportResult r = datatools::exportAssets(db(), {}, outPath());
  ASSERT_EQ(r.status, datatools::ExportResult::Status::Written) << r.error.toStdString();
  EXPECT_EQ(r.rows, 2);
  const QStringList l = lines(outPath());
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l[0], datatools::headingLine());
  // Capital letters sort first, as the database compares text.
  EXPECT_TRUE(l[1].startsWith("Sofa\t")) << l[1].toStdString();
  const QStringList lampFields = l[2].split('\t');
  // Ten fixed fields come first, then custom 1 to 15 at indexes 10 to 24, then the notes at 25. So
  // c1 stands at 10, c8 at 17 and c15 at 24, and the unset ones between them must still hold their
  // places.
  const QStringList want = {"lamp", "brass", "S1", "M1", "shop", "date of lamp", "$1,200", "900", "Ann", "attic",
                            "c1", "", "", "", "", "", "", "c8", "", "", "", "", "", "", "c15", "notes of lamp"};
  EXPECT_EQ(lampFields, want);
}

TEST_F(AssetExportTest, EveryLineKeepsTwentySixFieldsWhateverTheValuesHold) {
  // The tab and the line breaks are the characters that separate fields and lines in the file;
  // written as they are, they would shift the later fields or split the asset over several lines.
  const qint64 id = addAsset("  Sofa  ", "1,5\"", "two\tcolumns", "line1\r\nline2\nline3");
  setDetail(id, "cNotes", QVariant());  // never stored: NULL
  exec("UPDATE tblAssetCustom SET cFld2=?,cFld3=?,cFld4=? WHERE iAssetID=?",
       {QString::fromUtf8("caf\u00E9\rcr\u00E8me"), QString::fromUtf8("Vase\u00A0"), QString::fromUtf8("\u00A0"), id});

  ASSERT_EQ(datatools::exportAssets(db(), {}, outPath()).status, datatools::ExportResult::Status::Written);
  const QStringList l = lines(outPath());
  ASSERT_EQ(l.size(), 2);
  const QStringList f = l[1].split('\t');
  // The split keeps empty fields, so 26 fields mean exactly 25 tabs; the tab inside the
  // description would have made it 27.
  ASSERT_EQ(f.size(), 26);
  EXPECT_EQ(f[0], "Sofa");
  EXPECT_EQ(f[1], "two columns");
  EXPECT_EQ(f[6], "1,5\"");
  // Custom field k stands at index 9 + k, so cFld2 is at 11. Its carriage return has become one
  // space.
  EXPECT_EQ(f[11], QString::fromUtf8("caf\u00E9 cr\u00E8me"));
  EXPECT_EQ(f[12], "Vase");  // a no-break space is white space too
  EXPECT_EQ(f[13], "");
  EXPECT_TRUE(l[1].endsWith('\t'));  // NULL notes: an empty last field
}

TEST_F(AssetExportTest, ExportedValuesImportBackExactly) {
  // Values with quotes where a spreadsheet would quote them, in the first, a middle and the
  // last column, exported and then imported as the import window does it.
  const QStringList values = {"\"Big\" TV", "\"Antique\"", "5\" reel", "\"", "\"\"", "\"open", "a\"\"b",
                              QString::fromUtf8("\"Caf\u00E9\" cr\u00E8me")};
  for (const QString& v : values) {
    // The value goes into the name, the description and the notes, and the next statement puts it
    // into custom 8, which are indexes 0, 1, 25 and 17 of the line.
    const qint64 id = addAsset(v, {}, v, v);
    exec("UPDATE tblAssetCustom SET cFld8=? WHERE iAssetID=?", {v, id});
  }
  ASSERT_EQ(datatools::exportAssets(db(), {}, outPath()).status, datatools::ExportResult::Status::Written);

  std::optional<QString> text = platform::readForeignText(outPath());
  ASSERT_TRUE(text);
  const std::optional<datatools::PackedPreviewRead> read =
      datatools::readPackedPreview(std::move(*text), datatools::Separator::Tab, true);
  ASSERT_TRUE(read);
  // The heading line is not counted as a row, so the 8 values give 8 rows.
  ASSERT_EQ(read->rows->rowCount(), values.size());
  const datatools::ImportOutcome outcome = datatools::importAssets(
      db(), read->rows->rowCount(), [&](int r, int c) { return read->rows->cell(r, c); });
  EXPECT_EQ(outcome.imported, values.size());

  // Reads the four columns that carry the value for one range of ids. The result is sorted as
  // text, so the two ranges compare equal whatever order their rows were stored in.
  const auto stored = [&](const char* where) {
    QStringList out;
    auto rs = db().select(QStringLiteral("SELECT a.cAsset, d.cDescription, c.cFld8, d.cNotes FROM tblAssets a "
                                         "JOIN tblAssetDetails d ON a.iAssetID=d.iAssetID "
                                         "JOIN tblAssetCustom c ON a.iAssetID=c.iAssetID WHERE ") +
                          where + " ORDER BY a.iAssetID");
    for (; rs && !rs->eof(); rs->moveNext())
      out << rs->text("cAsset") + "|" + rs->text("cDescription") + "|" + rs->text("cFld8") + "|" + rs->text("cNotes");
    out.sort();
    return out;
  };
  // The 8 original assets have ids 1 to 8 and the imported copies follow. Adding a value to the
  // list means changing the 8 in both conditions. The size check also catches a failed query,
  // which yields an empty list.
  const QStringList before = stored("a.iAssetID <= 8");
  EXPECT_EQ(before.size(), values.size());
  EXPECT_EQ(stored("a.iAssetID > 8"), before);
}

TEST_F(AssetExportTest, SelectsWhatTheListShows) {
  addAsset("chair", {}, "oak chair", {}, /*cat=*/3);
  addAsset("table", {}, "oak table");
  addAsset("it's a rug", {}, "wool", {}, 3);
  // An asset without its custom row must still be exported, while the next one, without its
  // details row, appears in no expected list, not even in that of its own category 3.
  addAsset("no custom row", {}, "oak stool", {}, -1, -1, -1, -1, -1, true, /*withCustom=*/false);
  addAsset("no details row", {}, {}, {}, 3, -1, -1, -1, -1, /*withDetails=*/false);

  struct Case {
    const char* name;
    assets::AssetFilter filter;
    QStringList names;
  };
  assets::AssetFilter category;
  category.viewTag = "CATEGORY-3";
  assets::AssetFilter search;
  search.searchMode = true;
  search.term1 = "oak";
  assets::AssetFilter quoted;  // a quote in a term is a plain character
  quoted.searchMode = true;
  quoted.term1 = "it's";
  // "oak" alone finds three assets; joined by AND with "table" it leaves one.
  assets::AssetFilter both;
  both.searchMode = true;
  both.term1 = "oak";
  both.term2 = "table";
  both.connective = "AND";
  const Case cases[] = {
      {"all", {}, {"chair", "it's a rug", "no custom row", "table"}},
      {"category", category, {"chair", "it's a rug"}},
      {"search", search, {"chair", "no custom row", "table"}},
      {"quote in term", quoted, {"it's a rug"}},
      {"two terms", both, {"table"}},
  };
  for (const Case& c : cases) {
    const datatools::ExportResult r = datatools::exportAssets(db(), c.filter, outPath());
    ASSERT_EQ(r.status, datatools::ExportResult::Status::Written) << c.name;
    QStringList names;
    // Skips the heading and keeps the text before the first tab, which is the asset's name.
    for (const QString& line : lines(outPath()).mid(1)) names << line.section('\t', 0, 0);
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST_F(AssetExportTest, NothingToExportOrAFailedWriteLeavesNoFileAndKeepsAnOldOne) {
  // No assets: no file.
  datatools::ExportResult r = datatools::exportAssets(db(), {}, outPath());
  EXPECT_EQ(r.status, datatools::ExportResult::Status::NoAssets);
  EXPECT_FALSE(QFile::exists(outPath()));
  EXPECT_EQ(datatools::exportMessage(r, outPath()), "There are no assets to report!");

  // No match: an existing file stays as it was.
  addAsset("lamp");
  {
    QFile old(outPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  assets::AssetFilter none;
  // The one asset is not in this location, so the filter matches nothing although the table has a
  // row.
  none.viewTag = "LOCATION-99";
  EXPECT_EQ(datatools::exportAssets(db(), none, outPath()).status, datatools::ExportResult::Status::NoAssets);
  EXPECT_EQ(fileBytes(outPath()), "old");

  // A folder that does not exist: reported, never announced as saved.
  const QString nowhere = QDir(out_.path()).filePath("missing/out.txt");
  r = datatools::exportAssets(db(), {}, nowhere);
  EXPECT_EQ(r.status, datatools::ExportResult::Status::WriteFailed);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(datatools::exportMessage(r, nowhere).startsWith("Sorry, your export file could not be saved to: "));
  EXPECT_FALSE(QFile::exists(nowhere));

  // Exporting again over a file replaces it whole.
  ASSERT_EQ(datatools::exportAssets(db(), {}, outPath()).status, datatools::ExportResult::Status::Written);
  // Heading and lamp: two lines, with nothing left of the "old" written above.
  EXPECT_EQ(lines(outPath()).size(), 2);
  EXPECT_EQ(datatools::exportMessage({datatools::ExportResult::Status::Written, 1, {}}, outPath()),
            "Your export file has been saved to: " + QDir::toNativeSeparators(outPath()));
}

TEST_F(AssetExportTest, AQueryTheDatabaseRejectsIsReportedAsAnError) {
  addAsset("lamp");
  // The export's query needs this table, so the statement itself fails. That must be told apart
  // from a query that finds no assets.
  exec("DROP TABLE tblAssetCustom");
  const datatools::ExportResult r = datatools::exportAssets(db(), {}, outPath());
  EXPECT_EQ(r.status, datatools::ExportResult::Status::QueryFailed);
  EXPECT_TRUE(datatools::exportMessage(r, outPath()).startsWith("DB Error: "));
  EXPECT_FALSE(QFile::exists(outPath()));
}

TEST_F(AssetExportTest, AWriteThatFailsOnTheDiskIsReportedWithItsReasonAndKeepsTheOldFile) {
  // Under a file-size limit, as on a full disk. The small export fits in a file buffer, so
  // its failure shows only when the bytes reach the disk; the large one outgrows the
  // export's own buffer and fails part-way through the rows.
  struct Case {
    const char* name;
    int assets;
    int descriptionLength;
  };
  // The letter used takes two bytes in UTF-8: 3 descriptions of 400 make 2,400 bytes, already over
  // the limit of 1,024 set below, and 40 of 40,000 make 3,200,000.
  const Case cases[] = {{"smaller than a buffer", 3, 400}, {"larger than the buffers", 40, 40000}};
  const QByteArray old = "Asset Name\tDescription\nolder export\n";
  // Taken from strerror rather than written out, because the wording depends on the C library and
  // the locale.
  const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
  for (const Case& c : cases) {
    exec("DELETE FROM tblAssets");
    for (int i = 0; i < c.assets; ++i)
      addAsset(QStringLiteral("asset %1").arg(i), "9", QString(c.descriptionLength, QChar(0x00E9)));
    {
      QFile f(outPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(old), old.size());
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which is the error the export has to report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and leaves the hard one, so the process may raise it again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const datatools::ExportResult r = datatools::exportAssets(db(), {}, outPath());
    // The limit holds for the whole process, so it is lifted before the checks, which may have
    // output of their own to write.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.status, datatools::ExportResult::Status::WriteFailed) << c.name;
    EXPECT_EQ(datatools::exportMessage(r, outPath()),
              "Sorry, your export file could not be saved to: " + QDir::toNativeSeparators(outPath()) + " (" +
                  reason + ")")
        << c.name;
    EXPECT_EQ(fileBytes(outPath()), old) << c.name;
    // Hidden files are listed too, so a temporary file left beside the old export would show up
    // here.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"}) << c.name;
  }
}
