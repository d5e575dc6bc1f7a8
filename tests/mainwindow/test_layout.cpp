/*
 * Checks where relayout() places the controls for a given window size. Four sizes are compared
 * with a table of hand-worked rectangles, while the other tests restate the placing rules as
 * integer formulas and run them over many sizes. Each call to relayout() yields a Layout with a
 * rectangle per control name and the column width string for the asset list, and the tests share
 * no layout between them. A deliberate change to a placing rule therefore needs both the affected
 * table rows and the matching formula changed.
 */
#include "mainwindow/AssetDefLayout.h"

#include "mainwindow/AssetDefControls.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace mainwindow;

namespace {

// One expected place: the window size passed to relayout(), the control's name, and its rectangle
// as x, y, width, height. The order matters, because the entries are filled by position.
struct Expect {
  int w, h;
  const char* name;
  QRect rect;
};

// Hand-worked places at the smallest size, one pixel more, a common size and the largest.
const Expect kExpected[] = {
    // 1024 x 750
    {1024, 750, "windowTitleRect", {0, 0, 1024, 47}},
    {1024, 750, "windowTitle", {805, 11, 209, 24}},
    {1024, 750, "AssetList", {13, 90, 431, 610}},
    {1024, 750, "ViewBox1", {13, 57, 431, 21}},
    {1024, 750, "logoCanvas", {10, 10, 143, 42}},
    {1024, 750, "totalNumAssetsLabel", {430, 13, 163, 21}},  // 430.5, the half dropped
    {1024, 750, "assetNameLabel", {469, 56, 80, 21}},
    {1024, 750, "descriptionLabel", {469, 92, 80, 21}},
    {1024, 750, "serialLabel", {469, 189, 80, 21}},
    {1024, 750, "categoriesLabel", {469, 226, 80, 21}},
    {1024, 750, "assetName", {554, 57, 450, 24}},
    {1024, 750, "description", {554, 93, 450, 88}},
    {1024, 750, "serialNum", {554, 190, 155, 24}},
    {1024, 750, "modelLabel", {754, 191, 60, 21}},
    {1024, 750, "modelNum", {834, 190, 170, 24}},
    {1024, 750, "categoryCombo1", {554, 226, 217, 21}},
    {1024, 750, "categoryCombo2", {789, 226, 217, 21}},
    {1024, 750, "TabPanel1", {469, 259, 535, 441}},
    {1024, 750, "canvas1rect", {487, 302, 501, 382}},
    {1024, 750, "Canvas1", {492, 306, 491, 374}},
    {1024, 750, "canvas2Rect", {497, 300, 115, 90}},
    {1024, 750, "Canvas2", {499, 302, 111, 86}},
    {1024, 750, "canvas5Rect", {866, 300, 115, 90}},
    {1024, 750, "Canvas5", {868, 302, 111, 86}},
    {1024, 750, "canvas11Rect", {620, 496, 115, 90}},
    {1024, 750, "Canvas12", {745, 498, 111, 86}},
    {1024, 750, "canvas14Rect", {497, 594, 115, 90}},
    {1024, 750, "Canvas14", {499, 596, 111, 86}},
    {1024, 750, "Canvas17", {868, 596, 111, 86}},
    {1024, 750, "purchasedFrom", {649, 298, 335, 24}},
    {1024, 750, "replacementCost", {649, 374, 335, 24}},
    {1024, 750, "price", {860, 334, 124, 24}},
    {1024, 750, "policyCombo1", {648, 406, 336, 21}},
    {1024, 750, "policyCombo2", {648, 439, 336, 21}},
    {1024, 750, "willedTo", {648, 479, 336, 24}},
    {1024, 750, "locationCombo", {648, 514, 336, 22}},
    {1024, 750, "roomArea", {648, 548, 336, 24}},
    {1024, 750, "datePurchased", {649, 334, 83, 24}},
    {1024, 750, "BevelButton2", {737, 334, 28, 22}},
    {1024, 750, "chkReceiptCaptured", {850, 643, 121, 17}},
    {1024, 750, "customFldLabel1", {489, 287, 157, 21}},
    {1024, 750, "customFldData1", {658, 288, 328, 23}},
    {1024, 750, "customFldData15", {658, 652, 328, 23}},
    {1024, 750, "documentList", {494, 301, 485, 341}},
    {1024, 750, "attachDocumentButton", {494, 652, 136, 23}},
    {1024, 750, "viewDocumentButton", {668, 652, 136, 23}},  // 668.5
    {1024, 750, "deleteDocumentButton", {843, 652, 136, 23}},
    {1024, 750, "notes", {494, 297, 485, 391}},
    {1024, 750, "searchLabel", {13, 710, 52, 21}},
    {1024, 750, "srchBox1", {68, 710, 128, 24}},
    {1024, 750, "srchCombo1", {201, 710, 55, 22}},
    {1024, 750, "srchBox2", {261, 710, 128, 24}},
    {1024, 750, "goSearchButton", {396, 710, 48, 23}},
    {1024, 750, "clearSearchButton", {396, 710, 48, 23}},
    {1024, 750, "prevAssetButton", {469, 710, 22, 27}},
    {1024, 750, "nextAssetButton", {496, 710, 22, 27}},
    {1024, 750, "AddNewButton", {543, 710, 110, 27}},
    {1024, 750, "SaveButton", {558, 710, 102, 27}},
    {1024, 750, "SaveAsCopyButton", {663, 710, 96, 27}},
    {1024, 750, "cancelButton", {779, 710, 59, 27}},
    {1024, 750, "DeleteButton", {858, 710, 94, 27}},
    {1024, 750, "saveMsgText", {955, 713, 65, 21}},  // short of the right edge
    {1024, 750, "catID1", {165, 14, 20, 24}},
    {1024, 750, "imgStatus", {333, 14, 23, 24}},

    // 1025 x 751: the list loses a pixel, the tab panel gains two.
    {1025, 751, "windowTitle", {806, 11, 209, 24}},
    {1025, 751, "AssetList", {13, 90, 430, 611}},
    {1025, 751, "totalNumAssetsLabel", {431, 13, 163, 21}},
    {1025, 751, "assetName", {553, 57, 452, 24}},
    {1025, 751, "serialNum", {553, 190, 156, 24}},
    {1025, 751, "modelLabel", {754, 191, 60, 21}},
    {1025, 751, "modelNum", {834, 190, 171, 24}},
    {1025, 751, "categoryCombo1", {553, 226, 218, 21}},
    {1025, 751, "categoryCombo2", {789, 226, 218, 21}},
    {1025, 751, "TabPanel1", {468, 259, 537, 442}},
    {1025, 751, "canvas1rect", {486, 302, 503, 383}},
    {1025, 751, "Canvas1", {491, 306, 493, 375}},
    {1025, 751, "canvas2Rect", {496, 300, 116, 90}},
    {1025, 751, "canvas9Rect", {868, 398, 116, 90}},
    {1025, 751, "Canvas9", {870, 400, 112, 86}},
    {1025, 751, "purchasedFrom", {648, 298, 337, 24}},
    {1025, 751, "price", {859, 334, 126, 24}},
    {1025, 751, "customFldData7", {657, 444, 330, 23}},
    {1025, 751, "documentList", {493, 301, 487, 342}},
    {1025, 751, "viewDocumentButton", {668, 653, 136, 23}},  // 668.5
    {1025, 751, "deleteDocumentButton", {844, 653, 136, 23}},
    {1025, 751, "notes", {493, 297, 487, 392}},
    {1025, 751, "srchBox1", {68, 711, 127, 24}},  // 127.5
    {1025, 751, "srchCombo1", {200, 711, 55, 22}},
    {1025, 751, "srchBox2", {260, 711, 127, 24}},
    {1025, 751, "goSearchButton", {395, 711, 48, 23}},
    {1025, 751, "AddNewButton", {542, 711, 110, 27}},
    {1025, 751, "SaveButton", {557, 711, 102, 27}},
    {1025, 751, "saveMsgText", {954, 714, 67, 21}},

    // 1600 x 1000
    {1600, 1000, "windowTitle", {1381, 11, 209, 24}},
    {1600, 1000, "AssetList", {13, 90, 672, 860}},
    {1600, 1000, "totalNumAssetsLabel", {718, 13, 163, 21}},
    {1600, 1000, "assetName", {795, 57, 785, 24}},
    {1600, 1000, "serialNum", {795, 190, 322, 24}},
    {1600, 1000, "modelLabel", {1162, 191, 60, 21}},
    {1600, 1000, "modelNum", {1242, 190, 338, 24}},
    {1600, 1000, "categoryCombo1", {795, 226, 385, 21}},
    {1600, 1000, "categoryCombo2", {1198, 226, 385, 21}},
    {1600, 1000, "TabPanel1", {710, 259, 870, 691}},
    {1600, 1000, "canvas1rect", {728, 302, 836, 632}},
    {1600, 1000, "Canvas1", {733, 306, 826, 624}},
    {1600, 1000, "canvas2Rect", {738, 300, 199, 152}},
    {1600, 1000, "canvas8Rect", {1152, 460, 199, 152}},
    {1600, 1000, "Canvas8", {1154, 462, 195, 148}},
    {1600, 1000, "canvas17Rect", {1359, 780, 199, 152}},
    {1600, 1000, "purchasedFrom", {890, 298, 670, 24}},
    {1600, 1000, "price", {1101, 334, 459, 24}},
    {1600, 1000, "customFldData3", {899, 340, 663, 23}},
    {1600, 1000, "documentList", {735, 301, 820, 591}},
    {1600, 1000, "viewDocumentButton", {1077, 902, 136, 23}},
    {1600, 1000, "deleteDocumentButton", {1419, 902, 136, 23}},
    {1600, 1000, "notes", {735, 297, 820, 641}},
    {1600, 1000, "srchBox1", {68, 960, 248, 24}},  // 248.5
    {1600, 1000, "srchBox2", {381, 960, 248, 24}},
    {1600, 1000, "goSearchButton", {637, 960, 48, 23}},
    {1600, 1000, "DeleteButton", {1099, 960, 94, 27}},
    {1600, 1000, "saveMsgText", {1196, 963, 79, 21}},

    // 5000 x 4000
    {5000, 4000, "AssetList", {13, 90, 2100, 3860}},
    {5000, 4000, "TabPanel1", {2138, 259, 2842, 3691}},
    {5000, 4000, "canvas2Rect", {2166, 300, 692, 902}},
    {5000, 4000, "canvas17Rect", {2166 + 3 * 700, 300 + 3 * 910, 692, 902}},
    {5000, 4000, "Canvas17", {2168 + 3 * 700, 302 + 3 * 910, 688, 898}},
    {5000, 4000, "windowTitle", {4781, 11, 209, 24}},
    {5000, 4000, "serialNum", {2223, 190, 1308, 24}},
    {5000, 4000, "srchBox1", {68, 3960, 962, 24}},
    {5000, 4000, "saveMsgText", {2138 + 486, 3963, 79, 21}},
};

}  // namespace

// Several rows sit on a rounding edge. The 163 pixel wide totalNumAssetsLabel is centred, so at
// 1024 its x is (1024 - 163) / 2 = 430.5, stored as 430, and at 1025 it is exactly 431. Rounding
// to nearest instead of dropping the half would break the first of these.
TEST(Layout, GivesTheWorkedPlacesAtFourSizes) {
  for (const Expect& e : kExpected) {
    SCOPED_TRACE(testing::Message() << e.w << "x" << e.h << " " << e.name);
    const Layout layout = relayout(e.w, e.h);
    // Looked up before the comparison so that a missing name is reported as missing, not as a
    // wrong rectangle. Being an ASSERT, it also ends the test there, leaving later rows unchecked.
    ASSERT_TRUE(layout.rects.contains(QLatin1String(e.name)));
    EXPECT_EQ(layout.rect(QLatin1String(e.name)), e.rect);
  }
}

TEST(Layout, CoversEveryControl) {
  const Layout layout = relayout(kDesignWidth, kDesignHeight);
  // Together with the loop below, which finds each table name among the keys, this total also
  // rules out rectangles stored under names the table doesn't have.
  EXPECT_EQ(layout.rects.size(), 129);
  for (const auto& d : controlDefs()) EXPECT_TRUE(layout.rects.contains(QLatin1String(d.name))) << d.name;
}

// The first column takes what the fixed columns leave: list width less 75 + 75. At 1024 the list
// is 431 wide, giving 281, and at 5000 it is 2100 wide, giving 1950. The last column stays at 0.
TEST(Layout, RebuildsTheListColumnWidths) {
  EXPECT_EQ(relayout(1024, 750).assetListColumnWidths, "281,75,75,0");
  EXPECT_EQ(relayout(1025, 751).assetListColumnWidths, "280,75,75,0");
  EXPECT_EQ(relayout(1600, 1000).assetListColumnWidths, "522,75,75,0");
  EXPECT_EQ(relayout(5000, 4000).assetListColumnWidths, "1950,75,75,0");
}

// W x 0.08 must be floored in double precision: with a float constant the list would be one
// pixel wider at every multiple of 25.
TEST(Layout, ListWidthIsHalfLessTwoTwentyFifthsAtEveryWidth) {
  for (int w = kDesignWidth; w <= kMaxWidth; ++w) {
    // Integer division gives the exact floor without any floating point. At 1024 it is 512 - 2048
    // / 25 = 512 - 81 = 431. At 1025, 2050 / 25 is exactly 82, so the result is 430; a product
    // falling just short of 82 would floor to 81 and give 431.
    const int expected = w / 2 - (2 * w) / 25;
    ASSERT_EQ(relayout(w, kDesignHeight).rect("AssetList").width(), expected) << "W " << w;
  }
}

// Rules that hold at every size, checked over a spread of sizes.
TEST(Layout, KeepsItsRulesAtEverySize) {
  // Page controls that have a placing rule of their own and so are exempt from the design offset
  // check further down. A page control given its own rule has to be added here, unless its name
  // starts with one of the prefixes tested there.
  const QSet<QString> placedOnPages = {
      "canvas1rect", "Canvas1", "purchasedFrom", "price", "replacementCost", "policyCombo1",
      "policyCombo2", "willedTo", "locationCombo", "roomArea", "documentList",
      "attachDocumentButton", "viewDocumentButton", "deleteDocumentButton", "notes"};
  // Both steps leave a remainder of 1 when divided by 4, so successive heights give a different TH
  // % 4 and the leftover pixels of the grid get exercised. The loops need not land exactly on the
  // maximum width or height.
  for (int w = kDesignWidth; w <= kMaxWidth; w += 97) {
    for (int h = kDesignHeight; h <= kMaxHeight; h += 389) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const Layout l = relayout(w, h);
      const QRect tab = l.rect("TabPanel1");
      // TR is the edge just past the panel, x plus width, and not QRect::right(), which is one
      // pixel less. At 1024 it is 469 + 535 = 1004, which is w - 20.
      const int TL = tab.x(), TW = tab.width(), TH = tab.height(), TR = TL + TW;
      const QRect list = l.rect("AssetList");
      // The list and the tab panel end on the same line, 50 pixels above the window's bottom,
      // which leaves room for the button row that starts at h - 40.
      EXPECT_EQ(list.y() + list.height(), h - 50);
      EXPECT_EQ(tab.y() + tab.height(), h - 50);
      EXPECT_EQ(TR, w - 20);

      // The grid in closed form, canvases inset 2 px.
      const int CW = TW / 4 - 18, CH = TH / 4 - 20;
      // Slots 2 to 17 fill four rows of four, left to right, with 8 pixels between frames. At 1024
      // x 750, CW is 535 / 4 - 18 = 115 and CH is 441 / 4 - 20 = 90. Slot 12 has r = 2 and c = 2,
      // so its frame starts at x = 469 + 28 + 2 * 123 = 743 and y = 300 + 2 * 98 = 496.
      for (int slot = 2; slot <= 17; ++slot) {
        const int r = (slot - 2) / 4, c = (slot - 2) % 4;
        const QRect frame(TL + 28 + c * (CW + 8), 300 + r * (CH + 8), CW, CH);
        EXPECT_EQ(l.rect(QStringLiteral("canvas%1Rect").arg(slot)), frame) << slot;
        EXPECT_EQ(l.rect(QStringLiteral("Canvas%1").arg(slot)), frame.adjusted(2, 2, -2, -2)) << slot;
      }
      // Dividing the panel by four drops up to 3 pixels, and they end up in the right margin. At
      // 1024 that is 1004 - (866 + 115) = 23, or 20 + 535 % 4.
      EXPECT_EQ(TR - (l.rect("canvas5Rect").x() + CW), 20 + TW % 4);
      // The same remainder rule for the bottom margin: 700 - 684 = 16 at a height of 750, or 15 +
      // 441 % 4. QRect::bottom() is one less than y plus height, but that cancels out in the
      // difference.
      EXPECT_EQ(tab.bottom() - l.rect("canvas17Rect").bottom(), 15 + TH % 4);

      // These fields differ in left edge and width but share a right edge. At 1024, purchasedFrom
      // ends at 649 + 335 and price at 860 + 124, both 984.
      for (const char* f : {"purchasedFrom", "price", "replacementCost", "policyCombo1", "policyCombo2",
                            "willedTo", "locationCombo", "roomArea"})
        EXPECT_EQ(l.rect(f).x() + l.rect(f).width(), TR - 20) << f;
      for (int n = 1; n <= 15; ++n) {
        const QRect data = l.rect(QStringLiteral("customFldData%1").arg(n));
        // Custom fields end 2 pixels further right than the detail fields: 658 + 328 = 986 at
        // 1024, where TR is 1004.
        EXPECT_EQ(data.x() + data.width(), TR - 18) << n;
      }

      for (const char* b : {"searchLabel", "srchBox1", "srchCombo1", "srchBox2", "goSearchButton",
                            "clearSearchButton", "prevAssetButton", "nextAssetButton", "AddNewButton",
                            "SaveButton", "SaveAsCopyButton", "cancelButton", "DeleteButton"})
        EXPECT_EQ(l.rect(b).y(), h - 40) << b;
      // The message sits 3 pixels lower than the row of buttons beside it, so it can't join the
      // list above.
      EXPECT_EQ(l.rect("saveMsgText").y(), h - 37);
      // The two search buttons occupy one and the same place, so a rule that moves either has to
      // move both.
      EXPECT_EQ(l.rect("goSearchButton"), l.rect("clearSearchButton"));
      EXPECT_EQ(l.rect("srchBox1").width(), l.rect("srchBox2").width());

      // Page controls no rule places keep their design offset inside the tab panel.
      for (const auto& d : controlDefs()) {
        const QString name = QLatin1String(d.name);
        // The prefix tests are case-sensitive, so frames (canvas) and canvases (Canvas) each need
        // their own. Controls on page 0 are skipped because the offset rule concerns the panel's
        // pages.
        if (d.page == 0 || placedOnPages.contains(name) || name.startsWith(QLatin1String("canvas")) ||
            name.startsWith(QLatin1String("Canvas")) || name.startsWith(QLatin1String("customFldData")))
          continue;
        // Only x moves, by the distance of the panel's left edge from 467. At 1024 the edge is at
        // 469, so these controls stand 2 pixels right of their table position even at the smallest
        // size; at 1600 it is at 710 and the shift is 243.
        EXPECT_EQ(l.rect(name), d.rect.translated(TL - 467, 0)) << d.name;
      }

      // Widths come from subtractions, so a size that leaves too little room would show here as an
      // empty or negative rectangle, whichever control it hits.
      for (auto it = l.rects.begin(); it != l.rects.end(); ++it)
        EXPECT_TRUE(it->width() > 0 && it->height() > 0) << it.key().toStdString();
    }
  }
}
