#pragma once
// The rows of the asset list: one per asset that has a details row and passes the filter.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetFilter.h"
#include "platform/Database.h"

namespace assets {

// The four cells of a list row, in column order: "Item", "Cost", "Date Purch", hidden id.
struct AssetListRow {
  QString name;           // tblAssets.cAsset
  QString cost;           // tblAssetDetails.cPrice
  QString datePurchased;  // tblAssets.dtPurchased
  QString id;             // tblAssets.iAssetID as decimal text
};

enum AssetListColumn { kItemColumn = 0, kCostColumn = 1, kDateColumn = 2, kIdColumn = 3 };

// The result of a list query, kept compact: the texts of all rows live in one UTF-8
// buffer and become QStrings only when a cell is read, so a view behind a model pays
// for the rows it shows rather than for every row of a large list.
class AssetListRows {
 public:
  int size() const { return static_cast<int>(ids_.size()); }
  bool empty() const { return ids_.empty(); }
  // Column 0 to 3; out of range reads as empty text.
  QString cell(int row, int column) const;
  AssetListRow row(int row) const;
  qint64 id(int row) const { return ids_.at(static_cast<size_t>(row)); }
  // The row whose id cell equals idText exactly ("07" matches no row), or -1.
  int findId(const QString& idText) const;

  void append(const char* name, int nameSize, const char* cost, int costSize, const char* date,
              int dateSize, qint64 id);
  void append(const AssetListRow& row);

 private:
  std::string text_;
  std::vector<qsizetype> starts_;  // three per row: name, cost, date
  std::vector<qint64> ids_;
};

// The SELECT head the filter clause is appended to. cFile is selected but not shown.
extern const QString kAssetListHead;

// Why the filter's search cannot run on a connection that takes LIKE patterns of at most
// likeLimit bytes (a term becomes "%term%"); empty when it can, or when not searching.
QString searchTermProblem(const AssetFilter& filter, int likeLimit);

// Runs the list query. nullopt when the database reports an error, or a search term is
// longer than the database takes, with the reason in *error when given. Cells hold the stored texts unchanged; NULL reads as empty text.
std::optional<AssetListRows> queryAssetList(platform::Database& db, const AssetFilter& filter,
                                            QString* error = nullptr);

// The same rows as the list box takes them: four cell texts per row, in column order,
// with the identifiers beside them for finding a row.
struct AssetListCells {
  std::vector<QStringList> rows;
  std::vector<qint64> ids;
  int size() const { return static_cast<int>(rows.size()); }
  // The row whose id cell equals idText exactly ("07" matches no row), or -1.
  int findId(const QString& idText) const;
};

// As queryAssetList, building the cell texts at once for a list box that holds every row.
std::optional<AssetListCells> queryAssetListCells(platform::Database& db, const AssetFilter& filter,
                                                  QString* error = nullptr);

// "Total # of Assets: " followed by the count.
QString assetCountText(int count);

}  // namespace assets
