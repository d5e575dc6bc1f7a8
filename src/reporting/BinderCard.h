#pragma once
// The binder card: one asset on a 6 x 4 inch index card for a ring binder. The card's
// background picture covers the whole card; twelve fields print the asset's record over
// it and two tick boxes show its checklist. The layout is built entirely in the
// constructor and holds no data; every run uses a newly constructed card.
#include <QString>
#include <optional>

#include "platform/ReportEngine.h"

namespace reporting {

// The card's statement: the asset with its details, first policy and location, for one
// asset identifier bound as its only parameter.
QString binderCardSql();
// The asset identifier in the form's assetID text, when it names a stored asset.
std::optional<qint64> binderCardAssetId(const QString& assetIdText);
// A checklist column's text ticks its box when it is "True" in any letter case or "1".
bool binderCardTick(const QString& value);

}  // namespace reporting

class BinderCard : public platform::report::Report {
 public:
  BinderCard();

  void appraisalDone_BeforePrinting(platform::report::Item& item);
  void receiptCaptured_BeforePrinting(platform::report::Item& item);

  platform::report::Section* PageHeader = nullptr;
  platform::report::Section* Body = nullptr;
  platform::report::Section* PageFooter = nullptr;
  platform::report::PictureItem* Picture1 = nullptr;
  platform::report::FieldItem* assetDescription = nullptr;
  platform::report::FieldItem* purchasedFrom = nullptr;
  platform::report::FieldItem* datePurchased = nullptr;
  platform::report::FieldItem* purchasePrice = nullptr;
  platform::report::FieldItem* replacementCost = nullptr;
  platform::report::FieldItem* willedTo = nullptr;
  platform::report::FieldItem* serialNum = nullptr;
  platform::report::FieldItem* modelNum = nullptr;
  platform::report::FieldItem* policyName = nullptr;
  platform::report::FieldItem* assetName = nullptr;
  platform::report::FieldItem* currentLocation = nullptr;
  platform::report::FieldItem* room = nullptr;
  platform::report::FieldItem* appraisalDone = nullptr;
  platform::report::FieldItem* receiptCaptured = nullptr;
  platform::report::FieldItem* primaryImg = nullptr;
  platform::report::FieldItem* numPhotos = nullptr;
  platform::report::FieldItem* dateDocumented = nullptr;

 private:
  void setTick(platform::report::Item& item, const QString& column);
};
