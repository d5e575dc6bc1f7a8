#include "assets/AssetList.h"


namespace assets {

const QString kAssetListHead = QStringLiteral(
    "SELECT tblAssets.cAsset,tblAssets.dtPurchased,tblAssetDetails.cPrice,tblAssets.cFile,"
    "tblAssets.iAssetID FROM tblAssets INNER JOIN tblAssetDetails "
    "ON tblAssets.iAssetID=tblAssetDetails.iAssetID ");

QString AssetListRows::cell(int row, int column) const {
  if (row < 0 || row >= size() || column < 0 || column > kIdColumn) return {};
  if (column == kIdColumn) return QString::number(ids_[static_cast<size_t>(row)]);
  const size_t i = static_cast<size_t>(row) * 3 + static_cast<size_t>(column);
  const qsizetype start = starts_[i];
  const qsizetype end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<qsizetype>(text_.size());
  return QString::fromUtf8(text_.data() + start, end - start);
}

AssetListRow AssetListRows::row(int r) const {
  return {cell(r, kItemColumn), cell(r, kCostColumn), cell(r, kDateColumn), cell(r, kIdColumn)};
}

int AssetListRows::findId(const QString& idText) const {
  bool ok = false;
  const qint64 wanted = idText.toLongLong(&ok);
  if (!ok || QString::number(wanted) != idText) return -1;
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == wanted) return static_cast<int>(i);
  return -1;
}

void AssetListRows::append(const char* name, int nameSize, const char* cost, int costSize,
                           const char* date, int dateSize, qint64 id) {
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(name, nameSize);
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(cost, costSize);
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(date, dateSize);
  ids_.push_back(id);
}

void AssetListRows::append(const AssetListRow& row) {
  const QByteArray n = row.name.toUtf8(), c = row.cost.toUtf8(), d = row.datePurchased.toUtf8();
  append(n.constData(), static_cast<int>(n.size()), c.constData(), static_cast<int>(c.size()),
         d.constData(), static_cast<int>(d.size()), row.id.toLongLong());
}

QString searchTermProblem(const AssetFilter& filter, int likeLimit) {
  if (!filter.searchMode) return {};
  for (const QString& term : {filter.term1, filter.term2}) {
    if (term.isEmpty()) continue;
    const qsizetype patternBytes = term.toUtf8().size() + 2;
    if (likeLimit > 0 && patternBytes > likeLimit)
      return QStringLiteral("The search term is too long (%1 characters). Please shorten it.").arg(term.size());
  }
  return {};
}

namespace {

// Runs the list query and hands each row to onRow(name, cost, date, id), the texts as
// UTF-8 pointer and size. Streamed rather than read through Database::select, whose
// RecordSet would hold every cell as a variant first: a refill of 100,000 rows has to stay
// close to the bare query.
template <class OnRow>
bool stepAssetList(platform::Database& db, const AssetFilter& filter, QString* error, OnRow&& onRow) {
  // Said in words: the database's own refusal ("LIKE or GLOB pattern too complex") tells
  // the user nothing.
  const QString problem = searchTermProblem(filter, db.likePatternLimit());
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return false;
  }
  const SqlTail tail = buildAssetFilterClause(filter);
  // Columns: cAsset 0, dtPurchased 1, cPrice 2, cFile 3 (not shown), iAssetID 4.
  const bool ok = db.forEachRow(kAssetListHead + tail.sql, tail.params, [&](const platform::RowView& row) {
    const QByteArrayView name = row.text(0), date = row.text(1), cost = row.text(2);
    onRow(name.data(), static_cast<int>(name.size()), cost.data(), static_cast<int>(cost.size()), date.data(),
          static_cast<int>(date.size()), row.int64(4));
  });
  if (!ok && error) *error = db.errorMessage();
  return ok;
}

}  // namespace

std::optional<AssetListRows> queryAssetList(platform::Database& db, const AssetFilter& filter,
                                            QString* error) {
  AssetListRows rows;
  const bool ok = stepAssetList(db, filter, error,
                                [&](const char* name, int nameSize, const char* cost, int costSize,
                                    const char* date, int dateSize, qint64 id) {
                                  rows.append(name, nameSize, cost, costSize, date, dateSize, id);
                                });
  if (!ok) return std::nullopt;
  return rows;
}

std::optional<AssetListCells> queryAssetListCells(platform::Database& db, const AssetFilter& filter,
                                                  QString* error) {
  AssetListCells out;
  const bool ok = stepAssetList(db, filter, error,
                                [&](const char* name, int nameSize, const char* cost, int costSize,
                                    const char* date, int dateSize, qint64 id) {
                                  out.rows.push_back({QString::fromUtf8(name, nameSize),
                                                      QString::fromUtf8(cost, costSize),
                                                      QString::fromUtf8(date, dateSize), QString::number(id)});
                                  out.ids.push_back(id);
                                });
  if (!ok) return std::nullopt;
  return out;
}

int AssetListCells::findId(const QString& idText) const {
  bool ok = false;
  const qint64 wanted = idText.toLongLong(&ok);
  if (!ok || QString::number(wanted) != idText) return -1;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == wanted) return static_cast<int>(i);
  return -1;
}

QString assetCountText(int count) {
  return QStringLiteral("Total # of Assets: ") + QString::number(count);
}

}  // namespace assets
