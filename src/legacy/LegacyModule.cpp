/*
 * Copies parsed results into the shared tables of Module1, one overload per kind of result; the
 * smaller tables all go through storeColumn.
 */
#include "legacy/LegacyModule.h"

#include "app/Module1.h"

namespace legacy {

namespace {
template <size_t N>
void storeColumn(Module1::TextTable& table, const std::array<QString, N>& rows, int column) {
  // Clearing comes first because the loop may write fewer rows than the table has; rows past
  // upperRow() are dropped.
  table.clear();
  for (int r = 0; r < static_cast<int>(N) && r <= table.upperRow(); ++r) table.at(r, column) = rows[r];
}
}  // namespace

void storeInModule(const LegacyAssetList& list) {
  const int n = static_cast<int>(list.entries.size());
  Module1::gLegacyAssetCount = n;
  if (!list.counted) {
    // No readable count gives a table without rows, whereas a counted but empty list still gets
    // rows 0 and 1.
    Module1::gLegacyAssetList.resize(-1, -1);
    return;
  }
  // Row 0 stays empty; the entries take rows 1 to n.
  Module1::gLegacyAssetList.resize(n > 0 ? n : 1, 7);
  // Table row k takes entry k - 1, in columns 0 to 6.
  for (int k = 1; k <= n; ++k) {
    const LegacyAssetEntry& e = list.entries[static_cast<size_t>(k - 1)];
    const QString* values[] = {&e.name, &e.key, &e.value, &e.location, &e.policy, &e.purchased, &e.category};
    for (int c = 0; c < 7; ++c) Module1::gLegacyAssetList.at(k, c) = *values[c];
  }
}

void storeInModule(const CategoryNames& names) { storeColumn(Module1::gLegacyCategories, names, 0); }
void storeInModule(const PolicyValues& values) { storeColumn(Module1::gLegacyPolicies, values, 1); }
void storeInModule(const LocationValues& values) { storeColumn(Module1::gLegacyLocations, values, 1); }

void storeInModule(const QString& key, const LegacyAsset& asset) {
  Module1::gLegacyAssetKey = key;
  storeColumn(Module1::gLegacyAssetFields, asset.fields, 1);
  storeColumn(Module1::gLegacyCustomFields, asset.custom, 1);
}

}  // namespace legacy
