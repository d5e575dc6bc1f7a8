#pragma once
// The rows of the reference tables (locations, categories, insurance companies and
// policies) as the editors read and write them, without any window. Values are always
// bound; identifiers too. A row that other rows point to is deleted together with every
// reference to it, so no asset or policy is left naming an identifier that may be reused.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Database.h"

namespace reflists {

// A connection for one editor operation. failure is the message to show when db is null.
struct OpenedDatabase {
  std::unique_ptr<platform::Database> db;
  QString failure;
};
// Opens dataFolder's database file; never creates one. With no data folder nothing is
// opened and the missing database is reported.
OpenedDatabase openEditorDatabase(const QString& dataFolder);

// One reference table: its key and the columns its form edits, in the form's order.
struct RefTable {
  QString table;
  QString key;
  QStringList columns;
  // (table, column) pairs that name a row of this table; set to -1 when the row goes.
  std::vector<std::pair<QString, QString>> references;
};

const RefTable& locationTable();  // tblLocations, nine form columns
const RefTable& categoryTable();  // tblCategories, cCategory
const RefTable& companyTable();   // tblInsCompanies, nine form columns
const RefTable& policyTable();    // tblInsPolicies, five text columns and iInsCompID

// The text of a hidden identifier field as a stored key; nullopt for "-1", empty or junk.
std::optional<qint64> parseId(const QString& text);

// The row's form columns as text, in the table's column order; nullopt when the select
// failed (message on db) or found no row (db reports no error then).
std::optional<QStringList> loadRow(platform::Database& db, const RefTable& t, qint64 id);

// Inserts one row of the form columns (values in column order) and answers its identifier,
// read from the insert itself; nullopt on failure (message on db).
std::optional<qint64> insertRow(platform::Database& db, const RefTable& t, const QStringList& values);

enum class UpdateOutcome { Updated, Missing, SelectFailed, Failed };
// Selects row id, then writes its form columns: SelectFailed when that select fails,
// Missing (nothing written) when no such row exists, Failed when the write fails (the
// message on db for both failures).
UpdateOutcome updateRow(platform::Database& db, const RefTable& t, qint64 id, const QStringList& values);
// The notices a save shows for an outcome other than Updated, in order. A failed select
// shows "DB Error: " and then, as its error still stands, "Sorry, an error occurred: ";
// another program's lock (locked) is said once, after the latter.
QStringList saveFailureNotices(UpdateOutcome outcome, const QString& dbMessage, const QString& what,
                               bool locked = false);

// Deletes row id and sets every reference to it to -1, in one transaction. False on
// failure, with nothing changed (message on db).
bool deleteRow(platform::Database& db, const RefTable& t, qint64 id);

// ---- List rows ----------------------------------------------------------------------

struct CountedRow {
  QString name;
  QString count;  // decimal text, "0" when none
  QString id;
};
// Locations by plain text order of cName, with the number of assets at each.
std::optional<std::vector<CountedRow>> queryLocationRows(platform::Database& db);
// Categories by cCategory, each counting the assets that name it in either column (once).
std::optional<std::vector<CountedRow>> queryCategoryRows(platform::Database& db);

struct NamedRow {
  QString text;
  QString id;
};
// Companies by name and agent: the name (cOrg) and the identifier.
std::optional<std::vector<NamedRow>> queryCompanyRows(platform::Database& db);
// Policies by number and name: "number name", or the name alone without a number.
std::optional<std::vector<NamedRow>> queryPolicyRows(platform::Database& db);

// The list text of a policy.
QString policyListText(const QString& number, const QString& name);

// Messages shared by the three editors.
extern const QString kDbErrorPrefix;      // "DB Error: "
extern const QString kSorryErrorPrefix;   // "Sorry, an error occurred: "
// A save whose row was deleted meanwhile.
QString rowGoneMessage(const QString& what);

}  // namespace reflists
