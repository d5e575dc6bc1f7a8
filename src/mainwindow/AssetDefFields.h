#pragma once
// Names of the main window's asset-form controls, shared by the code that fills, clears,
// enables and captions the form.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace mainwindow {

inline const QStringList kReferenceFields = {"catID1", "catID2", "policyID1", "policyID2", "locID"};
inline const QStringList kPopups = {"categoryCombo1", "categoryCombo2", "policyCombo1", "policyCombo2",
                                    "locationCombo"};
inline const QStringList kCheckBoxes = {"chkAppraisalDone", "chkReceiptCaptured"};

inline QStringList assetFieldNames() {
  QStringList names = {"assetName", "description", "serialNum", "modelNum", "purchasedFrom", "datePurchased",
                       "price", "replacementCost", "willedTo", "roomArea", "notes"};
  for (int n = 1; n <= 15; ++n) names << QStringLiteral("customFldData%1").arg(n);
  return names;
}

// The caption controls, in the order of the caption rows 0 to 29.
inline QStringList captionControlNames() {
  QStringList names = {"assetNameLabel", "descriptionLabel", "serialLabel", "modelLabel", "categoriesLabel",
                       "purchasedFromLabel", "datePurchasedLabel", "priceLabel", "estReplacementCostLabel",
                       "insurancePoliciesLabel", "willedToLabel", "locationLabel", "roomAreaLabel",
                       "chkAppraisalDone", "chkReceiptCaptured"};
  for (int n = 1; n <= 15; ++n) names << QStringLiteral("customFldLabel%1").arg(n);
  return names;
}

// The slot number a photo canvas serves: its name without "Canvas".
inline int slotOfCanvas(const QWidget* canvas) {
  return canvas->objectName().mid(QStringLiteral("Canvas").size()).toInt();
}

}  // namespace mainwindow
