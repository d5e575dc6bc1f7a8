#pragma once
// A database as earlier versions made it: tblAssets declared dtPurchased DATETIME, which
// SQLite gives numeric affinity, so a date typed as "10.2020" was stored as the number 10.202
// while the details row's copy (cDatePurch) kept the text.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/Schema.h"
#include "platform/Database.h"

namespace testsupport {

// The statements earlier versions ran, word for word.
inline QStringList earlierSchemaStatements() {
  QStringList statements = schemaStatements();
  for (QString& sql : statements)
    if (sql.startsWith(QLatin1String("CREATE TABLE \"tblAssets\" ")))
      sql = QStringLiteral(
          "CREATE TABLE \"tblAssets\" (\"cAsset\" VARCHAR, \"cFile\" VARCHAR, \"cValue\" VARCHAR, "
          "\"iLocID\" INTEGER, \"iPolicyID\" INTEGER, \"iPolicyID2\" INTEGER, \"dtPurchased\" DATETIME, "
          "\"iCatID\" INTEGER, \"iCatID2\" INTEGER, "
          "\"iAssetID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE)");
  return statements;
}

// Stores an asset as an earlier version saved it, without going through any of today's
// opens: the date bound as text in both columns. Returns its id.
inline qint64 addEarlierAsset(platform::Database& db, const QString& name, const QString& typedDate,
                              const QString& copyOfDate) {
  EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO tblAssets (cAsset,dtPurchased,cValue,iLocID,iPolicyID,"
                                        "iPolicyID2,iCatID,iCatID2) VALUES (?,?,'',-1,-1,-1,-1,-1)"),
                         {name, typedDate}))
      << db.errorMessage().toStdString();
  const qint64 id = db.lastRowId();
  EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO tblAssetDetails (iAssetID,cName,cDatePurch,cPrice,cOther) "
                                        "VALUES (?,?,?,'','')"),
                         {id, name, copyOfDate}))
      << db.errorMessage().toStdString();
  EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)"), {id}));
  return id;
}

// A database at path in an earlier version's schema or today's, holding the anvil (bought in a
// month of a year) and the bowl (in a year alone) as an earlier version stored them.
inline void createAnvilAndBowl(const QString& path, bool earlierVersion) {
  ASSERT_EQ(createDatabaseFile(path, earlierVersion ? earlierSchemaStatements() : schemaStatements()), "OK");
  platform::Database db(path);
  ASSERT_TRUE(db.open());
  addEarlierAsset(db, "Anvil", "10.2020", "10.2020");
  addEarlierAsset(db, "Bowl", "2020", "2020");
}

// Dates that SQLite's numeric affinity changes, and plain ones it leaves alone.
inline const QStringList& numberLikeDates() {
  static const QStringList dates = {"10.2020", "0042", "2020", "1e3", "2.50", "1.10", "31/12/1999"};
  return dates;
}

}  // namespace testsupport
