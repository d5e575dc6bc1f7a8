// The asset text layout: headings, how values are written, and how lines are read back.
#include <QElapsedTimer>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include "datatools/AssetTextFormat.h"

using datatools::Separator;

namespace {

std::vector<QStringList> records(const QString& text, Separator sep) { return datatools::parseRecords(text, sep); }

}  // namespace

TEST(AssetTextFormat, HeadingLineIsTheTwentySixFixedHeadingsJoinedByTab) {
  EXPECT_EQ(datatools::headingLine(),
            "Asset Name\tDescription\tSerial #\tModel #\tPurchased From\tDate Purchased\tPrice $\t"
            "Est Replacement Cost $\tWilled To\tRoom/Area\tCustom 1\tCustom 2\tCustom 3\tCustom 4\tCustom 5\t"
            "Custom 6\tCustom 7\tCustom 8\tCustom 9\tCustom 10\tCustom 11\tCustom 12\tCustom 13\tCustom 14\t"
            "Custom 15\tNotes");
  ASSERT_EQ(datatools::exchangeColumns().size(), 26u);
  EXPECT_STREQ(datatools::exchangeColumns()[5].column, "dtPurchased");
  EXPECT_STREQ(datatools::exchangeColumns()[10].column, "cFld1");
  EXPECT_STREQ(datatools::exchangeColumns()[25].column, "cNotes");
}

TEST(AssetTextFormat, ValuesAreTrimmedAndTheirTabsAndLineBreaksBecomeBlanks) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"  Sofa  ", "Sofa"},
      {"two  words", "two  words"},
      {"a\tb", "a b"},
      {"line1\r\nline2\nline3\rend", "line1  line2 line3 end"},
      {"\n\t lead and trail \r\n", "lead and trail"},
      {"Oak table, 6 chairs", "Oak table, 6 chairs"},
      {"say \"hi\"", "say \"hi\""},
      {QString::fromUtf8("\u00A0Caf\u00E9 cr\u00E8me\u3000"), QString::fromUtf8("Caf\u00E9 cr\u00E8me")},
      {QString::fromUtf8("\u00C9lan \u2028"), QString::fromUtf8("\u00C9lan")},
      {QString::fromUtf8("Vase\u3000"), "Vase"},
      {QString::fromUtf8("\u3000Vase"), "Vase"},
      {QString::fromUtf8("Vase\u00A0"), "Vase"},
      {QString::fromUtf8("\u00A0"), ""},
      // A value that would read back as quoted is written quoted; a quote elsewhere stays.
      {"\"Big\" TV", "\"\"\"Big\"\" TV\""},
      {" \"Antique\"\t", "\"\"\"Antique\"\"\""},
      {QString::fromUtf8("\u00A0\"x"), "\"\"\"x\""},
      {"\"", "\"\"\"\""},
      {"5\" reel", "5\" reel"},
      {QString::fromUtf8("\u6905\u5B50"), QString::fromUtf8("\u6905\u5B50")},
      {"", ""},
      {" \t ", ""},
      // A byte-order mark opening a value is kept, whichever way the value is written.
      // (QStringLiteral: QString::fromUtf8 itself would drop the mark.)
      {QStringLiteral("\uFEFFVase"), QStringLiteral("\uFEFFVase")},
      {QStringLiteral("\uFEFFVase\u00A0"), QStringLiteral("\uFEFFVase")},
      {QStringLiteral("\uFEFF\t\"x\u00A0"), QStringLiteral("\uFEFF \"x")},
  };
  // Bytes that are not UTF-8, as an old database may hold: the slow path reads them as the
  // fast path's bytes read, a character cut at the end included.
  const QByteArray notUtf8[] = {"\xEF\xBB\xBFx\xC2\xA0", "a\xFF\xD5\x0C", "\xC2\xA0\xE2\x80", "\xD5"};
  for (const QByteArray& in : notUtf8) {
    QByteArray bytes;
    datatools::appendCleanField(bytes, in);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    EXPECT_EQ(QString(decoder.decode(bytes)), datatools::cleanFieldValue(decoder.decode(in))) << in.toPercentEncoding().toStdString();
  }
  for (const Case& c : cases) {
    EXPECT_EQ(datatools::cleanFieldValue(c.in), c.out) << c.in.toStdString();
    // The export's byte path must agree with the text path.
    QByteArray bytes("x");
    datatools::appendCleanField(bytes, c.in.toUtf8());
    EXPECT_EQ(bytes, "x" + c.out.toUtf8()) << c.in.toStdString();
  }
}

TEST(AssetTextFormat, RecordLineAlwaysHoldsTwentySixFields) {
  EXPECT_EQ(datatools::recordLine({}), QString(25, QLatin1Char('\t')));
  const QString line = datatools::recordLine({"Lamp", "brass\tand\nglass", " 12 "});
  EXPECT_EQ(line.split('\t').size(), 26);
  EXPECT_TRUE(line.startsWith("Lamp\tbrass and glass\t12\t"));
}

TEST(AssetTextFormat, CommaModeReadsSpreadsheetQuoting) {
  struct Case {
    const char* name;
    QString text;
    std::vector<QStringList> want;
  };
  const Case cases[] = {
      {"plain", "a,b,c", {{"a", "b", "c"}}},
      {"quoted comma", "\"Oak table, 6 chairs\",x", {{"Oak table, 6 chairs", "x"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",y", {{"say \"hi\"", "y"}}},
      {"quote inside an unquoted field stays", "12\" ruler,b\"c", {{"12\" ruler", "b\"c"}}},
      {"empty quoted field", "\"\",\"\",z", {{"", "", "z"}}},
      {"quoted field over two lines", "\"line1\nline2\",b\nnext", {{"line1\nline2", "b"}, {"next"}}},
      {"trailing comma adds an empty field", "a,b,", {{"a", "b", ""}}},
      {"empty fields count", ",,", {{"", "", ""}}},
      {"CR LF, LF and CR end records", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"final line ending starts nothing", "a\n", {{"a"}}},
      {"empty line is an empty record", "a\n\nb", {{"a"}, {""}, {"b"}}},
      {"blanks are kept", " a , b ", {{" a ", " b "}}},
      // A quoted field ends at its first lone quote, and what follows it up to the comma
      // is kept: a stray quote never merges lines or shifts later columns.
      {"blank after the closing quote",
       "Lamp,\"brass, antique\" ,SN1,100\nDesk,\"oak\",SN2,200\nChair,pine,SN3,300\n",
       {{"Lamp", "brass, antique ", "SN1", "100"}, {"Desk", "oak", "SN2", "200"}, {"Chair", "pine", "SN3", "300"}}},
      {"quote closing before the field's end", "\"Big\" TV,x,SN1\nDesk,\"oak, solid\",SN2\nChair,pine,SN3\n",
       {{"Big TV", "x", "SN1"}, {"Desk", "oak, solid", "SN2"}, {"Chair", "pine", "SN3"}}},
      {"text after the closing quote keeps its quotes", "\"5\" x, y\",z", {{"5 x", " y\"", "z"}}},
      {"doubled quote before the closing one", "a\"b\"\"c,\"x\"\"\"y\"z\"", {{"a\"b\"\"c", "x\"y\"z\""}}},
      {"quoted last fields before CR LF", "\"a\",\"b\"\r\n\"c\",\"d\"\r\n", {{"a", "b"}, {"c", "d"}}},
      {"quoted field keeps its CR LF", "\"l1\r\nl2\",b", {{"l1\r\nl2", "b"}}},
      {"a later opening quote closes an open field", "\"a,1\n\"b,2\n\"\",3\n", {{"a,1\nb", "2"}, {"", "3"}}},
      // Only a quote the text ends before closing is read as it stands, to its line's end.
      {"unclosed quote at the end", "\"open,b\nc,d", {{"\"open,b"}, {"c", "d"}}},
      {"unclosed quote in the middle", "Lamp,\"open, x\nDesk,oak\nChair,pine",
       {{"Lamp", "\"open, x"}, {"Desk", "oak"}, {"Chair", "pine"}}},
      {"unclosed quote on a CR LF line", "a,\"b\r\nc\r\n", {{"a", "\"b"}, {"c"}}},
      {"lone quote at the very end", "a,\"", {{"a", "\""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(records(c.text, Separator::Comma), c.want) << c.name;
  EXPECT_TRUE(records("", Separator::Comma).empty());
}

TEST(AssetTextFormat, EitherSeparatorReadsHostileFilesInLinearTime) {
  // 200,000 lines of stray, unclosed and doubled quotes: about 1 s with sanitizers, while a
  // reader that scans on for a closing quote from each of them takes hours. The bounds
  // leave room for a loaded 2-core machine.
  for (const Separator sep : {Separator::Comma, Separator::Tab}) {
    const QChar c = sep == Separator::Comma ? u',' : u'\t';
    const QString lines[] = {QString("\"Big\" TV,\"a,\"b\"c,\"\"\"x").replace(',', c),
                             QString("\"open, no close").replace(',', c),
                             QString("12\" ruler,\"\"\"\",\"y\" \"z").replace(',', c)};
    QString text;
    for (int i = 0; i < 200000; ++i) text += lines[i % 3] + (i % 2 ? "\r\n" : "\n");
    QElapsedTimer timer;
    timer.start();
    const std::vector<QStringList> read = records(text, sep);
    EXPECT_LT(timer.elapsed(), 30000) << int(c.unicode());
    EXPECT_GT(read.size(), 1000u) << int(c.unicode());

    // One 1 MB line of unclosed quotes and separators: far too many fields, found at once.
    const QString line = QString("\"a").append(c).repeated(350000);
    timer.restart();
    const datatools::PreviewRead preview = datatools::readPreviewRows(line, sep, false);
    EXPECT_LT(timer.elapsed(), 5000) << int(c.unicode());
    EXPECT_TRUE(preview.tooManyColumns) << int(c.unicode());
  }
}

TEST(AssetTextFormat, TabModeReadsSpreadsheetQuoting) {
  struct Case {
    const char* name;
    QString text;
    std::vector<QStringList> want;
  };
  // Each as Python's csv module reads it with a TAB delimiter.
  const Case cases[] = {
      {"plain", "a\tb\tc", {{"a", "b", "c"}}},
      {"quoted tab", "\"Oak\ttable\"\tx", {{"Oak\ttable", "x"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\"\ty", {{"say \"hi\"", "y"}}},
      {"quote inside an unquoted field stays", "12\" ruler\tb\"c", {{"12\" ruler", "b\"c"}}},
      {"empty quoted fields", "\"\"\t\"\"\tz", {{"", "", "z"}}},
      {"quoted field over two lines", "\"line1\nline2\"\tb\nnext", {{"line1\nline2", "b"}, {"next"}}},
      {"quoted field keeps its CR LF", "\"l1\r\nl2\"\tb", {{"l1\r\nl2", "b"}}},
      {"commas are ordinary", "\"a,b\"\tc,d", {{"a,b", "c,d"}}},
      {"text after the closing quote is kept", "\"5\" x\t y\"\tz", {{"5 x", " y\"", "z"}}},
      {"values with quotes as a spreadsheet writes them", "\"\"\"Big\"\" TV\"\t\"5\"\" reel\"\t\"\"\"Antique\"\"\"",
       {{"\"Big\" TV", "5\" reel", "\"Antique\""}}},
      {"trailing tab adds an empty field", "a\tb\t", {{"a", "b", ""}}},
      {"CR LF, LF and CR end records", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"multi-line cell among others", "Lamp\t\"brass\tand\r\nglass\"\tSN1\r\nDesk\toak\tSN2\r\n",
       {{"Lamp", "brass\tand\r\nglass", "SN1"}, {"Desk", "oak", "SN2"}}},
      {"accents", QString::fromUtf8("Caf\u00E9\t\"cr\u00E8me \"\"br\u00FBl\u00E9e\"\"\""),
       {{QString::fromUtf8("Caf\u00E9"), QString::fromUtf8("cr\u00E8me \"br\u00FBl\u00E9e\"")}}},
      {"quoted last fields before CR LF", "\"a\"\t\"b\"\r\n\"c\"\t\"d\"\r\n", {{"a", "b"}, {"c", "d"}}},
      {"blanks are kept", " a \t b ", {{" a ", " b "}}},
      {"doubled quote before the closing one", "a\"b\"\"c\t\"x\"\"\"y\"z\"", {{"a\"b\"\"c", "x\"y\"z\""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(records(c.text, Separator::Tab), c.want) << c.name;

  // As in comma mode, a quote the text ends before closing is read as it stands to its
  // line's end, and empty lines are empty records.
  const std::vector<QStringList> unclosed = {{"Lamp", "\"open\tx"}, {"Desk", "oak"}};
  EXPECT_EQ(records("Lamp\t\"open\tx\nDesk\toak", Separator::Tab), unclosed);
  const std::vector<QStringList> lines = {{"a"}, {"b", ""}, {""}, {"c"}};
  EXPECT_EQ(records("a\rb\t\n\r\nc\n", Separator::Tab), lines);
  EXPECT_TRUE(records("", Separator::Tab).empty());
}

TEST(AssetTextFormat, PreviewRowsDropTheHeadingSkipBlankLinesAndStopPastTwentySixFields) {
  const QString heading = datatools::headingLine();
  const QString row26 = QStringList(26, "v").join('\t');
  const QString row27 = QStringList(27, "v").join('\t');
  const QString row26AndSeparator = row26 + "\t";

  struct Case {
    const char* name;
    QString text;
    bool headings;
    int rows;
    bool tooMany;
  };
  const Case cases[] = {
      {"empty file", "", true, 0, false},
      {"empty file, no heading", "", false, 0, false},
      {"heading only", heading + "\n", true, 0, false},
      {"heading read as data when unchecked", heading + "\n", false, 1, false},
      {"heading and two rows", heading + "\nA\nB\n", true, 2, false},
      {"empty and blank lines add nothing", "A\n\n   \n\t\t\nB\n", false, 2, false},
      {"26 fields fit", row26 + "\n", false, 1, false},
      {"27 fields stop, rows before stay", "A\n" + row27 + "\nB\n", false, 1, true},
      {"26 values and a separator are 27 fields", "A\n" + row26AndSeparator + "\n", false, 1, true},
  };
  for (const Case& c : cases) {
    const datatools::PreviewRead read = datatools::readPreviewRows(c.text, Separator::Tab, c.headings);
    EXPECT_EQ(static_cast<int>(read.rows.size()), c.rows) << c.name;
    EXPECT_EQ(read.tooManyColumns, c.tooMany) << c.name;
  }
  // A line of commas is blank too, and so not an asset.
  EXPECT_TRUE(datatools::readPreviewRows(",,,\n,,", Separator::Comma, false).rows.empty());
  // A comma file read in TAB mode lands whole in the first column.
  const datatools::PreviewRead wrong = datatools::readPreviewRows("a,b,c\n", Separator::Tab, false);
  ASSERT_EQ(wrong.rows.size(), 1u);
  EXPECT_EQ(wrong.rows[0], QStringList{"a,b,c"});
}
