#pragma once
// The database schema and the creation of a new database file.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform { class Database; }

// The statements that make a new database, in the order they run: twelve CREATE TABLE
// statements, then seven CREATE INDEX statements.
const QStringList& schemaStatements();

// Creates the file gDbFileName in gDataFolder with the whole schema. Returns "OK", or
// "Error creating database: " / "Error creating tables: " followed by the reason. An
// existing file is never touched, except a blank database (isBlankDatabase), which holds
// nothing to lose: the schema is made in it. A file this call made is removed again on
// failure; a blank one it was given stays as it was.
QString createDatabase();

// The same for an explicit file and statement list (the program passes schemaStatements()).
// All statements run in one transaction.
QString createDatabaseFile(const QString& filePath, const QStringList& statements);

// Whether the open db holds no schema at all: no table, view, index or trigger of anyone's.
// A creation killed before its commit leaves such a file (0 bytes, or a header alone).
// nullopt when the catalogue could not be read (the reason is db.errorMessage()).
std::optional<bool> isBlankDatabase(platform::Database& db);

// The program's tables: the twelve that the schema creates. A database is a data folder's
// database only when it holds every one of them.
const QStringList& programTableNames();

// The program's tables that db lacks, in schema order; empty when it holds them all. Names
// are looked up the way SQLite resolves them: in any letter case, a view counting like a
// table. nullopt when the catalogue could not be read (the reason is db.errorMessage()).
// Only reads.
std::optional<QStringList> missingProgramTables(platform::Database& db);

// What the user is told about a database file that lacks the program's tables.
QString foreignDatabaseMessage(const QString& dbFilePath, const QStringList& missingTables);

// Opening a data folder's database: connected and holding every program table, or why not.
struct ProgramDatabaseCheck {
  // Blank: a database holding no schema at all, which createDatabaseFile takes as new; until
  // then it is refused as NotOurs is, with the same message.
  enum class Kind { Usable, ConnectFailed, NotOurs, Blank };
  Kind kind = Kind::Usable;
  QString message;  // "Connection error: " and the reason, or the foreign-database text
  bool usable() const { return kind == Kind::Usable; }
};

// Opens db (on the file dbFilePath) and checks its tables. On a connection failure the
// database's own error (and isBusy()) stays readable on db. Only reads.
ProgramDatabaseCheck openProgramDatabase(platform::Database& db, const QString& dbFilePath);

// As openProgramDatabase, but a blank database is made the program's first (the schema is
// created in it) and then opened; made tells whether that happened. A file holding anything
// else is only read.
ProgramDatabaseCheck openProgramDatabaseTakingBlank(platform::Database& db, const QString& dbFilePath,
                                                    bool* made = nullptr);

// Whether an existing database was brought up to today's schema.
struct SchemaUpgrade {
  bool ok = true;
  bool busy = false;  // another program held the database locked: a passing state
  QString error;      // the database's reason when not ok
  bool busyWriting = false;  // the lock came once the database had been read: at a write
};

// Brings a database made by an earlier version up to today's schema, once, in one
// transaction. Earlier versions declared tblAssets.dtPurchased DATETIME, which SQLite gives
// numeric affinity: a date typed as "10.2020" was stored as the number 10.202. The table is
// rebuilt with a text type, and each such number is given back the text typed where the
// details row's copy (cDatePurch) holds it. A database already up to date, or whose tblAssets
// is not laid out as the program makes it, is only read. When not ok the database is as it
// was (a read-only or locked file, say) and the next open tries again.
SchemaUpgrade upgradeProgramDatabase(platform::Database& db);

// What the user is told as the data folder's database opens when nothing can be saved to it:
// the one-time upgrade an earlier version's database still waits for, and why it could not
// be made, or that the folder or the file cannot be written. Empty when it can be written,
// or when it cannot be opened or another program holds it (told where that is met). May
// make the upgrade, as every open of the main window's connection does.
QString unsavableDatabaseNotice(const QString& dbFilePath);
