#include "assets/NewAssetPreset.h"

#include "assets/AssetFilter.h"

namespace assets {

std::optional<NewAssetPreset> newAssetPreset(const QString& viewTag) {
  // The same reading of the tag as the list's filter, so the new asset lands in that list.
  const ViewFilter view = parseViewFilterTag(viewTag);
  const QString id = QString::number(view.id);
  switch (view.kind) {
    case ViewKind::Category: return NewAssetPreset{QStringLiteral("catID1"), id};
    case ViewKind::Policy: return NewAssetPreset{QStringLiteral("policyID1"), id};
    case ViewKind::Location: return NewAssetPreset{QStringLiteral("locID"), id};
    case ViewKind::All: break;
  }
  return std::nullopt;
}

}  // namespace assets
