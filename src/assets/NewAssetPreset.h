#pragma once
// What a new asset takes over from the view filter it is added under, so that it shows in
// the filtered list: the category, policy or location of the selected view filter row.
#include <QString>
#include <optional>

namespace assets {

struct NewAssetPreset {
  QString hiddenField;  // "catID1", "policyID1" or "locID"
  QString id;           // decimal identifier text
};

// nullopt for "-1" (all assets, a heading, the search results row), empty text (no row
// selected) and anything that is not a prefix followed by a whole number.
std::optional<NewAssetPreset> newAssetPreset(const QString& viewTag);

}  // namespace assets
