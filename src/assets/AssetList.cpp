/*
 * Runs the asset list query and packs its rows into one UTF-8 buffer with an offset per text and a
 * separate list of ids. The query functions go through stepAssetList, which first refuses overlong
 * search terms, then streams the rows into append. append also keeps two flags telling whether the
 * names arrived in byte order and in case-insensitive order. A single changed asset can be handled
 * without a full query: queryAssetListRow fetches it, placeInNameOrder finds its position and
 * changed builds the new list.
 */
#include "assets/AssetList.h"

#include <algorithm>
#include <cstring>


namespace assets {

const QString kAssetListHead = QStringLiteral(
    "SELECT tblAssets.cAsset,tblAssets.dtPurchased,tblAssetDetails.cPrice,tblAssets.cFile,"
    "tblAssets.iAssetID FROM tblAssets INNER JOIN tblAssetDetails "
    "ON tblAssets.iAssetID=tblAssetDetails.iAssetID ");

QString AssetListRows::cell(int row, int column) const {
  if (row < 0 || row >= size() || column < 0 || column > kIdColumn) return {};
  // Ids are kept as numbers outside the text buffer, so this column is answered before any offset
  // is looked up.
  if (column == kIdColumn) return QString::number(ids_[static_cast<size_t>(row)]);
  // Three offsets per row: row 2, column 1 is entry 2 * 3 + 1 = 7. A text ends where the next one
  // starts, and the very last one ends with the buffer.
  const size_t i = static_cast<size_t>(row) * 3 + static_cast<size_t>(column);
  const qsizetype start = starts_[i];
  const qsizetype end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<qsizetype>(text_.size());
  return QString::fromUtf8(text_.data() + start, end - start);
}

// Unlike cell, this checks no range and has no id column. The view points into text_, so it must
// not be used after an append or clear.
QByteArrayView AssetListRows::text(int row, int column) const {
  const size_t i = static_cast<size_t>(row) * 3 + static_cast<size_t>(column);
  const qsizetype start = starts_[i];
  const qsizetype end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<qsizetype>(text_.size());
  return QByteArrayView(text_.data() + start, end - start);
}

namespace {
// SQLite's BINARY order of two texts: bytes compared, a prefix first.
int byteCompare(QByteArrayView a, QByteArrayView b) {
  const qsizetype n = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned values, which a plain char comparison need not do. It is
  // skipped for zero bytes, where a view's pointer may be null.
  const int c = n > 0 ? std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) : 0;
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The sign of QString::compare(a, b, Qt::CaseInsensitive) for two UTF-8 texts, without
// making either a QString while both stay ASCII (ASCII folds to its lower case alone).
int foldedCompare(QByteArrayView a, QByteArrayView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // One byte outside ASCII in either text hands both complete texts to Qt, since folding such
    // characters needs decoded text.
    if ((x | y) >= 0x80)
      return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive);
    if (x == y) continue;
    // Folding matters for the sign: "Zoo" against "apple" is 90 against 97 in bytes, so earlier,
    // but 122 against 97 when folded, so later.
    const int fx = x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x;
    const int fy = y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y;
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  // Equal so far, in ASCII: whatever follows makes the longer one later.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
}  // namespace

std::optional<bool> AssetListRows::inCaseInsensitiveOrder(int column) const {
  if (column == kItemColumn) return foldedOrdered_;
  return std::nullopt;
}

int AssetListRows::findId(qint64 id) const {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

// The scan counts smaller names and does not depend on the rows being sorted, but the count is a
// usable position only if they are. With "Bed", "Desk" and "Lamp", the name "Chair" gives 1.
std::optional<int> AssetListRows::placeInNameOrder(QByteArrayView name, int skipped) const {
  int before = 0;
  for (int r = 0; r < size(); ++r) {
    if (r == skipped) continue;
    const int c = byteCompare(text(r, kItemColumn), name);
    if (c == 0) return std::nullopt;
    if (c < 0) ++before;
  }
  return before;
}

// Copies through append, so the order flags are worked out afresh for the new sequence. insertAt
// counts rows of the result, after the removal: from A, B, C with removed 0 and insertAt 2 come B,
// C and then the added row. A position past the end of the remaining rows adds nothing.
AssetListRows AssetListRows::changed(int removed, const AssetListRows& added, int insertAt) const {
  AssetListRows out;
  out.text_.reserve(text_.size() + added.text_.size());
  out.starts_.reserve(starts_.size() + 3);
  out.ids_.reserve(ids_.size() + 1);
  const auto copy = [&](const AssetListRows& from, int r) {
    const QByteArrayView n = from.text(r, kItemColumn), c = from.text(r, kCostColumn),
                         d = from.text(r, kDateColumn);
    out.append(n.data(), static_cast<int>(n.size()), c.data(), static_cast<int>(c.size()), d.data(),
               static_cast<int>(d.size()), from.id(r));
  };
  for (int r = 0; r < size(); ++r) {
    // Inserting makes out one row longer than insertAt, so the test cannot hold a second time.
    if (out.size() == insertAt && !added.empty()) copy(added, 0);
    if (r != removed) copy(*this, r);
  }
  // The loop tests before each row, so an insertion at the very end is left for this line.
  if (out.size() == insertAt && !added.empty()) copy(added, 0);
  return out;
}

void AssetListRows::clear() {
  text_.clear();
  starts_.clear();
  ids_.clear();
  // No rows count as ordered. append only ever turns the flags off, so a refill has to start with
  // both on.
  byteOrdered_ = true;
  foldedOrdered_ = true;
}

AssetListRow AssetListRows::row(int r) const {
  return {cell(r, kItemColumn), cell(r, kCostColumn), cell(r, kDateColumn), cell(r, kIdColumn)};
}

int AssetListRows::findId(const QString& idText) const {
  bool ok = false;
  const qint64 wanted = idText.toLongLong(&ok);
  // Printing the number again rejects spellings that parse but differ from the cell text, such as
  // leading zeros.
  if (!ok || QString::number(wanted) != idText) return -1;
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == wanted) return static_cast<int>(i);
  return -1;
}

void AssetListRows::append(const char* name, int nameSize, const char* cost, int costSize,
                           const char* date, int dateSize, qint64 id) {
  // Comparing neighbours is enough: one descending pair settles the flag for good, while equal
  // names leave it as it is. This must come before the id is stored, as size() counts ids and
  // size() - 1 has to mean the previous row.
  if (byteOrdered_ && !ids_.empty() &&
      byteCompare(text(size() - 1, kItemColumn), QByteArrayView(name, nameSize)) > 0)
    byteOrdered_ = false;
  // Worked out as the rows come, so that the list's first sort by name need not read them.
  if (foldedOrdered_ && !ids_.empty() &&
      foldedCompare(text(size() - 1, kItemColumn), QByteArrayView(name, nameSize)) > 0)
    foldedOrdered_ = false;
  // An offset is the buffer length before its text goes in. "Bed", "20" and "2001" in an empty
  // list give 0, 3 and 5.
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(name, nameSize);
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(cost, costSize);
  starts_.push_back(static_cast<qsizetype>(text_.size()));
  text_.append(date, dateSize);
  ids_.push_back(id);
}

// An id text that is not a number is stored as 0, the value toLongLong returns on failure.
void AssetListRows::append(const AssetListRow& row) {
  const QByteArray n = row.name.toUtf8(), c = row.cost.toUtf8(), d = row.datePurchased.toUtf8();
  append(n.constData(), static_cast<int>(n.size()), c.constData(), static_cast<int>(c.size()),
         d.constData(), static_cast<int>(d.size()), row.id.toLongLong());
}

QString searchTermProblem(const AssetFilter& filter, int likeLimit) {
  if (!filter.searchMode) return {};
  for (const QString& term : {filter.term1, filter.term2}) {
    if (term.isEmpty()) continue;
    // The limit applies to UTF-8 bytes including both percent signs: "é" is one character but
    // makes a pattern of 4 bytes.
    const qsizetype patternBytes = term.toUtf8().size() + 2;
    // A limit of zero or less switches the check off.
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
bool stepAssetList(platform::Database& db, const AssetFilter& filter, QString* error, OnRow&& onRow,
                   std::optional<qint64> onlyId = std::nullopt) {
  // Said in words: the database's own refusal ("LIKE or GLOB pattern too complex") tells
  // the user nothing.
  const QString problem = searchTermProblem(filter, db.likePatternLimit());
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return false;
  }
  SqlTail tail;
  if (onlyId) {
    const SqlTail condition = buildAssetFilterCondition(filter);
    // The values must follow the placeholders from left to right, so the id is bound ahead of the
    // condition's values. No ordering is added, since one asset is asked for.
    tail.sql = QStringLiteral("WHERE tblAssets.iAssetID=?");
    tail.params.append(*onlyId);
    if (!condition.sql.isEmpty()) tail.sql += QStringLiteral(" AND ") + condition.sql;
    tail.params.append(condition.params);
  } else {
    tail = buildAssetFilterClause(filter);
  }
  // Columns: cAsset 0, dtPurchased 1, cPrice 2, cFile 3 (not shown), iAssetID 4.
  const bool ok = db.forEachRow(kAssetListHead + tail.sql, tail.params, [&](const platform::RowView& row) {
    // The query delivers the date before the cost, while onRow takes the cost before the date.
    const QByteArrayView name = row.text(0), date = row.text(1), cost = row.text(2);
    onRow(name.data(), static_cast<int>(name.size()), cost.data(), static_cast<int>(cost.size()), date.data(),
          static_cast<int>(date.size()), row.int64(4));
  });
  if (!ok && error) *error = db.errorMessage();
  return ok;
}

}  // namespace

bool queryAssetListInto(platform::Database& db, const AssetFilter& filter, AssetListRows& rows, QString* error) {
  // The old rows are gone even if the search term is then refused. After an error midway, the rows
  // already delivered remain in place, so a caller must go by the return value.
  rows.clear();
  return stepAssetList(db, filter, error,
                       [&](const char* name, int nameSize, const char* cost, int costSize, const char* date,
                           int dateSize, qint64 id) { rows.append(name, nameSize, cost, costSize, date, dateSize, id); });
}

std::optional<AssetListRows> queryAssetList(platform::Database& db, const AssetFilter& filter,
                                            QString* error) {
  AssetListRows rows;
  if (!queryAssetListInto(db, filter, rows, error)) return std::nullopt;
  return rows;
}

// Using the list's own head and condition keeps this row consistent with a full query. The result
// fits the `added` argument of changed, which inserts nothing when it is empty.
std::optional<AssetListRows> queryAssetListRow(platform::Database& db, const AssetFilter& filter, qint64 id,
                                               QString* error) {
  AssetListRows rows;
  const bool ok = stepAssetList(
      db, filter, error,
      [&](const char* name, int nameSize, const char* cost, int costSize, const char* date, int dateSize,
          qint64 rowId) { rows.append(name, nameSize, cost, costSize, date, dateSize, rowId); },
      id);
  if (!ok) return std::nullopt;
  return rows;
}

QString assetCountText(int count) {
  return QStringLiteral("Total # of Assets: ") + QString::number(count);
}

}  // namespace assets
