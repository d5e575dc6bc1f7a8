#pragma once
// The module-wide copies of what the readers found (gLegacyAssetList and its neighbours in
// Module1), kept as the program's shared state describes them. Each store replaces the whole
// table, so nothing of an earlier asset or run stays behind.
#include "legacy/LegacyReaders.h"

namespace legacy {

void storeInModule(const LegacyAssetList& list);
void storeInModule(const CategoryNames& names);
void storeInModule(const PolicyValues& values);
void storeInModule(const LocationValues& values);
void storeInModule(const QString& key, const LegacyAsset& asset);

}  // namespace legacy
