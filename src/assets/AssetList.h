#pragma once
// The rows of the asset list: one per asset that has a details row and passes the filter.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetFilter.h"
#include "platform/Database.h"
#include "platform/ListRowSource.h"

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
class AssetListRows : public platform::ListRowSource {
 public:
  int size() const { return static_cast<int>(ids_.size()); }
  bool empty() const { return ids_.empty(); }
  // Column 0 to 3; out of range reads as empty text.
  QString cell(int row, int column) const;
  int rowCount() const override { return size(); }
  QString cellText(int row, int column) const override { return cell(row, column); }
  AssetListRow row(int row) const;
  qint64 id(int row) const { return ids_.at(static_cast<size_t>(row)); }
  // The row whose id cell equals idText exactly ("07" matches no row), or -1.
  int findId(const QString& idText) const;
  int findId(qint64 id) const;
  // Whether the names run in byte order, as the list query's ORDER BY returns them.
  bool namesInByteOrder() const { return byteOrdered_; }
  // The names, as the list's sort compares them; the other columns are not tracked.
  std::optional<bool> inCaseInsensitiveOrder(int column) const override;
  // Where a row named name (UTF-8) goes among the rows other than `skipped` (-1: none) in
  // byte order of the names: the number of those rows before it. nullopt when another
  // row has the same name, as the database then picks the order of the tie.
  std::optional<int> placeInNameOrder(QByteArrayView name, int skipped) const;
  // These rows with row `removed` taken out (-1: none) and row 0 of `added` put in at
  // `insertAt` (-1: none) of the result.
  AssetListRows changed(int removed, const AssetListRows& added, int insertAt) const;

  void append(const char* name, int nameSize, const char* cost, int costSize, const char* date,
              int dateSize, qint64 id);
  void append(const AssetListRow& row);
  // No rows; the memory stays for the next fill, which then needs none from the system.
  void clear();

 private:
  QByteArrayView text(int row, int column) const;

  bool byteOrdered_ = true;
  bool foldedOrdered_ = true;  // names in QString::compare's case-insensitive order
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
// As queryAssetList, into rows (emptied first, its memory reused); false on error.
bool queryAssetListInto(platform::Database& db, const AssetFilter& filter, AssetListRows& rows,
                        QString* error = nullptr);
// The list query for one asset: its row as the list would show it, or no row when the filter
// leaves it out. nullopt on a database error, as queryAssetList.
std::optional<AssetListRows> queryAssetListRow(platform::Database& db, const AssetFilter& filter, qint64 id,
                                               QString* error = nullptr);

// "Total # of Assets: " followed by the count.
QString assetCountText(int count);

}  // namespace assets
