/*
 * Reads the category, policy and location tables into plain vectors and turns those into text and
 * tag rows for the popups and the view filter. Building rows touches no database, so one query
 * result can serve both a popup and the filter. Popup tags are bare identifiers, while filter tags
 * carry a prefix naming their group.
 */
#include "assets/ReferenceLists.h"

namespace assets {

using platform::Database;
using platform::RecordSet;

const QString kSearchResultsRowText = QStringLiteral(" -- SEARCH RESULTS --");

namespace {
// Shared by the empty popup row, the all-assets row and the group headings, so picking a heading
// narrows nothing.
const QString kAllTag = QStringLiteral("-1");
}

std::optional<std::vector<CategoryRef>> queryCategories(Database& db) {
  std::optional<RecordSet> rs =
      db.select(QStringLiteral("SELECT cCategory,iCategoryID FROM tblCategories ORDER BY cCategory"));
  // A failed select stays distinct from an empty table, which gives an empty vector.
  if (!rs) return std::nullopt;
  std::vector<CategoryRef> out;
  for (; !rs->eof(); rs->moveNext())
    out.push_back({rs->text(QStringLiteral("cCategory")), rs->text(QStringLiteral("iCategoryID"))});
  return out;
}

std::optional<std::vector<PolicyRef>> queryPolicies(Database& db) {
  // The name as second key orders policies that share a number or have none.
  std::optional<RecordSet> rs = db.select(QStringLiteral(
      "SELECT cPolicyNum, cPolicyName, iPolicyID FROM tblInsPolicies ORDER BY cPolicyNum, cPolicyName"));
  if (!rs) return std::nullopt;
  std::vector<PolicyRef> out;
  for (; !rs->eof(); rs->moveNext())
    out.push_back({rs->text(QStringLiteral("cPolicyNum")), rs->text(QStringLiteral("cPolicyName")),
                   rs->text(QStringLiteral("iPolicyID"))});
  return out;
}

std::optional<std::vector<LocationRef>> queryLocations(Database& db) {
  std::optional<RecordSet> rs =
      db.select(QStringLiteral("SELECT cName,iLocID FROM tblLocations ORDER BY cName"));
  if (!rs) return std::nullopt;
  std::vector<LocationRef> out;
  for (; !rs->eof(); rs->moveNext())
    out.push_back({rs->text(QStringLiteral("cName")), rs->text(QStringLiteral("iLocID"))});
  return out;
}

std::vector<ChoiceRow> categoryPopupRows(const std::vector<CategoryRef>& categories) {
  std::vector<ChoiceRow> rows{{QString(), kAllTag}};
  for (const CategoryRef& c : categories) rows.push_back({c.name, c.id});
  return rows;
}

std::vector<ChoiceRow> policyPopupRows(const std::vector<PolicyRef>& policies) {
  std::vector<ChoiceRow> rows{{QString(), kAllTag}};
  // Number "H-12" and name "Home" give "H-12 Home"; without a number the name stands alone, with
  // no leading blank.
  for (const PolicyRef& p : policies)
    rows.push_back({p.number.isEmpty() ? p.name : p.number + QLatin1Char(' ') + p.name, p.id});
  return rows;
}

std::vector<ChoiceRow> locationPopupRows(const std::vector<LocationRef>& locations) {
  std::vector<ChoiceRow> rows{{QString(), kAllTag}};
  for (const LocationRef& l : locations) rows.push_back({l.name, l.id});
  return rows;
}

int popupRowForId(const std::vector<ChoiceRow>& rows, const QString& hiddenId) {
  // Starting at 1 makes a hidden "-1" return -1 instead of row 0. Tags compare as text, so "07"
  // does not find "7".
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].tag == hiddenId) return static_cast<int>(i);
  return -1;
}

std::vector<ChoiceRow> viewFilterRows(const std::optional<std::vector<CategoryRef>>& categories,
                                      const std::optional<std::vector<PolicyRef>>& policies,
                                      const std::optional<std::vector<LocationRef>>& locations) {
  std::vector<ChoiceRow> rows{{QStringLiteral(" -- ALL ASSETS --"), kAllTag}};
  if (categories && !categories->empty()) {
    rows.push_back({QStringLiteral(" -- FILTER BY CATEGORY --"), kAllTag});
    // The prefix keeps equal identifiers of different tables apart, as in "CATEGORY-3" and
    // "POLICY-3". parseViewFilterTag reads these tags back, so both sides must agree on the
    // spelling.
    for (const CategoryRef& c : *categories)
      rows.push_back({c.name, QStringLiteral("CATEGORY-") + c.id});
  }
  if (policies && !policies->empty()) {
    rows.push_back({QStringLiteral(" -- FILTER BY POLICY --"), kAllTag});
    for (const PolicyRef& p : *policies) {
      // The name leads here, "Home (H-12)", the reverse of the popup, yet the rows keep the
      // query's order by number.
      QString text = p.name;
      if (!p.number.isEmpty()) text += QStringLiteral(" (") + p.number + QLatin1Char(')');
      rows.push_back({text, QStringLiteral("POLICY-") + p.id});
    }
  }
  if (locations && !locations->empty()) {
    rows.push_back({QStringLiteral(" -- FILTER BY LOCATION --"), kAllTag});
    for (const LocationRef& l : *locations)
      rows.push_back({l.name, QStringLiteral("LOCATION-") + l.id});
  }
  return rows;
}

}  // namespace assets
