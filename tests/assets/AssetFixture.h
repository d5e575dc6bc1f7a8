/*
 * Gives each test its own temporary folder holding a newly created database and one open
 * connection to it. SetUp points the global Module1::gDataFolder at that folder before
 * createDatabase runs, and the connection is opened on the path that Module1 then reports. Tests
 * seed rows through exec and addAsset and count them through the same connection. TearDown closes
 * it and resets the Module1 state, which would otherwise carry over into the next test.
 */
#pragma once
// A fresh data folder with a newly created database, plus small seeding helpers.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "QtPrinters.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "platform/Database.h"

class AssetDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
    db_ = std::make_unique<platform::Database>(Module1::dbFilePath());
    ASSERT_TRUE(db_->open()) << db_->errorMessage().toStdString();
  }
  void TearDown() override {
    // Closed here so that the file is no longer open when dir_ removes the folder.
    db_.reset();
    Module1::initModule();
  }

  platform::Database& db() { return *db_; }

  // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
  void exec(const QString& sql, const platform::SqlParams& params = {}) {
    ASSERT_TRUE(db().execute(sql, params)) << sql.toStdString() << ": " << db().errorMessage().toStdString();
  }

  // Inserts an asset row; with details/custom rows unless told otherwise. Returns its id.
  qint64 addAsset(const QString& name, const QString& price = {}, const QString& description = {},
                  const QString& notes = {}, qint64 cat = -1, qint64 cat2 = -1, qint64 policy = -1,
                  qint64 policy2 = -1, qint64 loc = -1, bool withDetails = true, bool withCustom = true) {
    const bool ok = db().execute(
        "INSERT INTO tblAssets (cAsset,dtPurchased,cValue,iCatID,iCatID2,iPolicyID,iPolicyID2,iLocID,cFile) "
        "VALUES (?,?,?,?,?,?,?,?,?)",
        {name, QStringLiteral("date of ") + name, QStringLiteral("value"), cat, cat2, policy, policy2, loc,
         QStringLiteral("file")});
    EXPECT_TRUE(ok) << db().errorMessage().toStdString();
    // Read before the inserts below, which would replace the last row id with their own.
    const qint64 id = db().lastRowId();
    if (withDetails) {
      EXPECT_TRUE(db().execute(
          "INSERT INTO tblAssetDetails (iAssetID,cPrice,cDescription,cNotes,cOther) VALUES (?,?,?,?,?)",
          {id, price, description, notes, QStringLiteral("other")}));
    }
    if (withCustom) {
      EXPECT_TRUE(db().execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
    }
    return id;
  }

  // The table name is joined in as text because SQL can't bind one. A failed query gives -1, so it
  // can't pass for zero rows.
  int count(const QString& table, qint64 id) {
    auto rs = db().select(QStringLiteral("SELECT count(*) AS n FROM ") + table + " WHERE iAssetID=?", {id});
    return rs ? rs->integer("n") : -1;
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<platform::Database> db_;
};
