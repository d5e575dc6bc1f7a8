/*
 * Defines the binder card: the statement that selects its data, the reading of asset ids and
 * yes/no values, and the layout. The constructor builds the sections, lays the background picture
 * and then creates the fields from a table, each bound to a result column by name. Column names in
 * the table and in the tick handlers must therefore match those the statement returns. Tick boxes
 * have no bound column; handlers fill them just before they print.
 */
#include "reporting/BinderCard.h"

#include "app/Resources.h"

using platform::report::FieldItem;
using platform::report::HAlign;
using platform::report::Item;
using platform::report::VAlign;

namespace reporting {

// The inner join means an asset without a details row yields no row at all, while the left joins
// keep an asset that has no matching policy or location and leave those columns null. The alias
// locName is the name the currentLocation field is bound to. The single parameter is the asset's
// identifier.
QString binderCardSql() {
  return QStringLiteral(
      "SELECT tblAssets.cAsset, tblAssets.dtPurchased,tblAssetDetails.cReplacementCost,tblAssetDetails.cPrice,"
      "tblAssetDetails.cDescription,tblAssetDetails.cSerial, tblAssetDetails.cNotes, tblInsPolicies.cPolicyName,"
      "tblLocations.cName As locName,"
      "tblAssetDetails.cModel, tblAssetDetails.bAppraisal,tblAssetDetails.bReceipt,tblAssetDetails.cPurchasedFrom,"
      "tblAssetDetails.cWilledTo, tblAssetDetails.cRoom, tblAssetDetails.bAppraisal, tblAssetDetails.bReceipt "
      "FROM tblAssets INNER JOIN tblAssetDetails ON tblAssets.iAssetID=tblAssetDetails.iAssetID "
      "LEFT JOIN tblInsPolicies ON tblAssets.iPolicyID=tblInsPolicies.iPolicyID "
      "LEFT JOIN tblLocations ON tblAssets.iLocID=tblLocations.iLocID "
      "WHERE tblAssets.iAssetID=?");
}

// Accepts a positive decimal number, with spaces around it allowed: " 42 " gives 42. Empty text,
// "0", "12a" and a number too large for 64 bits give nullopt.
std::optional<qint64> binderCardAssetId(const QString& assetIdText) {
  bool ok = false;
  const qint64 id = assetIdText.trimmed().toLongLong(&ok, 10);
  // -1 marks a cleared form: a new asset not yet saved.
  if (!ok || id <= 0) return std::nullopt;
  return id;
}

// "True", "true" and "1" count as ticked; anything else, such as "0", "yes" or empty text, does
// not. The value is not trimmed, so " 1" is not ticked either.
bool binderCardTick(const QString& value) {
  return value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("1");
}

}  // namespace reporting

namespace {

// One row of the layout table. Adding a field to the card takes a BinderCard member, a row here
// and, if it is bound, a column in the statement.
struct FieldDef {
  // A pointer to member lets a single loop fill the card's named field pointers.
  FieldItem* BinderCard::*member;
  const char* name;
  // Empty for a field that is not bound to a result column.
  const char* column;
  // In inches from the body's top left corner, the unit the constructor gives to Report. A box at
  // left 4.00 and 1.73 wide ends at 5.73, inside the 6 inch picture.
  double left, top, width, height;
  double size;
  HAlign align;
  // Set for assetDescription alone, whose box is 1.50 high; the other boxes are at most 0.26 high.
  bool wrap;
};

// In drawing order, over the background picture.
const FieldDef kFields[] = {
    {&BinderCard::assetDescription, "assetDescription", "cDescription", 0.39, 2.21, 3.50, 1.50, 12, HAlign::Left, true},
    {&BinderCard::purchasedFrom, "purchasedFrom", "cPurchasedFrom", 1.00, 0.80, 2.27, 0.20, 10, HAlign::Left, false},
    {&BinderCard::datePurchased, "datePurchased", "dtPurchased", 4.30, 0.80, 1.38, 0.20, 12, HAlign::Left, false},
    {&BinderCard::purchasePrice, "purchasePrice", "cPrice", 1.01, 1.11, 0.70, 0.20, 10, HAlign::Left, false},
    {&BinderCard::replacementCost, "replacementCost", "cReplacementCost", 3.04, 1.11, 0.63, 0.20, 10, HAlign::Left, false},
    {&BinderCard::willedTo, "willedTo", "cWilledTo", 4.24, 1.11, 1.43, 0.20, 10, HAlign::Left, false},
    {&BinderCard::serialNum, "serialNum", "cSerial", 0.63, 1.42, 1.08, 0.20, 10, HAlign::Left, false},
    {&BinderCard::modelNum, "modelNum", "cModel", 2.29, 1.42, 1.13, 0.20, 10, HAlign::Left, false},
    {&BinderCard::policyName, "policyName", "cPolicyName", 4.00, 1.42, 1.73, 0.20, 10, HAlign::Left, false},
    {&BinderCard::assetName, "assetName", "cAsset", 2.24, 0.38, 3.48, 0.26, 10, HAlign::Left, false},
    {&BinderCard::currentLocation, "currentLocation", "locName", 1.02, 1.73, 2.25, 0.20, 10, HAlign::Left, false},
    {&BinderCard::room, "room", "cRoom", 3.84, 1.73, 1.86, 0.20, 10, HAlign::Left, false},
    {&BinderCard::appraisalDone, "appraisalDone", "", 4.34, 2.44, 0.10, 0.10, 12, HAlign::Centre, false},
    {&BinderCard::receiptCaptured, "receiptCaptured", "", 4.34, 2.68, 0.10, 0.10, 12, HAlign::Centre, false},
    {&BinderCard::primaryImg, "primaryImg", "", 4.33, 2.87, 0.10, 0.10, 12, HAlign::Left, false},
    {&BinderCard::numPhotos, "numPhotos", "", 5.43, 3.19, 0.25, 0.20, 12, HAlign::Left, false},
    {&BinderCard::dateDocumented, "dateDocumented", "", 5.25, 3.46, 0.48, 0.20, 12, HAlign::Left, false},
};

}  // namespace

// The sections add up to 4.03 inches, of which the body's 4.01 holds the 4 inch picture.
BinderCard::BinderCard() : Report(platform::report::Unit::Inch) {
  PageHeader = addSection(QStringLiteral("PageHeader"), 0);
  Body = addSection(QStringLiteral("Body"), 4.01);
  PageFooter = addSection(QStringLiteral("PageFooter"), 0.02);

  // The background covers the whole card and is drawn first, under every field.
  Picture1 = Body->add<platform::report::PictureItem>(QStringLiteral("Picture1"));
  Picture1->left = 0;
  Picture1->top = 0;
  Picture1->width = 6;
  Picture1->height = 4;
  Picture1->align = HAlign::Left;
  Picture1->verticalAlign = VAlign::Top;
  Picture1->backColor = Qt::white;
  Picture1->image = Module1::img4x6_blue();
  // Fits the picture to the 6 by 4 box whatever its size in pixels.
  Picture1->stretch = true;

  for (const FieldDef& d : kFields) {
    FieldItem* f = Body->add<FieldItem>(QString::fromLatin1(d.name));
    f->left = d.left;
    f->top = d.top;
    f->width = d.width;
    f->height = d.height;
    f->textAlign = d.align;
    f->verticalAlign = VAlign::Top;
    // Without a fill, the background picture stays visible behind the text.
    f->backFill = false;
    f->backColor = Qt::white;
    f->textColor = Qt::black;
    f->dataField = QString::fromLatin1(d.column);
    f->lineSpacing = 0;
    f->multiline = true;
    f->wordWrap = d.wrap;
    f->fontName = QStringLiteral("Helvetica");
    f->fontSize = d.size;
    // Must be done before the handlers are attached below, since they are reached through these
    // members.
    this->*d.member = f;
  }
  // Binding these two to their columns would print the raw value, such as "True", so a handler
  // writes the mark instead. The lambdas capture this, so the card has to stay alive, at the same
  // address, while it is being run.
  appraisalDone->beforePrinting = [this](Item& item) { appraisalDone_BeforePrinting(item); };
  receiptCaptured->beforePrinting = [this](Item& item) { receiptCaptured_BeforePrinting(item); };

  setPageHeader(PageHeader);
  setPageFooter(PageFooter);
  setGroup(QStringLiteral("detailGroup"), Body);
}

// The column is read by name from the current record. An item that is not a FieldItem is left
// untouched.
void BinderCard::setTick(Item& item, const QString& column) {
  // Set on every card, so one record's tick never carries over to the next.
  if (auto* field = dynamic_cast<FieldItem*>(&item))
    field->text = reporting::binderCardTick(columnText(column)) ? QStringLiteral("X") : QString();
}

void BinderCard::appraisalDone_BeforePrinting(Item& item) { setTick(item, QStringLiteral("bAppraisal")); }

void BinderCard::receiptCaptured_BeforePrinting(Item& item) { setTick(item, QStringLiteral("bReceipt")); }
