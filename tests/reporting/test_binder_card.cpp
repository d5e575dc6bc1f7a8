// The binder card layout rendered over fixture records: each column at its item's inch
// position, the checklist ticks, the description kept in its box, several cards paginated,
// a missing background; and the card's statement and asset identifier.
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

#include "app/Resources.h"
#include "assets/AssetFixture.h"
#include "platform/Database.h"
#include "reporting/BinderCard.h"
#include "support/ImageChecks.h"

using platform::RecordSet;
using platform::report::RenderSettings;

namespace {

// Renders binder cards from in-memory records and judges them by the pixels on the page and by the
// texts the document reports as drawn. Most tests pass rows to the fixture's render, which runs
// the layout at this resolution, and then look for dark ink in the page image. The background
// picture comes from a loader installed in Module1, shared state that the fixture sets before each
// test and resets afterwards. The last tests leave the layout aside and check the asset id parsing
// and the select statement, the latter on a fixture database.
constexpr int kDpi = 100;
// Each channel is well above the limit of 110 in dark, so the background never counts as ink.
const QColor kBackground(0xCC, 0xDD, 0xFF);

// Rows are positional: record fills them in this order and the same list names the columns of the
// RecordSet, so the two cannot drift apart.
const QStringList kColumns = {"cAsset",     "dtPurchased", "cReplacementCost", "cPrice",
                              "cDescription", "cSerial",   "cNotes",           "cPolicyName",
                              "locName",    "cModel",      "bAppraisal",       "bReceipt",
                              "cPurchasedFrom", "cWilledTo", "cRoom"};

// One record with the given columns set and every other column NULL.
QVariantList record(const QHash<QString, QVariant>& values) {
  QVariantList row;
  // A column missing from the hash yields an invalid QVariant, which stands for NULL. A key that
  // is not in kColumns is dropped silently, so a misspelt column shows up as an empty card.
  for (const QString& c : kColumns) row << values.value(c);
  return row;
}

bool dark(QRgb c) { return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110; }
// An exact match is enough because the picture has one plain colour, which stretching does not
// change.
bool background(QRgb c) { return QColor(c) == kBackground; }

// Converts inches on the page to pixels at kDpi: a left edge of 2.24 becomes pixel 224. Position
// and size are rounded separately.
QRect inches(double left, double top, double width, double height) {
  return QRect(qRound(left * kDpi), qRound(top * kDpi), qRound(width * kDpi), qRound(height * kDpi));
}

class BinderCardTest : public ::testing::Test {
 protected:
  void SetUp() override { useBackground(true); }
  void TearDown() override {
    // The loader goes first and the cache after it, so that neither the test loader nor its
    // picture reaches a later test.
    Module1::setResourceLoaderForTests(nullptr);
    Module1::clearResourceCache();
  }
  // A plain background picture of another size than the card, or none at all.
  void useBackground(bool present) {
    // The flag is captured by value because the loader is called after this method has returned.
    Module1::setResourceLoaderForTests([present](const QString&) {
      if (!present) return QImage();
      // At 100 dpi the 6 x 4 inch card is 600 x 400 pixels, so this picture has to be doubled to
      // cover it.
      QImage img(300, 200, QImage::Format_RGB32);
      img.fill(kBackground);
      return img;
    });
    // A picture cached under the previous loader could otherwise still be served, for example when
    // a test turns off the background that SetUp installed.
    Module1::clearResourceCache();
  }
  // Renders the rows on 8 x 10 inch pages.
  std::shared_ptr<const platform::report::Document> render(BinderCard& card, std::vector<QVariantList> rows) {
    RecordSet set(kColumns, std::move(rows));
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed run is only
    // recorded here and the document is still returned.
    EXPECT_TRUE(card.run(&set, RenderSettings{QSizeF(8, 10), kDpi}));
    return card.document();
  }
};

}  // namespace

TEST_F(BinderCardTest, EveryColumnPrintsAtItsItemsPosition) {
  struct Case { const char* column; double left, top; };
  const Case cases[] = {
      {"cAsset", 2.24, 0.38},         {"cPurchasedFrom", 1.00, 0.80}, {"dtPurchased", 4.30, 0.80},
      {"cPrice", 1.01, 1.11},         {"cReplacementCost", 3.04, 1.11}, {"cWilledTo", 4.24, 1.11},
      {"cSerial", 0.63, 1.42},        {"cModel", 2.29, 1.42},         {"cPolicyName", 4.00, 1.42},
      {"locName", 1.02, 1.73},        {"cRoom", 3.84, 1.73},          {"cDescription", 0.39, 2.21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    BinderCard card;
    auto doc = render(card, {record({{c.column, "M8"}})});
    ASSERT_EQ(doc->pageCount(), 1);
    const QRect box = inkBox(doc->page(1), dark);
    ASSERT_FALSE(box.isEmpty());
    // The ink may start slightly after the frame because of the space around the glyphs. For
    // cAsset the left edge must fall within pixels 223 to 228 and the top within 37 to 46.
    EXPECT_GE(box.left(), c.left * kDpi - 1);
    EXPECT_LE(box.left(), c.left * kDpi + 4);
    EXPECT_GE(box.top(), c.top * kDpi - 1);
    EXPECT_LE(box.top(), c.top * kDpi + 8);
    EXPECT_LT(box.width(), 0.35 * kDpi);  // only this one value is on the card
  }
  // Notes are never printed, nor anything by the three spare items.
  BinderCard card;
  EXPECT_TRUE(inkBox(render(card, {record({{"cNotes", "M8"}})})->page(1), dark).isEmpty());
}

TEST_F(BinderCardTest, BackgroundIsStretchedOverTheWholeCardUnderTheFields) {
  BinderCard card;
  const QImage page = render(card, {record({{"cAsset", "Clock"}})})->page(1);
  // The page is 800 x 1000 pixels, so a box of exactly 600 x 400 shows that the picture fills the
  // card and goes no further.
  EXPECT_EQ(inkBox(page, background), inches(0, 0, 6, 4));
  EXPECT_FALSE(inkBox(page, dark).isEmpty());  // the name prints over it
}

TEST_F(BinderCardTest, MissingBackgroundLeavesItsItemEmptyAndTheCardStillPrints) {
  // This replaces the loader from SetUp and must come before the card is rendered.
  useBackground(false);
  BinderCard card;
  auto doc = render(card, {record({{"cAsset", "Clock"}, {"bAppraisal", "1"}})});
  ASSERT_EQ(doc->pageCount(), 1);
  const QImage page = doc->page(1);
  EXPECT_TRUE(inkBox(page, background).isEmpty());
  EXPECT_FALSE(inkBox(page, dark, inches(2.24, 0.38, 3.48, 0.3)).isEmpty());
  // This is the appraisal tick's place, so the checklist is printed without the picture too.
  EXPECT_FALSE(inkBox(page, dark, inches(4.25, 2.35, 0.3, 0.3)).isEmpty());
}

TEST_F(BinderCardTest, ChecklistTicksOnlyForTrueInAnyCaseOrOne) {
  struct Case { QVariant value; bool ticked; };
  // Case is ignored but blanks are not trimmed, so " True" gives no tick. Numbers count only when
  // they are exactly 1, whether stored as text or as an integer.
  const Case cases[] = {{"True", true}, {"TRUE", true}, {"tRuE", true}, {"1", true}, {1, true},
                        {"False", false}, {"0", false}, {0, false}, {"yes", false}, {"", false},
                        {QVariant(), false}, {" True", false}, {"2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().toStdString());
    BinderCard card;
    const QImage page = render(card, {record({{"bAppraisal", c.value}, {"bReceipt", c.value}})})->page(1);
    EXPECT_EQ(card.appraisalDone->text, c.ticked ? "X" : "");
    EXPECT_EQ(card.receiptCaptured->text, c.ticked ? "X" : "");
    // The two areas cover rows 235 to 256 and 264 to 285, so the ink of one tick cannot be taken
    // for the other.
    EXPECT_EQ(!inkBox(page, dark, inches(4.25, 2.35, 0.3, 0.22)).isEmpty(), c.ticked);
    EXPECT_EQ(!inkBox(page, dark, inches(4.25, 2.64, 0.3, 0.22)).isEmpty(), c.ticked);
  }
}

TEST_F(BinderCardTest, SeveralRecordsPrintOneCardEachWithItsOwnTicksTwoToAPage) {
  BinderCard card;
  auto doc = render(card, {record({{"bAppraisal", "True"}, {"bReceipt", "0"}}),
                           record({{"bAppraisal", "0"}, {"bReceipt", "True"}}),
                           record({{"bAppraisal", "1"}, {"bReceipt", "1"}})});
  ASSERT_EQ(doc->pageCount(), 2);  // 4.01-inch cards on a 10-inch page
  // Slot 0 is the upper card on a page and slot 1 the one below it, 4.01 inches further down: its
  // appraisal tick is looked for at 6.36 inches.
  auto ticks = [&](int page, int slot) {
    const QImage img = doc->page(page);
    const QRect appraisal = inches(4.25, 2.35 + slot * 4.01, 0.3, 0.22);
    const QRect receipt = inches(4.25, 2.64 + slot * 4.01, 0.3, 0.22);
    return std::pair{!inkBox(img, dark, appraisal).isEmpty(), !inkBox(img, dark, receipt).isEmpty()};
  };
  // The first two records have opposite ticks, so a mark carried over from one card to the next
  // would be noticed.
  EXPECT_EQ(ticks(1, 0), std::pair(true, false));
  EXPECT_EQ(ticks(1, 1), std::pair(false, true));
  EXPECT_EQ(ticks(2, 0), std::pair(true, true));
}

TEST_F(BinderCardTest, LongTextsStayInTheirItemsAndTheCardOnOnePage) {
  const QString longText = QString("Walnut case with brass works and a carved hood. ").repeated(12);
  BinderCard card;
  auto doc = render(card, {record({{"cDescription", longText}})});
  ASSERT_EQ(doc->pageCount(), 1);
  const QImage page = doc->page(1);
  const QRect box = inkBox(page, dark);
  const QRect frame = inches(0.39, 2.21, 3.5, 1.5);
  EXPECT_TRUE(frame.adjusted(-1, -1, 1, 1).contains(box));
  EXPECT_GT(box.height(), 1.2 * kDpi);  // wrapped to fill the box
  EXPECT_GT(box.width(), 3.0 * kDpi);

  // Any other value too long for its item even at the smallest size keeps to its height.
  BinderCard other;
  const QImage named = render(other, {record({{"cAsset", longText}})})->page(1);
  // The limit is the height of the name's item, 26 pixels at this resolution.
  EXPECT_LT(inkBox(named, dark).height(), 0.26 * kDpi);

  // A value with line breaks prints on several lines in a one-line item.
  BinderCard broken;
  const QImage room = render(broken, {record({{"cRoom", "Hall\nStairs"}})})->page(1);
  EXPECT_GT(inkBox(room, dark).height(), 0.2 * kDpi);
}

TEST_F(BinderCardTest, LongValuesPrintEveryCharacterInsideTheirItems) {
  struct Case {
    // The column is where the value is stored; the item is the name under which the document
    // reports the drawn text.
    const char* column;
    const char* item;
    QString value;
    double left, top, width, height;  // the item's frame
  };
  const QString description = QString("Walnut case with brass works, carved hood and a painted dial. ").repeated(5);
  const Case cases[] = {
      {"cSerial", "serialNum", "SN-2019-000481516", 0.63, 1.42, 1.08, 0.20},
      {"cModel", "modelNum", "Model D-274 Concert", 2.29, 1.42, 1.13, 0.20},
      {"cReplacementCost", "replacementCost", "125,000.00", 3.04, 1.11, 0.63, 0.20},
      {"cPrice", "purchasePrice", "1,234,567.89", 1.01, 1.11, 0.70, 0.20},
      {"cAsset", "assetName", "Grand piano, ebony finish, with its matching bench", 2.24, 0.38, 3.48, 0.26},
      {"dtPurchased", "datePurchased", "Wednesday 12 September 2018", 4.30, 0.80, 1.38, 0.20},
      // Too long even at the smallest size: wrapped within the item's height.
      {"cSerial", "serialNum", "SN-2019-000481516/SN-2019-000481517", 0.63, 1.42, 1.08, 0.20},
      {"cDescription", "assetDescription", description, 0.39, 2.21, 3.50, 1.50},
  };
  // Wrapping may drop the blank at a line break, so the comparison leaves out all whitespace and
  // looks only at the visible characters.
  auto withoutBlanks = [](QString s) { return s.remove(QRegularExpression("\\s")); };
  // Font metrics round differently at a coarse and a fine resolution, and a value must fit at
  // both.
  for (const int dpi : {72, 300}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.item) + " " + c.value.left(30).toStdString() + " at " + std::to_string(dpi));
      BinderCard card;
      RecordSet set(kColumns, {record({{c.column, c.value}})});
      ASSERT_TRUE(card.run(&set, RenderSettings{QSizeF(8, 10), dpi}));
      const auto doc = card.document();
      const platform::report::DrawnText* drawn = nullptr;
      for (const auto& t : doc->drawnTexts())
        if (t.item == QLatin1String(c.item)) drawn = &t;
      ASSERT_NE(drawn, nullptr);
      const QString printed = drawn->lines.join(QString());
      EXPECT_EQ(withoutBlanks(printed), withoutBlanks(c.value))
          << printed.toStdString() << " in " << drawn->lines.size() << " lines at " << drawn->pointSize << " pt";
      // U+2026 is the ellipsis, which would show that the text had been shortened.
      EXPECT_FALSE(printed.contains(QChar(0x2026)));
      EXPECT_FALSE(drawn->cut);
      // Text may shrink to fit, but not below 6 points; a value still too long at that size has to
      // wrap.
      EXPECT_GE(drawn->pointSize, 6.0);
      // The ink stays inside the item (a pixel of slack for antialiasing).
      const QRect frame(qRound(c.left * dpi), qRound(c.top * dpi), qRound(c.width * dpi), qRound(c.height * dpi));
      // Only one column is set, so all the dark ink on the page belongs to this item.
      const QRect ink = inkBox(doc->page(1), dark);
      EXPECT_TRUE(frame.adjusted(-2, -2, 2, 2).contains(ink))
          << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }
  }
  // A value that fits keeps the item's own size.
  BinderCard card;
  RecordSet set(kColumns, {record({{"cSerial", "A-1"}})});
  ASSERT_TRUE(card.run(&set, RenderSettings{QSizeF(8, 10), 300}));
  for (const auto& t : card.document()->drawnTexts())
    if (t.item == QLatin1String("serialNum")) {
      EXPECT_EQ(t.pointSize, 10.0);
    }
}

TEST(BinderCardAssetId, OnlyAStoredAssetsNumberIsUsed) {
  struct Case { QString text; std::optional<qint64> id; };
  // Surrounding blanks are accepted, but the whole text must be a number above zero: "3 OR 1=1" is
  // refused, not read as 3.
  const Case cases[] = {{"12", 12},    {" 7 ", 7},           {"", std::nullopt},
                        {"-1", std::nullopt}, {"0", std::nullopt}, {"abc", std::nullopt},
                        {"3 OR 1=1", std::nullopt}, {"4;DROP TABLE tblAssets", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(reporting::binderCardAssetId(c.text), c.id) << c.text.toStdString();
}

class BinderCardQueryTest : public AssetDbTest {};

TEST_F(BinderCardQueryTest, SelectsTheAssetWithItsFirstPolicyAndLocationWhenPresent) {
  exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName) VALUES ('P-1','Home contents')");
  // The row id has to be read before the next insert replaces it.
  const qint64 policy = db().lastRowId();
  exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName) VALUES ('P-2','Second policy')");
  const qint64 policy2 = db().lastRowId();
  exec("INSERT INTO tblLocations (cName) VALUES ('Main house')");
  const qint64 loc = db().lastRowId();
  // The asset refers to two policies, and only the first one's name may appear in the result.
  const qint64 full = addAsset("Clock", "100", "desc", "notes", -1, -1, policy, policy2, loc);
  const qint64 bare = addAsset("Lamp");
  // The last argument leaves out the details row, which the third query below depends on.
  const qint64 noDetails = addAsset("Ghost", {}, {}, {}, -1, -1, -1, -1, -1, false);
  exec("UPDATE tblAssetDetails SET bAppraisal=1, cRoom='Hall' WHERE iAssetID=?", {full});

  auto rs = db().select(reporting::binderCardSql(), {full});
  ASSERT_TRUE(rs) << db().errorMessage().toStdString();
  ASSERT_EQ(rs->rowCount(), 1);
  EXPECT_EQ(rs->text("cAsset"), "Clock");
  EXPECT_EQ(rs->text("cPolicyName"), "Home contents");
  EXPECT_EQ(rs->text("locName"), "Main house");
  EXPECT_EQ(rs->text("cRoom"), "Hall");
  EXPECT_TRUE(reporting::binderCardTick(rs->text("bAppraisal")));
  // The statement returns two columns more than the fixture list kColumns, which has 15.
  EXPECT_EQ(rs->columnCount(), 17);

  rs = db().select(reporting::binderCardSql(), {bare});
  ASSERT_TRUE(rs && rs->rowCount() == 1);
  // An asset without policy or location must still give its row, with these texts empty.
  EXPECT_EQ(rs->text("cPolicyName"), QString());
  EXPECT_EQ(rs->text("locName"), QString());

  rs = db().select(reporting::binderCardSql(), {noDetails});
  ASSERT_TRUE(rs);
  // The details row is required, by contrast: without it the asset is not selected at all.
  EXPECT_EQ(rs->rowCount(), 0);
}
