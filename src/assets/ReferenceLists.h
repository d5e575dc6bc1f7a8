#pragma once
// Rows of the category, policy and location popups and of the view filter, built from
// the reference tables. Queries and row building are apart so that the rows are a pure
// function of what the queries returned.
#include <QString>
#include <optional>
#include <vector>

#include "platform/Database.h"

namespace assets {

// Identifiers are kept as the decimal text the database returns.
struct CategoryRef {
  QString name;  // cCategory
  QString id;    // iCategoryID
};
struct PolicyRef {
  QString number;  // cPolicyNum
  QString name;    // cPolicyName
  QString id;      // iPolicyID
};
struct LocationRef {
  QString name;  // cName
  QString id;    // iLocID
};

// nullopt when the query fails (message on db).
std::optional<std::vector<CategoryRef>> queryCategories(platform::Database& db);
std::optional<std::vector<PolicyRef>> queryPolicies(platform::Database& db);
std::optional<std::vector<LocationRef>> queryLocations(platform::Database& db);

struct ChoiceRow {
  QString text;
  QString tag;
};

// Popup rows: row 0 is empty text tagged "-1" (no reference), then one row per record.
std::vector<ChoiceRow> categoryPopupRows(const std::vector<CategoryRef>& categories);
std::vector<ChoiceRow> policyPopupRows(const std::vector<PolicyRef>& policies);
std::vector<ChoiceRow> locationPopupRows(const std::vector<LocationRef>& locations);

// The popup row whose tag equals the hidden field's text exactly, never row 0; -1 for none.
int popupRowForId(const std::vector<ChoiceRow>& rows, const QString& hiddenId);

// View filter rows: " -- ALL ASSETS --", then each non-empty group under its heading.
// A failed query (nullopt) leaves its group out, like an empty table.
std::vector<ChoiceRow> viewFilterRows(const std::optional<std::vector<CategoryRef>>& categories,
                                      const std::optional<std::vector<PolicyRef>>& policies,
                                      const std::optional<std::vector<LocationRef>>& locations);

// The row a search appends to the view filter while it is on; tagged "-1".
extern const QString kSearchResultsRowText;

}  // namespace assets
