#pragma once
// One asset as the form shows it, spread over tblAssets, tblAssetDetails and
// tblAssetCustom, with its load, save and delete. Texts go in and out unchanged.
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "platform/Database.h"

namespace assets {

constexpr int kCustomFieldCount = 15;

// tblAssets. The reference fields hold identifier text as the hidden fields do:
// a decimal identifier, "-1" for none, empty text for a stored NULL.
struct AssetMainFields {
  QString assetName;      // cAsset (also cName of the details row on save)
  QString datePurchased;  // dtPurchased (also cDatePurch on save)
  QString catID1;         // iCatID
  QString catID2;         // iCatID2
  QString policyID1;      // iPolicyID
  QString policyID2;      // iPolicyID2
  QString locID;          // iLocID
};

// tblAssetDetails.
struct AssetDetailFields {
  QString replacementCost;  // cReplacementCost (also cValue of tblAssets on save)
  QString price;            // cPrice
  QString description;      // cDescription
  QString serialNum;        // cSerial
  QString modelNum;         // cModel
  bool appraisalDone = false;    // bAppraisal
  bool receiptCaptured = false;  // bReceipt
  QString purchasedFrom;    // cPurchasedFrom
  QString willedTo;         // cWilledTo
  QString roomArea;         // cRoom
  QString notes;            // cNotes
};

// tblAssetCustom: customFldData1..15 <-> cFld1..cFld15.
using AssetCustomFields = std::array<QString, kCustomFieldCount>;

struct AssetRecord {
  AssetMainFields main;
  AssetDetailFields details;
  AssetCustomFields custom;
};

// What a load found. A part is nullopt when its row is missing or its select failed, so
// the form keeps what it showed for that table; a missing custom row reads as fifteen
// empty fields so that no other asset's values stay on the form.
struct LoadedAsset {
  std::optional<AssetMainFields> main;
  qint64 rowId = -1;  // iAssetID of the tblAssets row found, -1 when none
  std::optional<AssetDetailFields> details;
  std::optional<AssetCustomFields> custom;
  bool failed = false;  // some select reported an error (message on db)
};

// The asset identifier in the hidden field's text; nullopt for "-1", negatives and text
// that is no whole number.
std::optional<qint64> parseAssetId(const QString& text);

// The identifier a reference column receives from a popup tag or hidden field text:
// the number, or -1 for "-1", empty or unparsable text.
qint64 referenceId(const QString& text);

LoadedAsset loadAsset(platform::Database& db, qint64 assetId);

struct SaveResult {
  bool ok = false;
  qint64 assetId = -1;  // the id written; on the insert path the new one; unchanged on failure
  QString error;        // the database's message when !ok
  bool beforeCommitFailed = false;  // the error came from the beforeCommit step
};

// Runs inside the save's transaction once the three rows are written, with the asset's
// identifier (the new one on the insert path); false with a message aborts the save.
// Lets other rows of the asset (its photos) commit or roll back with it.
using BeforeCommit = std::function<bool(qint64 assetId, QString& error)>;

// Writes the three rows in one transaction. assetId < 0 inserts a new asset (the new id
// comes from the tblAssets insert); otherwise updates, inserting a missing details or
// custom row. A stored asset whose tblAssets row is gone is not brought back. On any
// failure everything is rolled back.
SaveResult saveAsset(platform::Database& db, qint64 assetId, const AssetRecord& record,
                     const BeforeCommit& beforeCommit = {});

// Deletes the asset's details, main and custom rows in one transaction. Photo files
// and document folders are the caller's, after this succeeds.
bool deleteAssetRows(platform::Database& db, qint64 assetId, QString* error = nullptr);

}  // namespace assets
