#pragma once
// The WHERE / ORDER BY tail shared by the asset list, the HTML summary report and the
// export, so that all three select the same assets. Search terms travel as bound
// values; a view filter identifier enters the text only as a parsed integer.
#include <QString>

#include "platform/Database.h"

namespace assets {

enum class ViewKind { All, Category, Policy, Location };

// A view filter tag: "-1", "CATEGORY-n", "POLICY-n" or "LOCATION-n".
struct ViewFilter {
  ViewKind kind = ViewKind::All;
  qint64 id = -1;
};

// Anything that is not a known prefix followed by an integer means all assets.
ViewFilter parseViewFilterTag(const QString& tag);

struct AssetFilter {
  QString viewTag = QStringLiteral("-1");  // tag of the selected view filter row; empty = none
  bool searchMode = false;                 // while true the terms replace the view filter
  QString term1;
  QString term2;
  QString connective = QStringLiteral("OR");  // "AND" or "OR"; anything else counts as "OR"
};

// SQL text with ? placeholders and the values that fill them, in order.
struct SqlTail {
  QString sql;
  platform::SqlParams params;
};

// "WHERE ... ORDER BY cAsset" (or just "ORDER BY cAsset"), to be appended to a SELECT head
// that joins tblAssets and tblAssetDetails and ends in a blank.
SqlTail buildAssetFilterClause(const AssetFilter& filter);
// The clause's condition alone, without WHERE and ORDER BY; empty when it selects all.
SqlTail buildAssetFilterCondition(const AssetFilter& filter);

}  // namespace assets
