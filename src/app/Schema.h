#pragma once
// The database schema and the creation of a new database file.
#include <QString>
#include <QStringList>

// The statements that make a new database, in the order they run: twelve CREATE TABLE
// statements, then seven CREATE INDEX statements.
const QStringList& schemaStatements();

// Creates the file gDbFileName in gDataFolder with the whole schema. Returns "OK", or
// "Error creating database: " / "Error creating tables: " followed by the reason. An
// existing file is never touched; a file this call made is removed again on failure.
QString createDatabase();

// The same for an explicit file and statement list (the program passes schemaStatements()).
// All statements run in one transaction.
QString createDatabaseFile(const QString& filePath, const QStringList& statements);
