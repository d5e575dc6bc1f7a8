// The two HTML report pages as text: head lines and their LF CR ends, structure, photo
// cells, captions, escaping of stored texts and encoding of picture addresses.
#include <QStringList>
#include <gtest/gtest.h>

#include "assets/QtPrinters.h"
#include "reporting/ReportPages.h"
#include "settings/FieldCaptions.h"

using namespace reporting;

namespace {

// The base begins with a slash, so the expected addresses have four slashes after "file:": three
// from the scheme and one from the path.
const QString kBase = QStringLiteral("/Users/owner/Inventory");

// Each text differs from the others, so a value printed in the wrong cell, such as the price under
// the replacement cost, fails the exact comparison. A test that needs other texts changes its own
// copy.
AssetDetails sampleAsset() {
  AssetDetails a;
  a.id = 12;
  a.name = QStringLiteral("Piano");
  a.description = QStringLiteral("Upright");
  a.notes = QStringLiteral("Tuned yearly");
  a.datePurchased = QStringLiteral("3/4/2001");
  a.purchasedFrom = QStringLiteral("Music Shop");
  a.price = QStringLiteral("1200");
  a.replacementCost = QStringLiteral("3000");
  a.model = QStringLiteral("M-1");
  a.serial = QStringLiteral("S-9");
  a.willedTo = QStringLiteral("Ann");
  a.room = QStringLiteral("Parlour");
  return a;
}

// Builds the photo list for the details page from pairs of slot number and address. Slots count
// from 1 and the list from 0: {"1", p, "3", q} puts p at index 0 and q at index 2 and leaves the
// rest empty, which stands for no photo. A slot must be a number from 1 to kDetailsPhotoCount,
// since it is used as an index without a check.
QStringList photosAt(const QStringList& slotsAndAddresses) {
  QStringList out;
  // The list gets its full length first, because the loop below assigns by index and cannot make
  // it grow.
  for (int i = 0; i < kDetailsPhotoCount; ++i) out << QString();
  // The bound i + 1 skips an address-less slot at the end and lets an empty list pass without a
  // step.
  for (int i = 0; i + 1 < slotsAndAddresses.size(); i += 2)
    out[slotsAndAddresses[i].toInt() - 1] = slotsAndAddresses[i + 1];
  return out;
}

}  // namespace

// Compares the whole details page with literal text in two parts: the head line by line, then the
// body as one string. Any change of markup, spacing or order in the page has to be made here too.
TEST(ReportPages, DetailsHeadIsThirteenLinesEndedByLineFeedCarriageReturn) {
  const QString photo1 = pictureAddress(kBase, "photos", "12-1.jpg");
  const QString photo3 = pictureAddress(kBase, "photos", "12-3.jpg");
  const QString page = assetDetailsPage(sampleAsset(), settings::defaultFieldCaptions(), kBase,
                                        photosAt({"1", photo1, "3", photo3}));
  // The separator is line feed then carriage return, the reverse of the usual pair. Splitting at
  // the usual CR LF would cut the page in other places or not at all.
  const QStringList parts = page.split(QStringLiteral("\n\r"));
  // This has to stop the test on failure, because parts is indexed up to 13 below.
  ASSERT_EQ(parts.size(), 14);  // thirteen head lines, then the rest of the page as one line
  // The blanks are part of the comparison, including the one before some line ends and the double
  // one ahead of valign.
  const QStringList head = {
      "<html>",
      "<style type='text/css'>",
      "body, td, span { font-family: Arial, Helvetica, sans-serif;font-size: 11px; } ",
      ".assetTitle { font-family: Arial, Helvetica, sans-serif;font-size: 14px;font-weight:bold; } ",
      "</style>",
      "<body>",
      "<table width='100%' border='0' cellpadding='5' cellspacing='0'>",
      "<tbody>",
      "<tr>",
      "<td align='left' width='20%' valign='top'><img src='file:////Users/owner/Inventory/reports/report_logo.png'></td>",
      "<td align='center' width='80%'  valign='middle' class='assetTitle'>Piano</td>",
      "</tr>",
      "</tbody></table>",
  };
  // The line number in the message counts from 1, while the index counts from 0.
  for (int i = 0; i < head.size(); ++i) EXPECT_EQ(parts[i], head[i]) << "line " << i + 1;
  const QString rest = parts[13];
  // The split removes only complete LF CR pairs, so a lone LF or CR in the body would still be in
  // this part.
  EXPECT_FALSE(rest.contains('\n') || rest.contains('\r'));

  // The opening tag shared by the eight small photo cells; only their content differs.
  const QString cell = "<td width='25%' height='100' align='center' valign='top' style='border:1px solid #cccccc;'>";
  // Photo 1 is the large picture at width 400. Slots 2 to 9 fill two rows of four small cells at
  // width 125, so photo 3 lands in the second cell of the first row and the seven others hold a
  // blank.
  const QString expected =
      "<table width='100%' border='0' cellpadding='5' cellspacing='0'><tbody>"
      "<tr><td align='left' width='20%' valign='top'>Description</td><td align='left' width='80%' valign='top'>Upright</td></tr>"
      "<tr><td align='left' width='20%' valign='top'>Notes</td><td align='left' width='80%' valign='top'>Tuned yearly</td></tr>"
      "</tbody></table>"
      "<table width='100%' border='0' cellpadding='5' cellspacing='0'><tbody><tr><td align='center' valign='top'>"
      "<img src='file:////Users/owner/Inventory/photos/12-1.jpg' width='400'></td></tbody></table>"
      "<table width='100%' border='0' cellpadding='3' cellspacing='0'><tbody>"
      "<tr><td width='20%' align='left' valign='top'><b>Purchased From</b></td><td width='30%' align='left' valign='top'>Music Shop</td>"
      "<td width='20%' align='left' valign='top'><b>Date Purchased</b></td><td width='30%' align='left' valign='top'>3/4/2001</td></tr>"
      "<tr><td width='20%' align='left' valign='top'><b>Price $</b></td><td width='30%' align='left' valign='top'>1200</td>"
      "<td width='20%' align='left' valign='top'><b>Est Replacement Cost $</b></td><td width='30%' align='left' valign='top'>3000</td></tr>"
      "<tr><td width='20%' align='left' valign='top'><b>Model #</b></td><td width='30%' align='left' valign='top'>M-1</td>"
      "<td width='20%' align='left' valign='top'><b>Serial #</b></td><td width='30%' align='left' valign='top'>S-9</td></tr>"
      "<tr><td width='20%' align='left' valign='top'><b>Willed To</b></td><td width='30%' align='left' valign='top'>Ann</td>"
      "<td width='20%' align='left' valign='top'><b>Room/Area</b></td><td width='30%' align='left' valign='top'>Parlour</td></tr>"
      "</tbody></table>"
      "<table width='100%' border='0' cellpadding='3' cellspacing='3'><tbody>"
      "<tr>" + cell + "&nbsp;</td>" + cell + "<img src='file:////Users/owner/Inventory/photos/12-3.jpg' width='125'></td>" +
      cell + "&nbsp;</td>" + cell + "&nbsp;</td></tr>"
      "<tr>" + cell + "&nbsp;</td>" + cell + "&nbsp;</td>" + cell + "&nbsp;</td>" + cell + "&nbsp;</td></tr>"
      "</tbody></table></body></html>";
  EXPECT_EQ(rest, expected);
}

TEST(ReportPages, DetailsUseTheCaptionsInForceButNotesStaysFixed) {
  // Captions are found by position in this list: 1 heads the description, 2 the serial number, 5
  // the seller and 10 the heir. Reordering the defaults would move captions to other fields.
  QStringList captions = settings::defaultFieldCaptions();
  captions[2] = QStringLiteral("Serial No.");
  captions[10] = QStringLiteral("Heir");
  captions[1] = QStringLiteral("What it is");
  const QString page = assetDetailsPage(sampleAsset(), captions, kBase, photosAt({}));
  // The model caption keeps its default beside the changed serial caption, which shows that
  // replacing entry 2 does not shift its neighbour.
  EXPECT_TRUE(page.contains("<b>Model #</b></td><td width='30%' align='left' valign='top'>M-1</td>"
                            "<td width='20%' align='left' valign='top'><b>Serial No.</b></td>"));
  // Caption and value are matched together, so the new caption must stand before the willedTo text
  // and not merely somewhere on the page.
  EXPECT_TRUE(page.contains("<b>Heir</b></td><td width='30%' align='left' valign='top'>Ann</td>"));
  EXPECT_TRUE(page.contains("valign='top'>What it is</td>"));
  EXPECT_TRUE(page.contains("valign='top'>Notes</td>"));
  // No photos: every cell is blank and the page is still complete.
  EXPECT_EQ(page.count("&nbsp;"), 9);
  EXPECT_TRUE(page.endsWith("</body></html>"));
}

// Rows come out in the order of the vector. Seven LF CR ends close the head pieces up to the
// opening tbody; from there the rows and the closing tags run on without any line end.
TEST(ReportPages, SummaryHeadRowsAndEnd) {
  // A row holds the id, name, description and picture address. The empty address of the second row
  // gives a cell with a blank in place of an img tag, and that cell has neither width nor valign.
  std::vector<SummaryRow> rows = {
      {4, "Chair", "Oak", pictureAddress(kBase, "photos", "4-1.jpg")},
      {9, "Desk", "Pine", QString()},
  };
  const QString page = assetsSummaryPage(kBase, rows);
  const QString lfcr = "\n\r";
  const QString expected =
      "<html><style type='text/css'>body, td, span { font-family: Arial, Helvetica, sans-serif;font-size: 11px; } </style>" + lfcr +
      "<body>" + lfcr +
      "<img src='file:////Users/owner/Inventory/reports/report_logo.png'>" + lfcr +
      "<table width='780' border='0' cellpadding='5' cellspacing='0'>" + lfcr +
      "<tr><td align='center' width='20%'  bgcolor='#efefef'>Image</td>" + lfcr +
      "<td align='left' width='80%'  bgcolor='#efefef'>Asset Name</td></tr>" + lfcr +
      "<tbody>" + lfcr +
      "<tr><td align='left' valign='top' width='20%'><img src='file:////Users/owner/Inventory/photos/4-1.jpg' width='150'></td>"
      "<td align='left' valign='top'><b>Chair</b><br>Oak</td></tr>"
      "<tr><td align='left'>&nbsp;</td><td align='left' valign='top'><b>Desk</b><br>Pine</td></tr>"
      "</tbody></table></body></html>";
  EXPECT_EQ(page, expected);

  // With no assets only the logo and the heading row remain.
  EXPECT_TRUE(assetsSummaryPage(kBase, {}).endsWith("<tbody>" + lfcr + "</tbody></table></body></html>"));
}

// Names, descriptions, notes, rooms and captions are free text, so markup characters in them must
// reach the page as entities. Otherwise a stored tag would take effect or break the table.
TEST(ReportPages, StoredTextsAreEscapedInBothPages) {
  AssetDetails a = sampleAsset();
  a.name = QStringLiteral("a<b & \"c\"");
  a.description = QStringLiteral("<b>bold</b>");
  // Text that already looks escaped is escaped once more: x&amp;y becomes x&amp;amp;y, so the
  // browser shows exactly what was stored.
  a.notes = QStringLiteral("x&amp;y");
  // Unescaped, this text would close its cell and row early and spoil the layout after it.
  a.room = QStringLiteral("</td></tr>");
  QStringList captions = settings::defaultFieldCaptions();
  captions[5] = QStringLiteral("From <shop>");
  const QString details = assetDetailsPage(a, captions, kBase, photosAt({}));
  EXPECT_TRUE(details.contains("class='assetTitle'>a&lt;b &amp; &quot;c&quot;</td>"));
  EXPECT_TRUE(details.contains("&lt;b&gt;bold&lt;/b&gt;"));
  EXPECT_TRUE(details.contains("x&amp;amp;y"));
  EXPECT_TRUE(details.contains("&lt;/td&gt;&lt;/tr&gt;"));
  EXPECT_TRUE(details.contains("<b>From &lt;shop&gt;</b>"));

  // The same name and description must come out of the summary with the same entities as in the
  // details page.
  const QString summary = assetsSummaryPage(kBase, {{1, a.name, a.description, QString()}});
  EXPECT_TRUE(summary.contains("<b>a&lt;b &amp; &quot;c&quot;</b><br>&lt;b&gt;bold&lt;/b&gt;</td>"));
}

TEST(ReportPages, PictureAddresses) {
  struct Case {
    QString base, folder, name, expected;
  };
  // The src attribute stands in single quotes, so an apostrophe becomes %27. A # or ? would start
  // a fragment or query and lose the file name, and a bare % would be read as the start of a code,
  // so 100% becomes 100%25.
  const std::vector<Case> cases = {
      // Ordinary paths keep their bytes, blanks and letters beyond ASCII included.
      {"/home/ann/My Things", "photos", "7-1.jpg", "file:////home/ann/My Things/photos/7-1.jpg"},
      {"/home/ann/Möbel", "reports", "report_logo.png", "file:////home/ann/Möbel/reports/report_logo.png"},
      // A colon stays: the address must name the folder the photo is in.
      {"/Volumes/x/a:b/c:d", "photos", "1-1.jpg", "file:////Volumes/x/a:b/c:d/photos/1-1.jpg"},
      // Characters that would end the attribute or cut the address short.
      {"/home/ann/O'Brien", "photos", "1-1.jpg", "file:////home/ann/O%27Brien/photos/1-1.jpg"},
      {"/data/100%", "photos", "1-1.jpg", "file:////data/100%25/photos/1-1.jpg"},
      {"/data/#1?", "photos", "1-1.jpg", "file:////data/%231%3F/photos/1-1.jpg"},
      {"/data/a&b<c>\"d\"", "photos", "1-1.jpg", "file:////data/a%26b%3Cc%3E%22d%22/photos/1-1.jpg"},
  };
  // The base is printed on failure, as the loop gives no other hint which case broke.
  for (const Case& c : cases) EXPECT_EQ(pictureAddress(c.base, c.folder, c.name), c.expected) << c.base.toStdString();
  // The data folder's path is taken as it is: no colon replaced, no separator added or dropped.
  EXPECT_EQ(reportBasePath("/Volumes/x/a:b/c:d"), "/Volumes/x/a:b/c:d");
  // The trailing slash has to survive as well.
  EXPECT_EQ(reportBasePath("/data/"), "/data/");
}
