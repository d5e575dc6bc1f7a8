#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ConversionWorld.h"
#include "app/Schema.h"

using legacy::RunEnd;

namespace {

QString customRow(int id, QStringList values) {
  while (values.size() < 12) values << QString();
  QStringList cells{QString::number(id)};
  for (const QString& v : values) cells << "'" + v + "'";
  cells << "NULL" << "NULL" << "NULL";
  return cells.join('|');
}

}  // namespace

class ConversionRun : public ConversionWorld {
 protected:
  // The rows every table must hold after one run over the standard data set into a new
  // database, photos aside.
  void expectConvertedTables() {
    EXPECT_EQ(rows("tblCategories", {"cCategory", "iCategoryID"}),
              (QStringList{"'Furniture'|1", "'O''Brien''s'|2", "'furniture'|3"}));
    EXPECT_EQ(rows("tblInsCompanies", {"cAgent", "cOrg", "cDesc", "cAddress1", "cAddress2", "cCity", "cState",
                                       "cCountry", "cZipcode", "cPhone", "cEmail", "cWebsite", "iInsCompID"}),
              (QStringList{"'Ann Agent'|'Acme Insurance'|NULL|'1 Main St'|''|'Springfield'|''|''|''|'555-1234'|''|"
                           "'acme.example'|1",
                           "''|''|NULL|''|''|''|''|''|''|''|''|''|2"}));
    EXPECT_EQ(rows("tblInsPolicies", {"cPolicyNum", "cPolicyName", "iInsCompID", "iPolicyID"}),
              (QStringList{"'P-1'|NULL|1|1", "'P-3'|NULL|1|2", "'B-2'|NULL|2|3"}));
    EXPECT_EQ(rows("tblUser", {"cName", "cOrg", "cPIN", "iUserID"}), (QStringList{"'Pat Owner'|'Home Org'|NULL|1"}));
    EXPECT_EQ(rows("tblLocations", {"cName", "cOrg", "cDesc", "cAddress1", "cAddress2", "cCity", "cState", "cCountry",
                                    "cZipcode", "cPhone", "cEmail", "cImage", "iLocID"}),
              (QStringList{"'House'|NULL|NULL|''|''|'Springfield'|''|''|''|''|''|''|1",
                           "'Cabin'|NULL|NULL|''|''|''|''|''|''|''|''|'cabin.jpg'|2",
                           "''|NULL|NULL|''|''|'Lakeside'|''|''|''|''|''|''|3"}));
    // Sorted by name; the entry without a key is passed over. Bicycle's numbers lie outside
    // the maps (location 9, policy 15 unfilled, category 31) and give 0. (The date column's
    // numeric affinity keeps a date of digits alone as a number.)
    EXPECT_EQ(rows("tblAssets", kAssetColumns),
              (QStringList{"'Bicycle'|'k3'|'$150'|0|0|NULL|2003|0|NULL|1",
                           "'lamp'|'k2'|'$20'|0|0|NULL|''|0|NULL|2",
                           "'Piano'|'k1'|'$500'|2|3|NULL|'1/2/2001'|2|NULL|3"}));
    EXPECT_EQ(rows("tblAssetDetails", kDetailColumns),
              (QStringList{"1|'Bike'|''|''|''|''|NULL|''|''|0|1|''|''|''|''",
                           "2|'Lamp shade'|''|''|''|''|NULL|''|''|0|0|''|''|''|''",
                           "3|'Grand Piano'|'1/2/2001'|'Music Shop'|'500'|'Black, \"upright\"'|NULL|'S1'|'M1'|1|0|"
                           "'900'|'tuned'|'A-1'|'Den'"}));
    EXPECT_EQ(rows("tblAssetCustom", customColumns()),
              (QStringList{customRow(1, {"red"}), customRow(2, {}),
                           customRow(3, {"blue", "", "", "", "", "", "", "", "", "", "", "twelve"})}));
  }

  QStringList expectedLog(bool files) {
    QStringList log{"Starting conversion...",
                    "Converting Categories...",
                    "Converting Policy information...",
                    "Insurance company added: Acme Insurance",
                    "Insurance company added: ",
                    "Converting Location information...",
                    "Location added: House",
                    "Location added: Cabin",
                    "Location added: ",
                    "Converting Assets...4 found.",
                    "Converting Asset Pictures...this could take some time."};
    for (const QString& name : {QStringLiteral("k3-2.jpg"), QStringLiteral("k1-1.jpg"), QStringLiteral("k1-3.jpg")}) {
      log << "Importing:  " + name + "...";
      if (files) log << "Looking for:  " + sourcePath(name) << "Image copied:  " + sourcePath(name);
    }
    log << "Conversion complete!";
    return log;
  }
};

TEST_F(ConversionRun, FileModeConvertsEveryTableAndCopiesThePhotos) {
  writeWorld();
  ASSERT_EQ(run(false), RunEnd::Completed);
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  expectConvertedTables();
  EXPECT_EQ(rows("tblAssetImages", kImageColumns + QStringList{"cImage"}),
            (QStringList{"1|'k3-2.jpg'|1000|2|NULL", "3|'k1-1.jpg'|2500|1|NULL", "3|'k1-3.jpg'|0|3|NULL"}));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/1-2.jpg"), pictureBytes(1000, 'b'));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/3-1.jpg"), pictureBytes(2500, 'a'));
  EXPECT_TRUE(QFileInfo(data_ + "/photos/3-3.jpg").isFile());
  EXPECT_EQ(QDir(data_ + "/photos").entryList(QDir::Files).size(), 3);

  EXPECT_EQ(sink_.lines, expectedLog(true));
  EXPECT_EQ(sink_.statuses.first(), "Converting 1 of 4");
  EXPECT_EQ(sink_.statuses.at(3), "Converting 4 of 4");
  EXPECT_EQ(sink_.statuses.last(), "Transferring images for 4 of 4");
  EXPECT_EQ(sink_.maximum, 4);
  EXPECT_EQ(sink_.value, 4);

  // The module-wide state names what was read last.
  EXPECT_EQ(Module1::gSelectedItem, old_);
  EXPECT_EQ(Module1::gLegacyAssetCount, 4);
  EXPECT_EQ(Module1::gLegacyAssetList.at(1, 0), "Bicycle");
  EXPECT_EQ(Module1::gLegacyAssetKey, "k1");
  EXPECT_EQ(Module1::gLegacyCategories.at(2, 0), "O'Brien's");
}

TEST_F(ConversionRun, DatabaseModeStoresThePhotosUnchangedInTheirRows) {
  writeWorld();
  ASSERT_EQ(run(true), RunEnd::Completed);
  expectConvertedTables();
  EXPECT_EQ(rows("tblAssetImages", kImageColumns + QStringList{"length(cImage)"}),
            (QStringList{"1|'k3-2.jpg'|1000|2|1000", "3|'k1-1.jpg'|2500|1|2500", "3|'k1-3.jpg'|0|3|0"}));
  auto blobs = check().select("SELECT cImage FROM tblAssetImages ORDER BY rowid");
  ASSERT_TRUE(blobs);
  EXPECT_EQ(blobs->blob("cImage"), pictureBytes(1000, 'b'));
  blobs->moveNext();
  EXPECT_EQ(blobs->blob("cImage"), pictureBytes(2500, 'a'));
  EXPECT_FALSE(QFileInfo::exists(data_ + "/photos"));
  EXPECT_EQ(sink_.lines, expectedLog(false));
}

TEST_F(ConversionRun, SecondRunAddsEverythingButCategoriesAgain) {
  writeWorld();
  ASSERT_EQ(run(false), RunEnd::Completed);
  db_.reset();
  sink_ = {};
  ASSERT_EQ(run(false), RunEnd::Completed);
  EXPECT_EQ(rows("tblCategories", {"iCategoryID"}).size(), 3);
  EXPECT_EQ(rows("tblInsCompanies", {"iInsCompID"}).size(), 4);
  EXPECT_EQ(rows("tblUser", {"iUserID"}).size(), 2);
  EXPECT_EQ(rows("tblLocations", {"iLocID"}).size(), 6);
  // The new assets point to the second run's rows.
  EXPECT_EQ(rows("tblAssets", kAssetColumns).last(), "'Piano'|'k1'|'$500'|5|6|NULL|'1/2/2001'|2|NULL|6");
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/6-1.jpg"), pictureBytes(2500, 'a'));
  EXPECT_EQ(QDir(data_ + "/photos").entryList(QDir::Files).size(), 6);
}

TEST_F(ConversionRun, NothingOfAnEarlierRunIsConvertedAgain) {
  writeWorld();
  ASSERT_EQ(run(false), RunEnd::Completed);
  db_.reset();
  // A second folder with an asset list alone: no categories, policies or locations.
  const QString other = root_.path() + "/other";
  ASSERT_TRUE(legacyfx::writeScrambled(other + "/assets.dat",
                                       legacyfx::assetListText({{"Chair", "k9", "", "1", "1", "", "1"}})));
  ASSERT_EQ(run(false, other), RunEnd::Completed);
  EXPECT_EQ(rows("tblCategories", {"iCategoryID"}).size(), 3);
  EXPECT_EQ(rows("tblInsCompanies", {"iInsCompID"}).size(), 2);
  EXPECT_EQ(rows("tblLocations", {"iLocID"}).size(), 3);
  EXPECT_EQ(rows("tblUser", {"cName", "cOrg"}).last(), "''|''");
  EXPECT_EQ(rows("tblAssets", kAssetColumns).last(), "'Chair'|'k9'|''|0|0|NULL|''|0|NULL|4");
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID"}).size(), 3);
}

TEST_F(ConversionRun, EmptyAssetListConvertsNoAssetAndFillsTheBar) {
  write("assets.dat", legacyfx::assetListText({}, "0"));
  ASSERT_EQ(run(true), RunEnd::Completed);
  EXPECT_EQ(sink_.lines.mid(sink_.lines.size() - 2),
            (QStringList{"Converting Assets...0 found.", "Conversion complete!"}));
  EXPECT_TRUE(sink_.statuses.isEmpty());
  EXPECT_EQ(sink_.maximum, 1);
  EXPECT_EQ(sink_.value, 1);
  EXPECT_TRUE(rows("tblAssets", {"iAssetID"}).isEmpty());
}

TEST_F(ConversionRun, EarlyEnds) {
  // Cancelled dialog: the database and (file mode) the photos folder exist, nothing else.
  EXPECT_EQ(run(false, QString("")), RunEnd::Cancelled);
  EXPECT_EQ(sink_.lines, QStringList{"Starting conversion..."});
  EXPECT_TRUE(QFileInfo(data_ + "/photos").isDir());
  EXPECT_EQ(rows("tblAssets", {"iAssetID"}), QStringList());
  const auto& request = dialogs_.shown().back().request;
  EXPECT_EQ(request.title, "Where is your old data?");
  EXPECT_EQ(request.actionCaption, "Select");
  EXPECT_EQ(request.prompt, "Select the location of your old data:");

  // A folder without assets.dat.
  EXPECT_EQ(run(false, root_.path()), RunEnd::NoAssetList);
  EXPECT_EQ(dialogs_.lastNotice(), "Sorry, no data was found in the location you selected!");
  EXPECT_EQ(sink_.lines, (QStringList{"Starting conversion...", "Starting conversion..."}));
}

TEST_F(ConversionRun, DatabaseStep) {
  // No data folder: said so, nothing made, no dialog.
  legacyfx::RecordingSink none;
  EXPECT_EQ(legacy::runConversion(none, db_, {QString(), false}), RunEnd::NoDataFolder);
  EXPECT_EQ(none.lines.size(), 2);
  EXPECT_TRUE(none.lines.last().startsWith("Sorry, no data location is set"));
  EXPECT_TRUE(dialogs_.shown().empty());

  // A file that is no database ends the run with the connection's message.
  ASSERT_TRUE(legacyfx::writeBytes(data_ + "/stowbook.sqlite", QByteArray(4096, 'x')));
  EXPECT_EQ(run(true), RunEnd::DatabaseFailed);
  EXPECT_TRUE(sink_.lines.last().startsWith("Connection error: ")) << sink_.lines.last().toStdString();
  EXPECT_EQ(legacyfx::readBytes(data_ + "/stowbook.sqlite"), QByteArray(4096, 'x'));
  EXPECT_TRUE(dialogs_.shown().empty());

  // A missing database is made, also after another one was made in this program run.
  QFile::remove(data_ + "/stowbook.sqlite");
  Module1::gDbCreated = true;
  writeWorld();
  sink_ = {};
  EXPECT_EQ(run(true), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssets", {"iAssetID"}).size(), 3);
}

TEST_F(ConversionRun, DatabaseThatCannotBeCreatedEndsTheRunWithTheReason) {
  const QString gone = root_.path() + "/gone";  // a data folder that no longer exists
  dialogs_.queuePath(old_);
  EXPECT_EQ(legacy::runConversion(sink_, db_, {gone, false}), RunEnd::DatabaseFailed);
  ASSERT_EQ(sink_.lines.size(), 2);
  EXPECT_TRUE(sink_.lines.last().startsWith("Error creating database: ")) << sink_.lines.last().toStdString();
  EXPECT_EQ(sink_.redrawn, sink_.lines);
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(ConversionRun, DatabaseWithoutTheProgramsTablesIsNotConvertedInto) {
  writeWorld();
  const QString file = data_ + "/stowbook.sqlite";
  struct Case {
    const char* what;
    QStringList sql;  // what the file holds; none: an empty file
    QString expected;
  };
  const Case cases[] = {
      {"empty file", {}, "it holds none of the program's tables"},
      {"another program's database", {"CREATE TABLE notes(t TEXT)"}, "it holds none of the program's tables"},
      {"one table missing", schemaStatements(), "it lacks the table tblPrefs."},  // all but tblPrefs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(file);
    ASSERT_TRUE(legacyfx::writeBytes(file, QByteArray()));
    if (!c.sql.isEmpty()) {
      platform::Database setup(file);
      ASSERT_TRUE(setup.open());
      for (const QString& sql : c.sql) {
        if (sql.contains("tblPrefs")) continue;
        ASSERT_TRUE(setup.execute(sql)) << setup.errorMessage().toStdString();
      }
    }
    const QByteArray before = legacyfx::readBytes(file);
    sink_ = {};
    EXPECT_EQ(run(false), RunEnd::DatabaseFailed);
    EXPECT_TRUE(sink_.lines.last().startsWith("The file " + QDir::toNativeSeparators(file) + " is not a Stowbook"));
    EXPECT_TRUE(sink_.lines.last().contains(c.expected)) << sink_.lines.last().toStdString();
    EXPECT_EQ(db_, nullptr);
    EXPECT_TRUE(dialogs_.notices().isEmpty());
    EXPECT_TRUE(dialogs_.shown().empty());
    EXPECT_EQ(legacyfx::readBytes(file), before);
  }
}

TEST_F(ConversionRun, PhotosFolderThatCannotBeMadeEndsTheRunBeforeTheDialog) {
  ASSERT_TRUE(legacyfx::writeBytes(data_ + "/photos", "a file"));
  EXPECT_EQ(run(false), RunEnd::PhotosFolderFailed);
  EXPECT_EQ(sink_.lines.last(), "Sorry, the photos folder could not be created: " + platform::nativePath(data_ + "/photos"));
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(ConversionRun, FailedInsertsAreReportedAndLeaveNoPartialAsset) {
  writeWorld();
  write("catinfo.dat", "Furniture\r\nBroken\r\nTools");
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
  for (const char* sql :
       {"CREATE TRIGGER no_cat BEFORE INSERT ON tblCategories WHEN NEW.cCategory='Broken' "
        "BEGIN SELECT RAISE(ABORT,'category refused'); END",
        "CREATE TRIGGER no_details BEFORE INSERT ON tblAssetDetails WHEN NEW.cName='Grand Piano' "
        "BEGIN SELECT RAISE(ABORT,'details refused'); END",
        "CREATE TRIGGER no_blob BEFORE UPDATE ON tblAssetImages WHEN OLD.cFilename='k3-2.jpg' "
        "BEGIN SELECT RAISE(ABORT,'blob refused'); END"})
    ASSERT_TRUE(check().execute(sql)) << check().errorMessage().toStdString();

  ASSERT_EQ(run(true), RunEnd::Completed);
  EXPECT_EQ(dialogs_.notices(), (QStringList{"DB Error: category refused", "DB Error: details refused"}));
  EXPECT_EQ(rows("tblCategories", {"cCategory"}), (QStringList{"'Furniture'", "'Tools'"}));
  // Piano's rows went in together or not at all, and its photos found no asset.
  EXPECT_EQ(rows("tblAssets", {"cAsset", "iAssetID"}), (QStringList{"'Bicycle'|1", "'lamp'|2"}));
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID"}), (QStringList{"1", "2"}));
  EXPECT_EQ(rows("tblAssetCustom", {"iAssetID"}), (QStringList{"1", "2"}));
  EXPECT_TRUE(rows("tblAssetImages", kImageColumns).isEmpty());
  EXPECT_TRUE(sink_.lines.contains("Sorry, image named 'k3-2.jpg' could not be imported."));
}

TEST_F(ConversionRun, PhotosGoToTheAssetOfTheirEntryAndNeverOverwrite) {
  write("assets.dat", legacyfx::assetListText({{"A", "dup", "", "0", "0", "", "0"},
                                               {"B", "dup", "", "0", "0", "", "0"},
                                               {"C", "c", "", "0", "0", "", "0"}}));
  photo("dup-1.jpg", pictureBytes(50, 'd'));
  photo("c-1.jpg", pictureBytes(60, 'e'));
  ASSERT_TRUE(legacyfx::writeBytes(data_ + "/photos/3-1.jpg", "MINE"));

  ASSERT_EQ(run(false), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), (QStringList{"1|'dup-1.jpg'|50|1", "2|'dup-1.jpg'|50|1"}));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/1-1.jpg"), pictureBytes(50, 'd'));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/2-1.jpg"), pictureBytes(50, 'd'));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/3-1.jpg"), "MINE");
  const QStringList tail = sink_.lines.mid(sink_.lines.size() - 4);
  EXPECT_EQ(tail, (QStringList{"Importing:  c-1.jpg...", "Looking for:  " + sourcePath("c-1.jpg"),
                               "Sorry, image named 'c-1.jpg' could not be imported.", "Conversion complete!"}));
}

TEST(PreviousPhotosFolder, BesideTheChosenFolder) {
  EXPECT_EQ(legacy::previousPhotosFolder("/a/b"), "/a/photos");
  EXPECT_EQ(legacy::previousPhotosFolder("/a/b/"), "/a/photos");
  EXPECT_EQ(legacy::previousPhotosFolder("/a"), "/photos");
  EXPECT_EQ(legacy::previousPhotosFolder("/"), "");
  EXPECT_EQ(legacy::previousPhotosFolder(""), "");
}

// A full disk makes SQLite undo the whole open transaction, not just the failing row: what
// the run kept before it in the same batch must not be taken as converted.
TEST_F(ConversionRun, FullDatabaseLosesNothingSilently) {
  ASSERT_TRUE(legacy::openConversionDatabase(data_, db_).isEmpty());
  const auto limitPages = [&](int extra) {
    auto rs = db_->select("PRAGMA page_count");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(db_->execute(QStringLiteral("PRAGMA max_page_count=%1").arg(rs->int64(0) + extra)));
  };
  limitPages(6);

  std::vector<legacy::LegacyAssetEntry> entries;
  for (int i = 0; i < 20; ++i)
    entries.push_back({QStringLiteral("Asset %1").arg(i), QStringLiteral("k%1").arg(i), QString(3000, 'v'), "0",
                       "0", "", "0"});
  const std::vector<qint64> ids = legacy::convertAssets(*db_, old_, entries, {}, sink_);
  ASSERT_FALSE(dialogs_.notices().isEmpty());
  EXPECT_TRUE(dialogs_.notices().first().startsWith("DB Error: ")) << dialogs_.notices().first().toStdString();
  // Every entry is either stored under its identifier or named as not converted.
  int undone = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const bool named = sink_.lines.contains("Sorry, asset named '" + entries[i].name + "' could not be converted.");
    EXPECT_FALSE(named && ids[i] != 0) << "entry " << i;
    undone += named;
  }
  EXPECT_GT(undone, 0);  // the batch lost to the full disk held assets converted before the failure
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0) continue;
    auto rs = db_->select("SELECT cFile FROM tblAssets WHERE iAssetID=?1", {ids[i]});
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->eof()) << "entry " << i << " reported as asset " << ids[i] << " that is not there";
    if (!rs->eof()) {
      EXPECT_EQ(rs->text(0), entries[i].key);
    }
  }

  // Photos, in both modes: each one is either in its row (and, in file mode, copied) or
  // reported (its insert by a message box, the others by a log line), and no copy stays
  // behind without its row.
  ASSERT_TRUE(db_->execute("PRAGMA max_page_count=1000000"));
  std::vector<legacy::LegacyAssetEntry> owners;
  std::vector<qint64> ownerIds;
  for (int a = 0; a < 40; ++a) {
    owners.push_back({QStringLiteral("Owner %1").arg(a), QStringLiteral("p%1").arg(a), "", "0", "0", "", "0"});
    ownerIds.push_back(100 + a);
    for (int n = 1; n <= 11; ++n) photo(QStringLiteral("p%1-%2.jpg").arg(a).arg(n), pictureBytes(a == 0 ? 3000 : 10, 'p'));
  }
  const QString target = data_ + "/photos";
  ASSERT_TRUE(QDir().mkpath(target));
  for (const bool files : {false, true}) {
    SCOPED_TRACE(files ? "file mode" : "database mode");
    ASSERT_TRUE(db_->execute("PRAGMA max_page_count=1000000"));
    ASSERT_TRUE(db_->execute("DELETE FROM tblAssetImages"));
    ASSERT_TRUE(db_->execute("VACUUM"));
    limitPages(files ? 3 : 6);
    sink_ = {};
    dialogs_.clear();
    legacy::convertPhotos(*db_, old_, owners, ownerIds, files ? target : QString(), sink_);
    const QStringList stored = legacyfx::rows(*db_, "tblAssetImages", {"iAssetID", "iPos"});
    int reported = 0, missing = 0;
    for (int a = 0; a < 40; ++a) {
      for (int n = 1; n <= 11; ++n) {
        const QString name = QStringLiteral("p%1-%2.jpg").arg(a).arg(n);
        const bool isStored = stored.contains(QStringLiteral("%1|%2").arg(100 + a).arg(n));
        const bool isReported = sink_.lines.contains("Sorry, image named '" + name + "' could not be imported.");
        EXPECT_FALSE(isStored && isReported) << name.toStdString();
        if (files) {
          EXPECT_EQ(QFileInfo::exists(QStringLiteral("%1/%2-%3.jpg").arg(target).arg(100 + a).arg(n)), isStored)
              << name.toStdString();
        }
        reported += isReported;
        missing += !isStored && !isReported;
      }
    }
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, 440);
    EXPECT_EQ(missing, dialogs_.notices().size());
    for (const QString& f : QDir(target).entryList(QDir::Files)) QFile::remove(target + "/" + f);
  }
}

TEST_F(ConversionRun, MapsCountWrittenEntriesAndAFailedOneKeepsItsNumber) {
  ASSERT_TRUE(legacy::openConversionDatabase(data_, db_).isEmpty());
  ASSERT_TRUE(db_->execute("CREATE TRIGGER no_loc BEFORE INSERT ON tblLocations WHEN NEW.cName='Shed' "
                           "BEGIN SELECT RAISE(ABORT,'location refused'); END;"
                           "CREATE TRIGGER no_pol BEFORE INSERT ON tblInsPolicies WHEN NEW.cPolicyNum='X' "
                           "BEGIN SELECT RAISE(ABORT,'policy refused'); END"));
  legacy::LocationValues loc;
  loc[2] = "House";   // location 1
  loc[22] = "Shed";   // location 3 (2 is empty): refused
  loc[42] = "Barn";   // location 5
  const legacy::LocationMap lmap = legacy::convertLocations(*db_, loc, sink_);
  EXPECT_EQ(std::vector<qint32>(lmap.begin(), lmap.end()), (std::vector<qint32>{0, 1, 0, 2, 0, 0, 0}));

  legacy::PolicyValues pol;
  pol[13 + 10] = "A";  // company 2, policy 1 (company 1 is skipped)
  pol[13 + 12] = "X";  // company 2, policy 3: refused
  pol[26 + 1] = "agent only";
  pol[39 + 11] = "C";  // company 4, policy 2
  const legacy::PolicyMap pmap = legacy::convertPolicies(*db_, pol, sink_);
  EXPECT_EQ(std::vector<qint32>(pmap.begin(), pmap.begin() + 5), (std::vector<qint32>{0, 1, 0, 2, 0}));
  EXPECT_EQ(dialogs_.notices(), (QStringList{"DB Error: location refused", "DB Error: policy refused"}));
  EXPECT_EQ(sink_.lines, (QStringList{"Converting Location information...", "Location added: House",
                                      "Location added: Barn", "Converting Policy information...",
                                      "Insurance company added: ", "Insurance company added: ",
                                      "Insurance company added: "}));
}
