/*
 * Opens the data folder's database for the reference list editors and runs their SQL. One set of
 * row functions serves locations, categories, companies and policies: a RefTable names the table,
 * its key, its columns and the columns elsewhere that point at it, and values travel as a
 * QStringList in the order of those columns. Failures come back as an empty optional, false or an
 * UpdateOutcome; nothing is shown to the user from here.
 */
#include "reflists/RefListStore.h"

#include <QDir>
#include <QFileInfo>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"

namespace reflists {

using platform::Database;
using platform::RecordSet;
using platform::SqlParams;

const QString kDbErrorPrefix = QStringLiteral("DB Error: ");
const QString kSorryErrorPrefix = QStringLiteral("Sorry, an error occurred: ");

// what is the entry's kind in lower case, as it lands inside the sentence: "policy" gives "This
// policy is no longer in the database".
QString rowGoneMessage(const QString& what) {
  return QStringLiteral("This %1 is no longer in the database; nothing was saved.").arg(what);
}

// Exactly one part of the result is filled: db after success, failure with the text to show
// otherwise.
OpenedDatabase openEditorDatabase(const QString& dataFolder) {
  OpenedDatabase out;
  if (dataFolder.isEmpty()) {
    // Never a path built from an empty folder: that would name a file somewhere else.
    out.failure = Module1::noDataFolderText(QStringLiteral("Database does not exist at: ") +
                                            QStringLiteral("(no data folder has been chosen)"));
    return out;
  }
  const QString path = QDir(dataFolder).filePath(Module1::gDbFileName);
  // Checked before opening, so that an absent file is reported with its full path and not as a
  // connection error.
  if (!QFileInfo::exists(path)) {
    out.failure = QStringLiteral("Database does not exist at: ") + QDir::toNativeSeparators(path);
    return out;
  }
  auto db = std::make_unique<Database>(path);
  if (!db->open()) {
    out.failure = QStringLiteral("Connection error: ") + db->errorMessage();
    return out;
  }
  out.db = std::move(db);
  return out;
}

// Built at the first call and kept for the program's life, so the reference stays valid. The
// column order is a contract with the form that supplies the values.
const RefTable& locationTable() {
  static const RefTable t{QStringLiteral("tblLocations"),
                          QStringLiteral("iLocID"),
                          {QStringLiteral("cName"), QStringLiteral("cAddress1"), QStringLiteral("cAddress2"),
                           QStringLiteral("cCity"), QStringLiteral("cState"), QStringLiteral("cCountry"),
                           QStringLiteral("cZipcode"), QStringLiteral("cPhone"), QStringLiteral("cEmail")},
                          {{QStringLiteral("tblAssets"), QStringLiteral("iLocID")}}};
  return t;
}

// An asset has two category columns. Both are listed as references, so that deleteRow clears a
// category from either one.
const RefTable& categoryTable() {
  static const RefTable t{QStringLiteral("tblCategories"),
                          QStringLiteral("iCategoryID"),
                          {QStringLiteral("cCategory")},
                          {{QStringLiteral("tblAssets"), QStringLiteral("iCatID")},
                           {QStringLiteral("tblAssets"), QStringLiteral("iCatID2")}}};
  return t;
}

const RefTable& companyTable() {
  static const RefTable t{QStringLiteral("tblInsCompanies"),
                          QStringLiteral("iInsCompID"),
                          {QStringLiteral("cAgent"), QStringLiteral("cOrg"), QStringLiteral("cAddress1"),
                           QStringLiteral("cCity"), QStringLiteral("cState"), QStringLiteral("cCountry"),
                           QStringLiteral("cZipcode"), QStringLiteral("cPhone"), QStringLiteral("cEmail")},
                          {{QStringLiteral("tblInsPolicies"), QStringLiteral("iInsCompID")}}};
  return t;
}

// iInsCompID comes last, after the five text columns, so a policy's values must carry the company
// id at index 5.
const RefTable& policyTable() {
  static const RefTable t{QStringLiteral("tblInsPolicies"),
                          QStringLiteral("iPolicyID"),
                          {QStringLiteral("cPolicyNum"), QStringLiteral("cPolicyName"), QStringLiteral("cValue"),
                           QStringLiteral("cExpirationDate"), QStringLiteral("cDeductible"),
                           QStringLiteral("iInsCompID")},
                          {{QStringLiteral("tblAssets"), QStringLiteral("iPolicyID")},
                           {QStringLiteral("tblAssets"), QStringLiteral("iPolicyID2")}}};
  return t;
}

// Accepts zero and above, with blanks around it: " 7 " gives 7, while "-1", an empty text and
// "abc" give nothing.
std::optional<qint64> parseId(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  if (!ok || id < 0) return std::nullopt;
  return id;
}

namespace {

// Integer columns (named i...) take the identifier as a number, as the key columns hold
// them; text that is no number is stored as it stands.
QVariant bindValue(const QString& column, const QString& value) {
  if (column.startsWith(QLatin1Char('i'))) {
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return value;
}

QString columnList(const QStringList& columns) { return columns.join(QLatin1Char(',')); }

}  // namespace

// An empty result means either that the query failed or that no row has this id; the caller cannot
// tell which from the result alone.
std::optional<QStringList> loadRow(Database& db, const RefTable& t, qint64 id) {
  std::optional<RecordSet> rs = db.select(QStringLiteral("SELECT ") + columnList(t.columns) +
                                              QStringLiteral(" FROM ") + t.table + QStringLiteral(" WHERE ") +
                                              t.key + QStringLiteral("=?"),
                                          {id});
  if (!rs || rs->eof()) return std::nullopt;
  QStringList values;
  for (const QString& c : t.columns) values << rs->text(c);
  return values;
}

// Values are matched to columns by position; a list that is too short gives empty texts for the
// rest, as QStringList::value does past the end.
std::optional<qint64> insertRow(Database& db, const RefTable& t, const QStringList& values) {
  platform::Record record;
  for (int i = 0; i < t.columns.size(); ++i) record.emplace_back(t.columns[i], bindValue(t.columns[i], values.value(i)));
  if (!db.insertRecord(t.table, record)) return std::nullopt;
  // Has to follow the insert directly on the same connection, before another insert changes the
  // last row id.
  return db.lastRowId();
}

// Looks for the row first, so that a deleted entry is told apart from a statement that failed.
UpdateOutcome updateRow(Database& db, const RefTable& t, qint64 id, const QStringList& values) {
  std::optional<RecordSet> rs = db.select(QStringLiteral("SELECT * FROM ") + t.table + QStringLiteral(" WHERE ") +
                                              t.key + QStringLiteral("=?"),
                                          {id});
  if (!rs) return UpdateOutcome::SelectFailed;
  if (rs->eof()) return UpdateOutcome::Missing;
  QStringList sets;
  SqlParams params;
  for (int i = 0; i < t.columns.size(); ++i) {
    sets << t.columns[i] + QStringLiteral("=?");
    params << bindValue(t.columns[i], values.value(i));
  }
  // The id is bound last, because its placeholder in the WHERE clause follows those of the SET
  // list.
  params << id;
  if (!db.execute(QStringLiteral("UPDATE ") + t.table + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                      QStringLiteral(" WHERE ") + t.key + QStringLiteral("=?"),
                  params))
    return UpdateOutcome::Failed;
  // No changed row counts as Missing too, which covers a row that went away after the SELECT.
  return db.changes() > 0 ? UpdateOutcome::Updated : UpdateOutcome::Missing;
}

// Gives the notices in the order to show them. A failed SELECT yields two with the same message
// under different prefixes, but only one if the database is locked.
QStringList saveFailureNotices(UpdateOutcome outcome, const QString& dbMessage, const QString& what, bool locked) {
  switch (outcome) {
    case UpdateOutcome::Updated: return {};
    case UpdateOutcome::Missing: return {rowGoneMessage(what)};
    case UpdateOutcome::SelectFailed:
      if (locked) return {kSorryErrorPrefix + dbMessage};
      return {kDbErrorPrefix + dbMessage, kSorryErrorPrefix + dbMessage};
    case UpdateOutcome::Failed: return {kSorryErrorPrefix + dbMessage};
  }
  return {};
}

// Clears the references and deletes the row in one transaction, so no asset or policy is left
// naming a row that is gone, nor loses its reference while the row remains.
bool deleteRow(Database& db, const RefTable& t, qint64 id) {
  platform::Transaction tx(db);
  if (!tx.ok()) return false;
  for (const auto& [table, column] : t.references) {
    if (!db.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
                        QStringLiteral("=-1 WHERE ") + column + QStringLiteral("=?"),
                    {id}))
      return false;  // rolled back by tx, the message stays on db
  }
  if (!db.execute(QStringLiteral("DELETE FROM ") + t.table + QStringLiteral(" WHERE ") + t.key + QStringLiteral("=?"),
                  {id}))
    return false;
  // Success is known only from the commit; its failure is reported like that of a statement.
  return tx.commit();
}

namespace {

// Shared by locations and categories; the SQL has to name its count column numAssets, which is
// read here by that name.
std::optional<std::vector<CountedRow>> countedRows(Database& db, const QString& sql, const QString& nameColumn,
                                                   const QString& idColumn) {
  std::optional<RecordSet> rs = db.select(sql);
  if (!rs) return std::nullopt;
  std::vector<CountedRow> out;
  for (; !rs->eof(); rs->moveNext()) {
    QString count = rs->text(QStringLiteral("numAssets"));
    if (count.isEmpty()) count = QStringLiteral("0");
    out.push_back({rs->text(nameColumn), count, rs->text(idColumn)});
  }
  return out;
}

}  // namespace

// Inside the subquery the bare iLocID is the asset's own column, while the qualified one belongs
// to the location of the outer row. Locations without assets are listed with 0.
std::optional<std::vector<CountedRow>> queryLocationRows(Database& db) {
  return countedRows(db,
                     QStringLiteral("SELECT cName,iLocID,(SELECT count(iAssetID) FROM tblAssets WHERE "
                                    "iLocID=tblLocations.iLocID) As numAssets FROM tblLocations ORDER BY cName"),
                     QStringLiteral("cName"), QStringLiteral("iLocID"));
}

// The OR counts an asset once for a category named in both of its columns. An asset with
// categories 3 and 5 counts in both rows, so the counts can add up to more than the number of
// assets.
std::optional<std::vector<CountedRow>> queryCategoryRows(Database& db) {
  return countedRows(
      db,
      QStringLiteral("SELECT cCategory,iCategoryID,(SELECT count(iAssetID) FROM tblAssets WHERE "
                     "tblAssets.iCatID=tblCategories.iCategoryID OR tblAssets.iCatID2=tblCategories.iCategoryID) "
                     "As numAssets FROM tblCategories ORDER BY cCategory"),
      QStringLiteral("cCategory"), QStringLiteral("iCategoryID"));
}

// Companies with the same name are ordered by agent, though the agent is not part of the row.
std::optional<std::vector<NamedRow>> queryCompanyRows(Database& db) {
  std::optional<RecordSet> rs =
      db.select(QStringLiteral("SELECT cOrg,iInsCompID FROM tblInsCompanies ORDER BY cOrg, cAgent"));
  if (!rs) return std::nullopt;
  std::vector<NamedRow> out;
  for (; !rs->eof(); rs->moveNext())
    out.push_back({rs->text(QStringLiteral("cOrg")), rs->text(QStringLiteral("iInsCompID"))});
  return out;
}

// Number "A12" and name "Home" give "A12 Home"; without a number the name stands alone, with no
// leading blank.
QString policyListText(const QString& number, const QString& name) {
  return number.isEmpty() ? name : number + QLatin1Char(' ') + name;
}

std::optional<std::vector<NamedRow>> queryPolicyRows(Database& db) {
  std::optional<RecordSet> rs = db.select(QStringLiteral(
      "SELECT cPolicyNum,cPolicyName,iPolicyID FROM tblInsPolicies ORDER BY cPolicyNum, cPolicyName"));
  if (!rs) return std::nullopt;
  std::vector<NamedRow> out;
  for (; !rs->eof(); rs->moveNext())
    out.push_back({policyListText(rs->text(QStringLiteral("cPolicyNum")), rs->text(QStringLiteral("cPolicyName"))),
                   rs->text(QStringLiteral("iPolicyID"))});
  return out;
}

}  // namespace reflists
