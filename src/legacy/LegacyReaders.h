#pragma once
// Readers of the previous version's data files. Each parser takes the decoded text of one
// file and returns what it holds, with every row it owns present (empty when the file does
// not reach it); each file reader returns the same for a path, an absent or unreadable file
// reading as an empty one. Nothing here touches a window or a database.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace legacy {

// One asset of the asset list file `assets.dat`.
struct LegacyAssetEntry {
  QString name;
  QString key;        // names the asset's own files and photos
  QString value;
  QString location;   // previous-version location number, "0" for none
  QString policy;     // previous-version policy number, "0" for none
  QString purchased;  // purchase date as text
  QString category;   // previous-version category number, "0" for none
};

struct LegacyAssetList {
  bool counted = false;  // the first line is a number
  qint64 announced = 0;  // the count it gives (0 when none or below 1)
  std::vector<LegacyAssetEntry> entries;  // sorted by name
};

// Line 0 is the count; seven lines per asset follow. A count beyond the records present
// takes the records whose name and key lines are there (missing later values are empty).
LegacyAssetList parseAssetList(QString decoded);
// By name, letters compared without case; equal names keep their file order.
void sortAssetList(std::vector<LegacyAssetEntry>& entries);

inline constexpr int kCategoryRows = 31;   // numbers 1 to 30 are converted
inline constexpr int kPolicyRows = 66;     // five companies of thirteen fields, and one spare
inline constexpr int kLocationRows = 53;   // owner, organisation, five locations of ten fields
inline constexpr int kAssetFieldRows = 28;
inline constexpr int kCustomFieldRows = 14;

using CategoryNames = std::array<QString, kCategoryRows>;
using PolicyValues = std::array<QString, kPolicyRows>;
using LocationValues = std::array<QString, kLocationRows>;
using AssetFieldValues = std::array<QString, kAssetFieldRows>;
using CustomFieldValues = std::array<QString, kCustomFieldRows>;

// Row r holds line r + 1 (the name of category number r + 1); pieces past row 30 are dropped.
// beyond, when given, receives the names past number 30 (row 30 included), which are never
// converted; empty lines are no names.
CategoryNames parseCategories(QString decoded, QStringList* beyond = nullptr);
// Row r holds line r + 3 with the file's tags removed; rows past 65 are dropped.
PolicyValues parsePolicies(QString decoded);
// Row 0 the owner, row 1 the organisation, rows 2 + 10(k-1) + f field f of location k.
LocationValues parseLocations(QString decoded);

// The asset file: lines 2 to 28 matched by closing tag into their rows.
void parseAssetFile(QString decoded, AssetFieldValues& fields);
// The custom-field file: lines 2 to 13 into rows 0 to 11, tags removed.
void parseCustomFile(const QString& decoded, CustomFieldValues& custom);

// Row numbers of the asset file's fields.
namespace field {
inline constexpr int Name = 0, WherePurchased = 1, DatePurchased = 2, Price = 3, Description = 4, Room = 5,
                     ReplacementCost = 7, Serial = 8, Model = 9, AssetNum = 11, Appraisal = 12, Receipt = 13,
                     Other = 26;
}

struct LegacyAsset {
  bool found = false;             // the asset file exists, whatever it holds
  bool unreadable = false;        // it exists but could not be read: its values are empty
  bool customUnreadable = false;  // the custom-field file exists but could not be read
  bool outside = false;           // the key names a path outside the folder: nothing was read
  AssetFieldValues fields;
  CustomFieldValues custom;
};

// A file name that stays in its folder: not empty, not "." or "..", no "/" and no NUL. A
// backslash is an ordinary character of a file name here.
bool isNameInFolder(const QString& name);

// File readers; folder is the previous-version data folder.
bool readAssetList(const QString& path, LegacyAssetList& out);  // false when absent or unreadable
CategoryNames readCategories(const QString& path, QStringList* beyond = nullptr);
PolicyValues readPolicies(const QString& folder);
LocationValues readLocations(const QString& folder);
// The pair "asset-" + key + ".dat" and "asset-" + key + "C.dat". A key that would name a
// file outside the folder reads nothing.
LegacyAsset readAsset(const QString& folder, const QString& key);

}  // namespace legacy
