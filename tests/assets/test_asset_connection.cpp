/*
 * Takes openAssetDatabase through one temporary folder in successive states: no file, a junk file,
 * an empty file and a real database. Each refusal must leave db null, and the failure text tells
 * the cases apart. The order matters, as each step removes or replaces the file left by the one
 * before.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include "app/Module1.h"
#include "app/Schema.h"
#include "assets/AssetConnection.h"

using namespace assets;

TEST(AssetConnection, OpensOnlyAnExistingDatabase) {
  Module1::initModule();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // An empty folder name yields neither a connection nor a failure text, so callers must test db
  // and not the message alone.
  OpenedDatabase none = openAssetDatabase(QString());
  EXPECT_FALSE(none.db);
  EXPECT_TRUE(none.failure.isEmpty());

  const QString path = QDir(dir.path()).filePath(Module1::gDbFileName);
  OpenedDatabase missing = openAssetDatabase(dir.path());
  EXPECT_FALSE(missing.db);
  EXPECT_EQ(missing.failure, "Database does not exist at: " + QDir::toNativeSeparators(path));
  EXPECT_FALSE(QFile::exists(path));  // opening never creates one

  {
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' lack the header of an SQLite file, so the content is refused though the
    // file exists.
    junk.write(QByteArray(4096, 'x'));
  }
  OpenedDatabase bad = openAssetDatabase(dir.path());
  EXPECT_FALSE(bad.db);
  EXPECT_TRUE(bad.failure.startsWith("Connection error: ")) << bad.failure.toStdString();
  EXPECT_GT(bad.failure.size(), QString("Connection error: ").size());
  EXPECT_FALSE(bad.busy);  // a damaged file is no passing state

  // An empty file opens as a database without one table of the program's.
  ASSERT_TRUE(QFile::remove(path));
  {
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  OpenedDatabase foreign = openAssetDatabase(dir.path());
  EXPECT_FALSE(foreign.db);
  EXPECT_FALSE(foreign.busy);
  EXPECT_EQ(foreign.failure, foreignDatabaseMessage(path, programTableNames()));
  // Still zero bytes: the refused open added no tables.
  EXPECT_EQ(QFileInfo(path).size(), 0);

  ASSERT_TRUE(QFile::remove(path));
  // createDatabase takes no folder and works from this global, whereas openAssetDatabase is handed
  // its folder.
  Module1::gDataFolder = dir.path();
  ASSERT_EQ(createDatabase(), "OK");
  OpenedDatabase good = openAssetDatabase(dir.path());
  ASSERT_TRUE(good.db);
  EXPECT_TRUE(good.failure.isEmpty());
  EXPECT_TRUE(good.db->select("SELECT count(*) FROM tblAssets"));
  Module1::initModule();
}
