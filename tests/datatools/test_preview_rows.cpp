// The import preview's packed rows: read from a file's text in place, they must hold
// exactly the rows the record reader gives after the preview's rules (heading dropped,
// blank records skipped, reading stopped at a record of too many fields).
#include <gtest/gtest.h>

#include "datatools/AssetTextFormat.h"
#include "datatools/PreviewRows.h"

using datatools::Separator;

namespace {

// The preview's rules applied to the record reader's records.
datatools::PreviewRead expected(const QString& text, Separator sep, bool headings) {
  datatools::PreviewRead out;
  const std::vector<QStringList> records = datatools::parseRecords(text, sep);
  // The heading is the first record whatever it holds, and it is dropped before the checks below.
  // A heading of 30 fields therefore never sets tooManyColumns, and a blank first record counts as
  // the heading, so the record after it is kept.
  for (size_t k = headings && !records.empty() ? 1 : 0; k < records.size(); ++k) {
    // The blank check comes before the width check: a record that is blank and also too wide is
    // skipped, and reading goes on to the next one.
    if (datatools::isBlankRecord(records[k])) continue;
    // A record of exactly kExchangeColumnCount fields is kept. A wider one ends the reading, with
    // the rows before it still in the result.
    if (records[k].size() > datatools::kExchangeColumnCount) {
      out.tooManyColumns = true;
      break;
    }
    out.rows.push_back(records[k]);
  }
  return out;
}

// Each row is unpacked to its own field count, so comparing the lists also tells a missing last
// field from an empty one.
std::vector<QStringList> cells(const datatools::PreviewRows& rows) {
  std::vector<QStringList> out;
  for (int r = 0; r < rows.rowCount(); ++r) {
    QStringList fields;
    for (int c = 0; c < rows.fieldCount(r); ++c) fields << rows.cell(r, c).toString();
    out.push_back(fields);
  }
  return out;
}

}  // namespace

TEST(PreviewRows, PackedRowsAreTheRowsTheRecordReaderGives) {
  // 26 fields when split at tabs, 27 once "\textra" is added. Read with the comma separator, the
  // same line is a single field.
  const QString row26 = QStringList(26, "v").join('\t');
  const QString comma26 = QStringList(26, "v").join(',');
  const QString texts[] = {
      "",
      "\n",
      "only\n",
      "no line end at the end",
      "h1\th2\r\nA\tB\r\n\r\nC\t\tD\r\n",
      "a\rb\r\rc",
      "   \n\t\t\n" + QString::fromUtf8("\u3000\u00A0\n") + "x\n",
      "first\n" + row26 + "\n" + row26 + "\textra\nnever\n",
      QStringList(30, "").join('\t') + "\nafter\n",
      QStringList(30, "h").join('\t') + "\nrow\n",
      "Asset,Description\n\"Oak table, 6 chairs\",\"say \"\"hi\"\"\",S-1\n",
      "\"line\nbreak\",\"cr\r\nlf\"\nnext\n",
      "\"quoted\" tail,x\n\"\",\"\"\"\"\n",
      "plain \"inner\" quote,\"Big\" TV,\"oak, solid\"\n",
      "ok\n\"never closed, to the end\nnext,line\n",
      "\"a,\"a,\"a,\n\"",
      "\"",
      ",,,\n,,\nreal,,\n",
      comma26 + "\n" + comma26 + ",x\n",
      QString::fromUtf8("Caf\u00E9 \U0001F600,\u20AC120\t\u2014\n"),
      "  spaced  ,\t tabbed \t\n",
  };
  int k = 0;
  for (const QString& text : texts) {
    // Each text is read with both separators, so quotes, commas and tabs are also met where they
    // do not separate.
    for (const Separator sep : {Separator::Tab, Separator::Comma}) {
      for (const bool headings : {false, true}) {
        SCOPED_TRACE(testing::Message() << "text " << k << (sep == Separator::Tab ? " tab" : " comma")
                                        << (headings ? " headings" : ""));
        const datatools::PreviewRead want = expected(text, sep, headings);
        const std::optional<datatools::PackedPreviewRead> got =
            datatools::readPackedPreview(QString(text), sep, headings);
        // This ends the whole test, as got is dereferenced next. The checks after it let the
        // remaining texts run.
        ASSERT_TRUE(got);
        EXPECT_EQ(cells(*got->rows), want.rows);
        EXPECT_EQ(got->tooManyColumns, want.tooManyColumns);
      }
    }
    ++k;
  }
}

TEST(PreviewRows, RowsOfASecondFileFollowAndCellsOutOfRangeAreEmpty) {
  const auto a = datatools::readPackedPreview(QString("h\nLamp\tbrass\nVase\n"), Separator::Tab, true);
  const auto b = datatools::readPackedPreview(QString("Rug,\"red, wool\",S-9\n"), Separator::Comma, false);
  // Dropping the heading and skipping the blank record leaves no rows, yet the read still
  // succeeds.
  const auto none = datatools::readPackedPreview(QString("h\n\n"), Separator::Tab, true);
  ASSERT_TRUE(a && b && none);
  EXPECT_EQ(none->rows->rowCount(), 0);

  // The empty middle part adds no rows, so the row of b becomes row 2, right after the two of a.
  const std::shared_ptr<const datatools::PreviewRows> both =
      a->rows->followedBy(*none->rows)->followedBy(*b->rows);
  EXPECT_EQ(cells(*both), (std::vector<QStringList>{{"Lamp", "brass"}, {"Vase"}, {"Rug", "red, wool", "S-9"}}));
  EXPECT_EQ(both->cellText(2, 1), "red, wool");
  // The parts are left as they were.
  EXPECT_EQ(cells(*a->rows), (std::vector<QStringList>{{"Lamp", "brass"}, {"Vase"}}));
  EXPECT_EQ(b->rows->rowCount(), 1);

  // Vase has one field, so {1, 1} is just past its end, and {3, 0} is just past the last of three
  // rows. The first pair is spelled out because bare braces alone give no type to deduce.
  for (const auto& [row, column] : {std::pair{1, 1}, {0, 25}, {0, 26}, {0, -1}, {-1, 0}, {3, 0}})
    EXPECT_EQ(both->cellText(row, column), "") << row << "," << column;
  EXPECT_TRUE(both->cell(5, 0).isEmpty());
  // A row that does not exist has no fields, so a loop over its cells does not run.
  EXPECT_EQ(both->fieldCount(7), 0);
}
