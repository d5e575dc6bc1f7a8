/*
 * Turns the filter settings into SQL text plus the values bound to it. buildAssetFilterClause
 * wraps what buildAssetFilterCondition returns, which comes from the search terms in search mode
 * and otherwise from the parsed view tag. An empty condition means no restriction, so the clause
 * then consists of the ordering alone.
 */
#include "assets/AssetFilter.h"

#include <QStringList>

namespace assets {

namespace {

struct Prefix {
  const char* text;
  ViewKind kind;
};
constexpr Prefix kPrefixes[] = {
    {"CATEGORY-", ViewKind::Category},
    {"POLICY-", ViewKind::Policy},
    {"LOCATION-", ViewKind::Location},
};

// One term's condition over the three searched columns, grouped so that the
// connective between two terms keeps its meaning.
QString termCondition(const QString& term, platform::SqlParams& params) {
  const QString pattern = QLatin1Char('%') + term + QLatin1Char('%');
  // The pattern is bound once per placeholder in the text below, so the two counts must stay
  // equal.
  for (int i = 0; i < 3; ++i) params.append(pattern);
  return QStringLiteral(
      "(tblAssets.cAsset LIKE ? OR tblAssetDetails.cDescription LIKE ? "
      "OR tblAssetDetails.cNotes LIKE ?)");
}

}  // namespace

ViewFilter parseViewFilterTag(const QString& tag) {
  for (const Prefix& p : kPrefixes) {
    const QString prefix = QLatin1String(p.text);
    if (!tag.startsWith(prefix)) continue;
    bool ok = false;
    // "POLICY-12" leaves "12" and yields id 12; "POLICY-" or "POLICY-x" fails to parse and falls
    // back to all assets.
    const qint64 id = tag.mid(prefix.size()).toLongLong(&ok);
    if (ok) return ViewFilter{p.kind, id};
    return {};
  }
  return {};
}

SqlTail buildAssetFilterCondition(const AssetFilter& filter) {
  SqlTail out;
  QString& condition = out.sql;
  if (filter.searchMode) {
    QStringList terms;
    if (!filter.term1.isEmpty()) terms << termCondition(filter.term1, out.params);
    if (!filter.term2.isEmpty()) terms << termCondition(filter.term2, out.params);
    const QString connective =
        filter.connective == QLatin1String("AND") ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    // Two terms get outer parentheses because a caller may put "iAssetID=? AND " in front: without
    // them an OR would let in other assets. Two empty terms leave the condition empty.
    if (terms.size() == 1)
      condition = terms.first();
    else if (terms.size() == 2)
      condition = QLatin1Char('(') + terms.join(connective) + QLatin1Char(')');
  } else {
    const ViewFilter view = parseViewFilterTag(filter.viewTag);
    const QString id = QString::number(view.id);
    switch (view.kind) {
      case ViewKind::Category: condition = QStringLiteral("tblAssets.iCatID=") + id; break;
      case ViewKind::Policy: condition = QStringLiteral("tblAssets.iPolicyID=") + id; break;
      case ViewKind::Location: condition = QStringLiteral("tblAssets.iLocID=") + id; break;
      case ViewKind::All: break;
    }
  }
  return out;
}

SqlTail buildAssetFilterClause(const AssetFilter& filter) {
  SqlTail out = buildAssetFilterCondition(filter);
  if (!out.sql.isEmpty()) out.sql = QStringLiteral("WHERE ") + out.sql + QLatin1Char(' ');
  out.sql += QStringLiteral("ORDER BY cAsset");
  return out;
}

}  // namespace assets
