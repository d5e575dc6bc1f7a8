#include "app/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

#include "app/Module1.h"
#include "platform/Database.h"

namespace {

enum class Quote { Double, Single, None };

struct Column {
  const char* name;
  const char* definition;  // declared type and constraints, as written
  Quote quote;
};

QString quoteName(const QString& name, Quote quote) {
  switch (quote) {
    case Quote::Double: return QLatin1Char('"') + name + QLatin1Char('"');
    case Quote::Single: return QLatin1Char('\'') + name + QLatin1Char('\'');
    case Quote::None: break;
  }
  return name;
}

QString createTable(const char* table, Quote quote, const std::vector<Column>& columns) {
  QStringList parts;
  for (const Column& c : columns)
    parts << quoteName(QLatin1String(c.name), c.quote) + QLatin1Char(' ') + QLatin1String(c.definition);
  return QStringLiteral("CREATE TABLE ") + quoteName(QLatin1String(table), quote) + QStringLiteral(" (") +
         parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

constexpr const char* kVarchar = "VARCHAR";
constexpr const char* kAutoKey = "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE";
constexpr const char* kAssetsTable = "tblAssets";

const std::vector<Column>& assetColumns() {
  constexpr Quote D = Quote::Double;
  // The purchase date is free text. DATETIME alone gets numeric affinity, under which SQLite
  // stores "10.2020" as the number 10.202; with TEXT in the type the text is kept as typed.
  static const std::vector<Column> columns{{"cAsset", kVarchar, D},
                                           {"cFile", kVarchar, D},
                                           {"cValue", kVarchar, D},
                                           {"iLocID", "INTEGER", D},
                                           {"iPolicyID", "INTEGER", D},
                                           {"iPolicyID2", "INTEGER", D},
                                           {"dtPurchased", "DATETIME TEXT", D},
                                           {"iCatID", "INTEGER", D},
                                           {"iCatID2", "INTEGER", D},
                                           {"iAssetID", kAutoKey, D}};
  return columns;
}

QStringList buildStatements() {
  constexpr Quote D = Quote::Double;
  constexpr Quote S = Quote::Single;
  const char* V = kVarchar;
  const char* AutoKey = kAutoKey;

  QStringList list;

  std::vector<Column> custom{{"iAssetID", "INT64 PRIMARY KEY NOT NULL", D}};
  static const char* const customNames[] = {"cFld1", "cFld2",  "cFld3",  "cFld4",  "cFld5",
                                            "cFld6", "cFld7",  "cFld8",  "cFld9",  "cFld10",
                                            "cFld11", "cFld12", "cFld13", "cFld14", "cFld15"};
  for (const char* n : customNames) custom.push_back({n, V, D});
  list << createTable("tblAssetCustom", D, custom);

  list << createTable("tblAssetDetails", D,
                      {{"iAssetID", "INT64 PRIMARY KEY NOT NULL", D},
                       {"cName", V, D},
                       {"cDatePurch", V, D},
                       {"cPurchasedFrom", V, D},
                       {"cPrice", V, D},
                       {"cDescription", "TEXT", D},
                       {"cNotes", "TEXT", D},
                       {"cSerial", V, D},
                       {"cModel", V, D},
                       {"bAppraisal", "BOOL", D},
                       {"bReceipt", "BOOL", D},
                       {"cReplacementCost", V, D},
                       {"cOther", V, D},
                       {"cWilledTo", V, D},
                       {"cRoom", V, D}});

  list << createTable("tblAssetLocs", D,
                      {{"iAssetID", "INTEGER PRIMARY KEY NOT NULL", D}, {"iLocationID", "INTEGER", D}});

  list << createTable(kAssetsTable, D, assetColumns());

  list << createTable("tblLocations", S,
                      {{"cName", V, S},
                       {"cOrg", V, S},
                       {"cDesc", V, S},
                       {"cAddress1", V, S},
                       {"cAddress2", V, S},
                       {"cCity", V, S},
                       {"cState", V, S},
                       {"cCountry", V, S},
                       {"cZipcode", V, S},
                       {"cPhone", V, S},
                       {"cEmail", V, S},
                       {"cImage", V, S},
                       {"iLocID", AutoKey, S}});

  list << createTable("tblInsCompanies", S,
                      {{"cAgent", V, S},
                       {"cOrg", V, S},
                       {"cDesc", V, S},
                       {"cAddress1", V, S},
                       {"cAddress2", V, S},
                       {"cCity", V, S},
                       {"cState", V, S},
                       {"cCountry", V, S},
                       {"cZipcode", V, S},
                       {"cPhone", V, S},
                       {"cEmail", V, S},
                       {"cWebsite", V, S},
                       {"iInsCompID", AutoKey, S}});

  list << createTable("tblInsPolicies", S,
                      {{"cPolicyNum", V, S},
                       {"cPolicyName", V, S},
                       {"cValue", V, S},
                       {"cExpirationDate", V, S},
                       {"cDeductible", V, S},
                       {"cSpare1", V, S},
                       {"cSpare2", V, S},
                       {"iInsCompID", "INT64", S},
                       {"iPolicyID", "INTEGER PRIMARY KEY NOT NULL", S}});

  list << createTable("tblUser", S,
                      {{"cName", V, S}, {"cOrg", V, S}, {"cPIN", V, S}, {"iUserID", AutoKey, S}});

  list << createTable("tblCategories", S, {{"cCategory", V, S}, {"iCategoryID", AutoKey, S}});

  list << createTable("tblAssetCats", S,
                      {{"iAssetID", "INTEGER PRIMARY KEY NOT NULL", S}, {"iCategoryID", "INTEGER", S}});

  list << createTable("tblAssetImages", S,
                      {{"iAssetID", "INTEGER", S},
                       {"cFilename", "TEXT", S},
                       {"iSize", "INTEGER", S},
                       {"iPos", "INTEGER", S},
                       {"cImage", "BLOB", S}});

  list << createTable("tblPrefs", S,
                      {{"cPIN", V, S},
                       {"iPinReq", "INTEGER", Quote::None},
                       {"cOwner", V, S},
                       {"cEmail", V, S},
                       {"cPwd", V, S},
                       {"cOther", V, S},
                       {"cPrefs", V, S},
                       {"iID", AutoKey, S}});

  list << QStringLiteral("CREATE INDEX 'idx1_AssetID' ON 'tblAssetCustom' ('iAssetID' ASC);")
       << QStringLiteral("CREATE INDEX 'idx2_AssetID' ON 'tblAssetDetails' ('iAssetID' ASC);")
       << QStringLiteral("CREATE INDEX 'idx3_AssetID' ON 'tblAssetLocs' ('iAssetID' ASC);")
       << QStringLiteral("CREATE INDEX 'idx4_AssetID' ON 'tblAssets' ('iLocID' ASC, 'cAsset' ASC);")
       << QStringLiteral("CREATE INDEX 'idx5_AssetID' ON 'tblAssets' ('cAsset' ASC);")
       << QStringLiteral("CREATE INDEX 'idx6_AssetID' ON 'tblAssets' ('iPolicyID' ASC,'cAsset' ASC);")
       << QStringLiteral("CREATE INDEX 'idx8_AssetID' ON 'tblAssetImages' ('iAssetID' ASC);");
  return list;
}

const QString kCreateError = QStringLiteral("Error creating database: ");
const QString kTablesError = QStringLiteral("Error creating tables: ");

}  // namespace

const QStringList& schemaStatements() {
  static const QStringList statements = buildStatements();
  return statements;
}

const QStringList& programTableNames() {
  // Read from the statements themselves, so the check can never drift from what is created.
  static const QStringList names = [] {
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE [\"']?(\\w+)"));
    QStringList out;
    for (const QString& sql : schemaStatements()) {
      const QRegularExpressionMatch m = createTable.match(sql);
      if (m.hasMatch()) out << m.captured(1);
    }
    return out;
  }();
  return names;
}

std::optional<QStringList> missingProgramTables(platform::Database& db) {
  const std::optional<platform::RecordSet> rs =
      db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"));
  if (!rs) return std::nullopt;
  QStringList present;
  for (platform::RecordSet r = *rs; !r.eof(); r.moveNext()) present << r.text(QStringLiteral("name")).toLower();
  QStringList missing;
  for (const QString& name : programTableNames())
    if (!present.contains(name.toLower())) missing << name;
  return missing;
}

QString foreignDatabaseMessage(const QString& dbFilePath, const QStringList& missingTables) {
  const QString file = QDir::toNativeSeparators(dbFilePath);
  if (missingTables.size() >= programTableNames().size())
    return QStringLiteral("The file %1 is not a Stowbook database: it holds none of the program's tables.").arg(file);
  return QStringLiteral("The file %1 is not a Stowbook database: it lacks the table%2 %3.")
      .arg(file, missingTables.size() == 1 ? QString() : QStringLiteral("s"), missingTables.join(QStringLiteral(", ")));
}

std::optional<bool> isBlankDatabase(platform::Database& db) {
  const std::optional<platform::RecordSet> rs = db.select(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  if (!rs) return std::nullopt;
  return rs->text(0) == QLatin1String("0");
}

ProgramDatabaseCheck openProgramDatabase(platform::Database& db, const QString& dbFilePath) {
  using Kind = ProgramDatabaseCheck::Kind;
  if (!db.open()) return {Kind::ConnectFailed, QStringLiteral("Connection error: ") + db.errorMessage()};
  // An empty file or another program's database opens without complaint; every save
  // would then fail on a missing table.
  const std::optional<QStringList> missing = missingProgramTables(db);
  if (!missing) return {Kind::ConnectFailed, QStringLiteral("Connection error: ") + db.errorMessage()};
  if (missing->isEmpty()) return {};
  const std::optional<bool> blank = isBlankDatabase(db);
  if (!blank) return {Kind::ConnectFailed, QStringLiteral("Connection error: ") + db.errorMessage()};
  return {*blank ? Kind::Blank : Kind::NotOurs, foreignDatabaseMessage(dbFilePath, *missing)};
}

ProgramDatabaseCheck openProgramDatabaseTakingBlank(platform::Database& db, const QString& dbFilePath, bool* made) {
  if (made) *made = false;
  ProgramDatabaseCheck check = openProgramDatabase(db, dbFilePath);
  if (check.kind != ProgramDatabaseCheck::Kind::Blank) return check;
  db.close();
  const QString created = createDatabaseFile(dbFilePath, schemaStatements());
  // Another run may have made it meanwhile; the file says which.
  check = openProgramDatabase(db, dbFilePath);
  if (created == QLatin1String("OK")) {
    if (made) *made = true;
  } else if (check.kind == ProgramDatabaseCheck::Kind::Blank) {
    check.message = QStringLiteral("The database %1 holds no data, and Stowbook could not make it a new one. %2")
                        .arg(QDir::toNativeSeparators(dbFilePath), created);
  }
  return check;
}

namespace {

// SQLite's rule for the affinity a declared type gives, narrowed to: is it text?
bool declaresText(const QString& declaredType) {
  const QString t = declaredType.toUpper();
  if (t.contains(QLatin1String("INT"))) return false;
  return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"));
}

enum class AssetsTable { Current, Outdated, Unknown };

// Outdated: tblAssets is the program's table, but SQLite turns its typed dates into numbers.
// Unknown: it could not be read (the reason is on db).
AssetsTable assetsTableState(platform::Database& db) {
  const std::optional<platform::RecordSet> rs = db.select(
      QStringLiteral("SELECT p.name, p.type FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                     "WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE ORDER BY p.cid"),
      {QLatin1String(kAssetsTable)});
  if (!rs) return AssetsTable::Unknown;
  const std::vector<Column>& ours = assetColumns();
  // A table laid out otherwise is not one this program made: it is left as it is.
  if (rs->rowCount() != static_cast<int>(ours.size())) return AssetsTable::Current;
  bool outdated = false;
  for (platform::RecordSet r = *rs; !r.eof(); r.moveNext()) {
    const Column& column = ours[static_cast<size_t>(r.currentRow())];
    if (r.text(0).compare(QLatin1String(column.name), Qt::CaseInsensitive) != 0) return AssetsTable::Current;
    if (qstrcmp(column.name, "dtPurchased") == 0) outdated = !declaresText(r.text(1));
  }
  return outdated ? AssetsTable::Outdated : AssetsTable::Current;
}

// SQLite cannot change a column's type in place: the table is made anew under another name,
// filled, and put in the old one's place, with its indexes, triggers and key counter.
SchemaUpgrade rebuildAssetsTable(platform::Database& db) {
  const auto failed = [&db] { return SchemaUpgrade{false, db.isBusy(), db.errorMessage()}; };
  const std::optional<platform::RecordSet> attached = db.select(
      QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                     "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid"),
      {QLatin1String(kAssetsTable)});
  const std::optional<platform::RecordSet> counter = db.select(
      QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"), {QLatin1String(kAssetsTable)});
  const std::optional<platform::RecordSet> legacyRename = db.select(QStringLiteral("PRAGMA legacy_alter_table"));
  if (!attached || !counter || !legacyRename) return failed();
  const QString restoreRename =
      QStringLiteral("PRAGMA legacy_alter_table = %1").arg(legacyRename->text(0) == QLatin1String("1") ? 1 : 0);

  const QString rebuilt = QStringLiteral("stowbook_rebuilt_tblAssets");
  QStringList names, values;
  for (const Column& c : assetColumns()) {
    const QString name = QLatin1String(c.name);
    names << name;
    // A number here was typed as text and converted on the way in. Where the details row's
    // copy of the date converts to that very number (the comparison applies the old column's
    // affinity to it), the copy is what was typed. Any other number becomes its text.
    values << (name == QLatin1String("dtPurchased")
                   ? QStringLiteral("CASE WHEN typeof(a.dtPurchased) IN ('integer', 'real') "
                                    "AND typeof(d.cDatePurch) = 'text' AND a.dtPurchased = d.cDatePurch "
                                    "THEN d.cDatePurch ELSE a.dtPurchased END")
                   : QStringLiteral("a.") + name);
  }
  QStringList steps{
      createTable(rebuilt.toLatin1().constData(), Quote::Double, assetColumns()),
      QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM tblAssets AS a "
                     "LEFT JOIN tblAssetDetails AS d ON d.iAssetID = a.iAssetID")
          .arg(rebuilt, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
      QStringLiteral("DROP TABLE tblAssets"),
      // Views that name tblAssets keep naming it; the modern rename would refuse them while
      // the name is free.
      QStringLiteral("PRAGMA legacy_alter_table = ON"),
      QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"tblAssets\"").arg(rebuilt),
      restoreRename,
  };
  for (platform::RecordSet r = *attached; !r.eof(); r.moveNext()) steps << r.text(0);
  for (const QString& sql : steps) {
    if (db.execute(sql)) continue;
    const SchemaUpgrade why = failed();
    db.execute(restoreRename);
    return why;
  }
  // Keys of deleted assets are never given out again.
  if (!counter->eof()) {
    const qint64 seq = counter->int64(QStringLiteral("seq"));
    if (!db.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'tblAssets'"), {seq}))
      return failed();
    if (db.changes() == 0 &&
        !db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('tblAssets', ?1)"), {seq}))
      return failed();
  }
  return {};
}

}  // namespace

SchemaUpgrade upgradeProgramDatabase(platform::Database& db) {
  const auto failed = [&db] { return SchemaUpgrade{false, db.isBusy(), db.errorMessage()}; };
  // Read first: an up-to-date database, the usual case, is opened without taking a write lock.
  AssetsTable state = assetsTableState(db);
  if (state != AssetsTable::Outdated) return state == AssetsTable::Current ? SchemaUpgrade{} : failed();
  // The database could be read: a lock from here on keeps the upgrade from writing.
  const auto writing = [](SchemaUpgrade why) {
    why.busyWriting = why.busy;
    return why;
  };
  platform::Transaction tx(db);
  if (!tx.ok()) return writing(failed());
  // Another program may have upgraded it while this one waited for the lock.
  state = assetsTableState(db);
  if (state != AssetsTable::Outdated) return state == AssetsTable::Current ? SchemaUpgrade{} : writing(failed());
  const SchemaUpgrade rebuilt = rebuildAssetsTable(db);
  if (!rebuilt.ok) return writing(rebuilt);  // the transaction rolls back
  if (!tx.commit()) return writing(failed());
  return {};
}

QString unsavableDatabaseNotice(const QString& dbFilePath) {
  platform::Database db(dbFilePath);
  if (!openProgramDatabase(db, dbFilePath).usable()) return {};
  const SchemaUpgrade upgrade = upgradeProgramDatabase(db);
  if (upgrade.busy) return {};
  if (!upgrade.ok)
    return QStringLiteral(
               "The database %1 was made by an earlier version of Stowbook and has not had the one-time update "
               "this version makes to it: %2 Until it has, it is shown as it is; the update is made as soon as the "
               "database can be written.")
        .arg(QDir::toNativeSeparators(dbFilePath), upgrade.error);
  const QString refusal = platform::Database::writeRefusal(dbFilePath);
  if (refusal.isEmpty()) return {};
  return QStringLiteral("Stowbook opens this data for viewing only: ") + refusal;
}

QString createDatabaseFile(const QString& filePath, const QStringList& statements) {
  if (filePath.isEmpty()) return kCreateError + QStringLiteral("No database file named");

  platform::Database db(filePath);
  // create() refuses an existing file, so when it succeeds the file is ours to remove.
  const bool made = db.create();
  if (!made) {
    const QString refused = db.errorMessage();
    // A file holding no schema at all (a creation killed before its commit) has nothing to
    // lose and is taken as new; anything else stays untouched.
    if (!QFileInfo(filePath).isFile() || !db.open()) return kCreateError + refused;
    const std::optional<bool> blank = isBlankDatabase(db);
    if (!blank || !*blank) return kCreateError + refused;
  }

  // One transaction: a half-made schema never stays behind.
  QString failure;
  if (!db.beginTransaction()) {
    failure = kTablesError + db.errorMessage();
  } else {
    // A file taken as blank is checked again under the write lock: another run may be
    // making it too.
    const std::optional<bool> blank = made ? std::optional<bool>(true) : isBlankDatabase(db);
    if (!blank || !*blank) {
      failure = blank ? kCreateError + QStringLiteral("The file already exists: ") + filePath
                      : kTablesError + db.errorMessage();
      db.rollback();
    }
    for (const QString& sql : statements) {
      if (!failure.isEmpty()) break;
      if (!db.execute(sql)) {
        failure = kTablesError + db.errorMessage();
        db.rollback();
      }
    }
    if (failure.isEmpty() && !db.commit()) {
      failure = kTablesError + db.errorMessage();
      db.rollback();
    }
  }
  db.close();
  if (!failure.isEmpty()) {
    if (made) {
      QFile::remove(filePath);
      QFile::remove(filePath + QStringLiteral("-journal"));
    }
    return failure;
  }
  return QStringLiteral("OK");
}

QString createDatabase() {
  if (Module1::gDataFolder.isEmpty())
    return kCreateError + QStringLiteral("No data folder is set");

  const QString path = Module1::dbFilePath();
  // gNewDb names the file of the last attempt; the creating connection itself is
  // closed before returning, so it holds no lock on the new file.
  delete Module1::gNewDb;
  Module1::gNewDb = new platform::Database(path);

  const QString result = createDatabaseFile(path, schemaStatements());
  if (result == QLatin1String("OK")) Module1::gDbCreated = true;
  return result;
}
