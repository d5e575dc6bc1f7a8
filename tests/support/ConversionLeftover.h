#pragma once
// What a conversion killed after its commit leaves in a data folder: the converted asset's
// rows are committed, its photo copies still wait in the staging folder under the names they
// are to get in the photos folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "legacy/Conversion.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"

namespace leftover {

// Adds to the database file an asset converted from the previous version's key, with a photo
// row per slot as the conversion writes them in file mode; returns the asset's id.
inline qint64 addConvertedAsset(const QString& dbFile, const QString& key, const QList<int>& photoSlots) {
  platform::Database db(dbFile);
  EXPECT_TRUE(db.open()) << db.errorMessage().toStdString();
  EXPECT_TRUE(db.insertRecord(QStringLiteral("tblAssets"), {{QStringLiteral("cAsset"), key}, {QStringLiteral("cFile"), key}}));
  const qint64 id = db.lastRowId();
  for (const int slot : photoSlots)
    EXPECT_TRUE(db.insertRecord(QStringLiteral("tblAssetImages"),
                                {{QStringLiteral("iAssetID"), id},
                                 {QStringLiteral("cFilename"), QStringLiteral("%1-%2.jpg").arg(key).arg(slot)},
                                 {QStringLiteral("iSize"), 0},
                                 {QStringLiteral("iPos"), slot}}));
  return id;
}

// A photo copy waiting in the data folder's staging folder.
inline void waitingCopy(const QString& dataFolder, qint64 assetId, int slot, const QByteArray& bytes) {
  const QString folder = legacy::PhotoStaging::folderFor(dataFolder);
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(legacy::PhotoStaging::markAsOwn(dataFolder));
  QFile f(folder + QLatin1Char('/') + photostore::photoFileName(assetId, slot));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray photoBytes(const QString& dataFolder, qint64 assetId, int slot) {
  QFile f(photostore::photosFolder(dataFolder) + QLatin1Char('/') + photostore::photoFileName(assetId, slot));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool stagingGone(const QString& dataFolder) {
  return !QFileInfo::exists(legacy::PhotoStaging::folderFor(dataFolder));
}

}  // namespace leftover
