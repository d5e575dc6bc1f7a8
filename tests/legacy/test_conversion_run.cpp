#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

#include "ConversionWorld.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "app/Startup.h"
#include "platform/FileMoves.h"
#include "support/ConversionLeftover.h"
#include "support/EarlierSchema.h"
#include "support/KilledMove.h"
#include "support/NoAttributesFileSystem.h"
#include "support/OtherFileSystem.h"
#include "support/SelfChild.h"
#include "support/SyscallKill.h"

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
    // the maps (location 9, policy 15 unfilled, category 31) and give 0. A date of digits
    // alone is kept as the text it was.
    EXPECT_EQ(rows("tblAssets", kAssetColumns),
              (QStringList{"'Bicycle'|'k3'|'$150'|0|0|NULL|'2003'|0|NULL|1",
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
                    "Sorry, asset named 'Ghost' has no file key and could not be converted.",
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
  // Chair has no file of its own: its details hold what the asset list does.
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName"}).last(), "4|'Chair'");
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

// A database of an earlier version, whose date column turned number-like dates into numbers,
// is brought up to date before anything is converted into it.
TEST_F(ConversionRun, IntoADatabaseOfAnEarlierVersionDatesStayText) {
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", testsupport::earlierSchemaStatements()), "OK");
  writeWorld();
  ASSERT_EQ(run(false), RunEnd::Completed);
  expectConvertedTables();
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

// A run or set-up killed while making the database leaves a file with no schema at all,
// 0 bytes or a header alone: it holds nothing to lose, and the next run converts into it.
TEST_F(ConversionRun, AFileWithNoSchemaIsTakenAsNew) {
  const QString file = data_ + "/stowbook.sqlite";
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header ? "a header alone" : "0 bytes");
    db_.reset();
    check_.reset();
    QFile::remove(file);
    if (header) {
      platform::Database blank(file);
      ASSERT_TRUE(blank.create());
    } else {
      ASSERT_TRUE(legacyfx::writeBytes(file, QByteArray()));
    }
    writeWorld();
    sink_ = {};
    ASSERT_EQ(run(true), RunEnd::Completed) << sink_.lines.join('\n').toStdString();
    EXPECT_EQ(rows("tblAssets", {"iAssetID"}).size(), 3);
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
  // Every asset left out is named, whatever the cause.
  EXPECT_TRUE(sink_.lines.contains("Sorry, asset named 'Piano' could not be converted."));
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

// A full disk fails every write that follows: the run ends, undone as a whole, wherever it
// was when the disk filled, and reports it. Once there is room, a run converts everything.
TEST_F(ConversionRun, FullDiskEndsTheRunWithNothingHalfDone) {
  writeWorld();
  // Twenty assets whose rows need pages of their own, each with a photo.
  std::vector<legacy::LegacyAssetEntry> entries;
  for (int i = 0; i < 20; ++i) {
    entries.push_back({QStringLiteral("Asset %1").arg(i), QStringLiteral("b%1").arg(i), QString(3000, 'v'), "0", "0",
                       "", "0"});
    photo(QStringLiteral("b%1-1.jpg").arg(i), pictureBytes(3000, 'f'));
  }
  write("assets.dat", legacyfx::assetListText(entries));
  for (const bool files : {false, true}) {
    SCOPED_TRACE(files ? "file mode" : "database mode");
    check_.reset();
    QDir(data_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(data_ + "/photos"));
    ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
    const InterruptionState before = state();
    int failures = 0;
    for (int extra = 0;; ++extra) {
      ASSERT_LT(extra, 200);
      SCOPED_TRACE(std::to_string(extra) + " pages to spare");
      sink_ = {};
      dialogs_.clear();
      dialogs_.queuePath(old_);
      legacy::RunSettings settings{data_, !files};
      settings.onDatabaseOpen = [extra](platform::Database& db) {
        auto rs = db.select("PRAGMA page_count");
        ASSERT_TRUE(rs);
        ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA max_page_count=%1").arg(rs->text(0).toLongLong() + extra)));
      };
      const RunEnd end = legacy::runConversion(sink_, db_, settings);
      db_.reset();
      if (end == RunEnd::Completed) break;
      ++failures;
      EXPECT_EQ(end, RunEnd::Failed);
      ASSERT_EQ(dialogs_.notices().size(), 1);
      EXPECT_TRUE(dialogs_.notices().first().startsWith("DB Error: ")) << dialogs_.notices().first().toStdString();
      EXPECT_EQ(sink_.lines.last(), "Sorry, the conversion could not be completed; nothing was converted.");
      expectUnchanged(before);
      if (HasFailure()) return;
    }
    EXPECT_GT(failures, 5);
    // With room enough, one run converts everything.
    EXPECT_EQ(rows("tblAssets", {"iAssetID"}).size(), 20);
    EXPECT_EQ(rows("tblAssetImages", {"iAssetID"}).size(), 20);
    if (files) {
      EXPECT_EQ(state().photos.size(), 20u);
    }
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

namespace {

// A sink that counts what a run shows (log lines, counts, bar steps) and reacts at the n-th.
class CountingSink : public legacyfx::RecordingSink {
 public:
  void log(const QString& l, bool r) override {
    RecordingSink::log(l, r);
    tick();
  }
  void subStatus(const QString& t) override {
    RecordingSink::subStatus(t);
    tick();
  }
  void showProgress(int v, int m) override {
    RecordingSink::showProgress(v, m);
    tick();
  }
  void setProgress(int v) override {
    RecordingSink::setProgress(v);
    tick();
  }
  void photoPlaced(int placed, int total) override {
    RecordingSink::photoPlaced(placed, total);
    tick();
  }
  int stopAt = INT_MAX;
  int events = 0;

 protected:
  virtual void stop() = 0;

 private:
  void tick() {
    if (++events == stopAt) stop();
  }
};

// Ends the run with a thrown fault, as a failure anywhere in the program would.
class FaultingSink : public CountingSink {
  void stop() override { throw std::runtime_error("fault"); }
};

// Stops the process dead, for the parent to kill it there.
class StoppingSink : public CountingSink {
 public:
  bool stopAtFirstPlaced = false;
  void photoPlaced(int placed, int total) override {
    if (stopAtFirstPlaced) stop();
    CountingSink::photoPlaced(placed, total);
  }

 private:
  void stop() override {
    std::fputs("\nSTOPPED\n", stdout);
    std::fflush(stdout);
    for (;;) pause();
  }
};

int foldersAsked(const platform::FakeDialogs& d) {
  int n = 0;
  for (const auto& s : d.shown()) n += s.kind == platform::FakeDialogs::Kind::ChooseFolder;
  return n;
}

}  // namespace

class ConversionInterrupted : public ConversionRun {
 protected:
  void TearDown() override {
    legacy::setStagingMarksAllowed(true);
    db_.reset();
    check_.reset();
    noAttributes_.reset();
    ConversionRun::TearDown();
  }
  // Puts the data folder on a real file system that takes no user attributes; where none can
  // be mounted, the program is told instead that no mark can be put on (and so is a child).
  void withoutMarks() {
    noAttributes_ = std::make_unique<testfs::NoAttributesFolder>(root_.path());
    if (noAttributes_->mounted()) {
      data_ = noAttributes_->path() + "/data";
      ASSERT_TRUE(QDir().mkpath(data_));
      return;
    }
    std::printf("%s; marks are refused through the program's switch instead\n", qPrintable(noAttributes_->why()));
    legacy::setStagingMarksAllowed(false);
    marksRefused_ = true;
  }
  std::unique_ptr<testfs::NoAttributesFolder> noAttributes_;
  // A data folder with its (empty) database and photos folder, as before a first run.
  InterruptionState freshDataFolder() {
    check_.reset();
    QDir(data_).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(data_ + "/photos"));
    EXPECT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
    return state();
  }
  // A start of the program whose preferences name the data folder: it opens the main window
  // with no message.
  void startAtTheDataFolder() {
    const QString prefs = root_.path() + "/prefs";
    ASSERT_TRUE(QDir().mkpath(prefs));
    ASSERT_TRUE(app::writePrefsFileAt(prefs, data_, false));
    platform::Database startup;
    EXPECT_EQ(app::runStartupDecision(startup, {QString(), prefs}), app::NextWindow::AssetDef);
    startup.close();
    EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  }
  // Runs a conversion in a child process that stops dead at the given moment ("placed": the
  // first photo put in place after the commit), kills it there and returns its output.
  QByteArray runChildUntilStopped(const QString& stopAt, bool files) {
    QProcess child;
    const QByteArray output = testchild::startSelfUntil(child, "ConversionChild.RunUntilKilled",
                                                        {{"STOWBOOK_CONVERSION_STOP_AT", stopAt},
                                                         {"STOWBOOK_CONVERSION_DATA", data_},
                                                         {"STOWBOOK_CONVERSION_OLD", old_},
                                                         {"STOWBOOK_CONVERSION_MODE", files ? "files" : "rows"},
                                                         {"STOWBOOK_CONVERSION_CROSSING", crossing_ ? "1" : "0"},
                                                         {"STOWBOOK_CONVERSION_NO_MARKS", marksRefused_ ? "1" : "0"}},
                                                        {"\nSTOPPED\n", "\nFINISHED"}, 120000);
    child.kill();
    child.waitForFinished(30000);
    return output;
  }
  // Every rename of the child's run answers that the names lie on different file systems.
  bool crossing_ = false;
  // The child's run stages as where the file system takes no user attributes.
  bool marksRefused_ = false;
  // Makes the photos folder a link to a folder on another file system; where there is none,
  // every rename answers so instead (crossing is then set).
  void photosOnAnotherFileSystem(std::optional<platform::ScopedRenameCall>& crossing) {
    QString why;
    other_ = testfs::otherFileSystemFolder(&why);
    if (other_) {
      ASSERT_TRUE(QDir(data_ + "/photos").removeRecursively());
      ASSERT_TRUE(QFile::link(other_->path(), data_ + "/photos"));
      return;
    }
    std::printf("%s\n", qPrintable(why));
    crossing.emplace(testfs::crossingRename);
    crossing_ = true;
  }
  std::unique_ptr<QTemporaryDir> other_;
  // Puts a completed run's photos back into the staging folder, as a run cut short after
  // its commit leaves them.
  QString photosBackToStaging() {
    const QString staging = data_ + "/.conversion-photos";
    EXPECT_TRUE(QDir().rename(data_ + "/photos", staging));
    EXPECT_TRUE(legacy::PhotoStaging::markAsOwn(data_));
    EXPECT_TRUE(QDir().mkpath(data_ + "/photos"));
    return staging;
  }

  // The whole fixture, exactly once.
  void expectConvertedOnce(bool files) {
    expectConvertedTables();
    if (files) {
      EXPECT_EQ(rows("tblAssetImages", kImageColumns),
                (QStringList{"1|'k3-2.jpg'|1000|2", "3|'k1-1.jpg'|2500|1", "3|'k1-3.jpg'|0|3"}));
      const InterruptionState now = state();
      EXPECT_EQ(now.photos, (std::map<QString, QByteArray>{{"1-2.jpg", pictureBytes(1000, 'b')},
                                                           {"3-1.jpg", pictureBytes(2500, 'a')},
                                                           {"3-3.jpg", QByteArray()}}));
      EXPECT_EQ(now.entries, (QStringList{"photos", "stowbook.sqlite"}));
    } else {
      EXPECT_EQ(rows("tblAssetImages", kImageColumns + QStringList{"length(cImage)"}),
                (QStringList{"1|'k3-2.jpg'|1000|2|1000", "3|'k1-1.jpg'|2500|1|2500", "3|'k1-3.jpg'|0|3|0"}));
      EXPECT_TRUE(state().photos.empty());
    }
  }
};

// A run that ends with a fault at any moment (each line, count and bar step it shows) leaves
// the database and the photos folder as they were, and the run after it converts everything
// exactly once.
TEST_F(ConversionInterrupted, FaultAtAnyMomentLeavesNothingAndTheNextRunConvertsOnce) {
  writeWorld();
  for (const bool files : {true, false}) {
    SCOPED_TRACE(files ? "file mode" : "database mode");
    const InterruptionState before = freshDataFolder();
    dialogs_.clear();
    int queued = 0;
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 200) << "the run never completed";
      FaultingSink sink;
      sink.stopAt = n;
      if (queued == foldersAsked(dialogs_)) {
        dialogs_.queuePath(old_);
        ++queued;
      }
      RunEnd end = RunEnd::Failed;
      bool faulted = false;
      try {
        end = legacy::runConversion(sink, db_, {data_, !files});
      } catch (const std::runtime_error&) {
        faulted = true;
      }
      db_.reset();
      // A fault past the commit leaves the run converted; the photos it had not yet put in
      // place get their names as the window (or the next opening of the folder) finishes it.
      if (!faulted || sink.wasCommitted) {
        if (!faulted) {
          ASSERT_EQ(end, RunEnd::Completed);
        }
        if (faulted) {
          EXPECT_TRUE(legacy::finishConversionPhotos(data_));
        }
        if (files) {
          EXPECT_EQ(sink.photosPlaced, 1);  // the fault came as the first photo had its name
        }
        EXPECT_GT(n, 30);  // every moment of the run was tried
        break;
      }
      SCOPED_TRACE("fault at moment " + std::to_string(n) + ": " + sink.lines.last().toStdString());
      expectUnchanged(before);
      if (HasFailure()) return;
    }
    expectConvertedOnce(files);
  }
}

// The child side of the kill tests: a run that stops dead at a given moment.
TEST(ConversionChild, RunUntilKilled) {
  const QString stopAt = qEnvironmentVariable("STOWBOOK_CONVERSION_STOP_AT");
  if (stopAt.isEmpty()) GTEST_SKIP() << "started by the ConversionInterrupted.Killed... tests";
  Module1::initModule();
  platform::FakeDialogs dialogs;
  dialogs.queuePath(qEnvironmentVariable("STOWBOOK_CONVERSION_OLD"));
  StoppingSink sink;
  std::optional<platform::ScopedRenameCall> crossing;
  if (qEnvironmentVariable("STOWBOOK_CONVERSION_CROSSING") == "1") crossing.emplace(testfs::crossingRename);
  if (qEnvironmentVariable("STOWBOOK_CONVERSION_NO_MARKS") == "1") legacy::setStagingMarksAllowed(false);
  if (stopAt == "placed")
    sink.stopAtFirstPlaced = true;
  else
    sink.stopAt = stopAt.toInt();
  std::unique_ptr<platform::Database> db;
  const RunEnd end = legacy::runConversion(
      sink, db, {qEnvironmentVariable("STOWBOOK_CONVERSION_DATA"), qEnvironmentVariable("STOWBOOK_CONVERSION_MODE") == "rows"});
  std::printf("\nFINISHED %d\n", static_cast<int>(end));
  std::fflush(stdout);
}

// The program killed at any of several moments of a run (a power cut, a logout) leaves the
// database and the photos folder as they were; the next run clears what the killed one left
// and converts everything exactly once.
TEST_F(ConversionInterrupted, KilledAtAnyMomentLeavesNothingAndTheNextRunConvertsOnce) {
  writeWorld();
  for (const bool files : {true, false}) {
    SCOPED_TRACE(files ? "file mode" : "database mode");
    const InterruptionState before = freshDataFolder();
    // Moments: start, categories, policies, locations, assets, photos (copies half made).
    for (const int stopAt : {2, 5, 9, 14, 18, 22, 26, 28, 30, 31}) {
      SCOPED_TRACE("killed at moment " + std::to_string(stopAt));
      const QByteArray output = runChildUntilStopped(QString::number(stopAt), files);
      ASSERT_TRUE(output.contains("\nSTOPPED\n")) << output.toStdString();
      expectUnchanged(before, /*killed=*/true);
      if (HasFailure()) return;
    }
    dialogs_.queuePath(old_);
    ASSERT_EQ(legacy::runConversion(sink_, db_, {data_, !files}), RunEnd::Completed);
    db_.reset();
    expectConvertedOnce(files);
  }
}

// Killed after its commit, as it put its first photo in place: every asset is in, the other
// photos wait under temporary names. Opening the folder (here at start-up, before the main
// window lists the assets) puts every photo in place, unchanged, and converts nothing again.
TEST_F(ConversionInterrupted, KilledWhilePuttingPhotosInPlaceIsFinishedWhenTheFolderOpens) {
  writeWorld();
  freshDataFolder();
  const QByteArray output = runChildUntilStopped("placed", /*files=*/true);
  ASSERT_TRUE(output.contains("\nSTOPPED\n")) << output.toStdString();
  ASSERT_EQ(state().photos.size(), 1u);
  ASSERT_EQ(QDir(data_ + "/.conversion-photos").entryList(QDir::Files).size(), 2);

  startAtTheDataFolder();
  expectConvertedOnce(true);
}

// Copies a committed run left waiting are put in place at the start of the next run (here
// one whose folder dialog is cancelled); copies no committed row claims are removed, and one
// whose name was taken meanwhile is named, its row removed and the file there kept.
TEST_F(ConversionInterrupted, CopiesOfACommittedRunGetTheirNamesAtTheNextRun) {
  writeWorld();
  freshDataFolder();
  dialogs_.queuePath(old_);
  ASSERT_EQ(legacy::runConversion(sink_, db_, {data_, false}), RunEnd::Completed);
  db_.reset();
  const QString staging = data_ + "/.conversion-photos";
  ASSERT_TRUE(QDir().mkpath(staging));
  ASSERT_TRUE(legacy::PhotoStaging::markAsOwn(data_));
  ASSERT_TRUE(QFile::rename(data_ + "/photos/3-1.jpg", staging + "/3-1.jpg"));
  ASSERT_TRUE(QFile::rename(data_ + "/photos/1-2.jpg", staging + "/1-2.jpg"));
  ASSERT_TRUE(legacyfx::writeBytes(staging + "/2-1.jpg", "of a run never committed"));
  ASSERT_TRUE(legacyfx::writeBytes(staging + "/3-3.jpg", "its name is taken"));

  EXPECT_EQ(run(false, QString("")), RunEnd::Cancelled);
  db_.reset();
  EXPECT_EQ(dialogs_.notices(),
            QStringList{"Sorry, these photos of the last data conversion could not be put in the photos folder: "
                        "k1-3.jpg."});
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), (QStringList{"1|'k3-2.jpg'|1000|2", "3|'k1-1.jpg'|2500|1"}));
  const InterruptionState now = state();
  EXPECT_EQ(now.photos, (std::map<QString, QByteArray>{{"1-2.jpg", pictureBytes(1000, 'b')},
                                                       {"3-1.jpg", pictureBytes(2500, 'a')},
                                                       {"3-3.jpg", QByteArray()}}));
  EXPECT_EQ(now.entries, (QStringList{"photos", "stowbook.sqlite"}));
}

// A name taken by another file while the run puts its photos in place is never replaced: that
// photo is named in the log and loses its row; the others are in place.
TEST_F(ConversionInterrupted, NameTakenWhilePhotosArePutInPlaceIsNamedAndLosesItsRow) {
  struct TakingSink : legacyfx::RecordingSink {
    QString path;
    void photoPlaced(int placed, int total) override {
      RecordingSink::photoPlaced(placed, total);
      if (placed == 1) legacyfx::writeBytes(path, "MINE");
    }
  } sink;
  writeWorld();
  freshDataFolder();
  sink.path = data_ + "/photos/3-3.jpg";
  dialogs_.queuePath(old_);
  ASSERT_EQ(legacy::runConversion(sink, db_, {data_, false}), RunEnd::Completed);
  db_.reset();
  EXPECT_EQ(sink.lines.mid(sink.lines.size() - 2),
            (QStringList{"Sorry, image named 'k1-3.jpg' could not be imported.", "Conversion complete!"}));
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), (QStringList{"1|'k3-2.jpg'|1000|2", "3|'k1-1.jpg'|2500|1"}));
  const InterruptionState now = state();
  EXPECT_EQ(now.photos, (std::map<QString, QByteArray>{{"1-2.jpg", pictureBytes(1000, 'b')},
                                                       {"3-1.jpg", pictureBytes(2500, 'a')},
                                                       {"3-3.jpg", "MINE"}}));
  EXPECT_EQ(now.entries, (QStringList{"photos", "stowbook.sqlite"}));
}

// Copies that cannot be put in place for a reason that may pass (here a file stands where the
// photos folder should be) keep their rows and wait, named each time; no run starts over them,
// and once the folder can be made the next opening puts them in place.
TEST_F(ConversionInterrupted, CopiesThatCannotBeMovedYetWaitForTheNextOpening) {
  writeWorld();
  freshDataFolder();
  dialogs_.queuePath(old_);
  ASSERT_EQ(legacy::runConversion(sink_, db_, {data_, false}), RunEnd::Completed);
  db_.reset();
  const QString staging = data_ + "/.conversion-photos";
  ASSERT_TRUE(QDir().rename(data_ + "/photos", staging));
  ASSERT_TRUE(legacy::PhotoStaging::markAsOwn(data_));
  ASSERT_TRUE(legacyfx::writeBytes(data_ + "/photos", "in the way"));
  const QStringList rowsBefore = rows("tblAssetImages", kImageColumns);
  const QString named = "Sorry, these photos of the last data conversion could not be put in the photos folder: "
                        "k3-2.jpg, k1-1.jpg, k1-3.jpg.";

  EXPECT_FALSE(legacy::finishConversionPhotos(data_));
  EXPECT_EQ(dialogs_.notices(), QStringList{named});
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), rowsBefore);
  EXPECT_EQ(QDir(staging).entryList(QDir::Files).size(), 3);

  dialogs_.clear();
  sink_ = {};
  EXPECT_EQ(run(false), RunEnd::PhotosFolderFailed);
  db_.reset();
  EXPECT_EQ(dialogs_.notices(), QStringList{named});
  EXPECT_EQ(foldersAsked(dialogs_), 0);
  EXPECT_EQ(sink_.lines.last(), "Sorry, the photos folder could not be prepared: " + platform::nativePath(staging));
  EXPECT_EQ(rows("tblAssets", {"iAssetID"}).size(), 3);

  dialogs_.clear();
  ASSERT_TRUE(QFile::remove(data_ + "/photos"));
  EXPECT_TRUE(legacy::finishConversionPhotos(data_));
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  expectConvertedOnce(true);
}

// A photos folder that is a link to a folder on another file system (where no rename can
// reach): a run puts every photo in place by copying, leaves no temporary behind, and the next
// run starts as usual.
TEST_F(ConversionInterrupted, PhotosFolderOnAnotherFileSystemGetsEveryPhoto) {
  writeWorld();
  freshDataFolder();
  std::optional<platform::ScopedRenameCall> crossing;
  photosOnAnotherFileSystem(crossing);
  ASSERT_EQ(run(false), RunEnd::Completed);
  db_.reset();
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  EXPECT_EQ(sink_.lines.last(), "Conversion complete!");
  expectConvertedOnce(true);

  dialogs_.clear();
  EXPECT_EQ(run(false, QString("")), RunEnd::Cancelled);
  db_.reset();
  EXPECT_EQ(foldersAsked(dialogs_), 1);
  EXPECT_TRUE(dialogs_.notices().isEmpty());
}

// Killed after its commit, as it copied its first photo to the other file system: opening the
// folder puts every other photo in place, unchanged.
TEST_F(ConversionInterrupted, KilledWhileCopyingPhotosToAnotherFileSystemIsFinishedWhenTheFolderOpens) {
  writeWorld();
  freshDataFolder();
  std::optional<platform::ScopedRenameCall> crossing;
  photosOnAnotherFileSystem(crossing);
  const QByteArray output = runChildUntilStopped("placed", /*files=*/true);
  ASSERT_TRUE(output.contains("\nSTOPPED\n")) << output.toStdString();
  ASSERT_EQ(state().photos.size(), 1u);
  ASSERT_EQ(QDir(data_ + "/.conversion-photos").entryList(QDir::Files).size(), 2);

  EXPECT_TRUE(legacy::finishConversionPhotos(data_));
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  expectConvertedOnce(true);
}

// A move to another file system cut short after its copy took its name leaves the photo twice,
// the same bytes, and one cut short before leaves a half copy under a temporary name: the next
// opening keeps the photo and its row, removes the staged twin and the half copy.
TEST_F(ConversionInterrupted, APhotoPlacedTwiceOrHalfCopiedIsFinishedAtTheNextOpening) {
  writeWorld();
  freshDataFolder();
  ASSERT_EQ(run(false), RunEnd::Completed);
  db_.reset();
  const QString staging = photosBackToStaging();
  ASSERT_TRUE(QFile::copy(staging + "/3-1.jpg", data_ + "/photos/3-1.jpg"));
  // The half copy is a real one: a move to the photos folder killed before its copy was placed.
  const QString elsewhere = root_.path() + "/elsewhere.jpg";
  ASSERT_TRUE(legacyfx::writeBytes(elsewhere, pictureBytes(400, 'b')));
  ASSERT_TRUE(killedmove::moveKilledAt(elsewhere, data_ + "/photos/9-9.jpg", platform::MoveStep::Copied, /*seam=*/true,
                                       /*named=*/true));
  ASSERT_EQ(QDir(data_ + "/photos").entryList(QDir::Hidden | QDir::Files).size(), 2);
  const QStringList rowsBefore = rows("tblAssetImages", kImageColumns);

  const platform::ScopedRenameCall crossing(testfs::crossingRename);
  EXPECT_TRUE(legacy::finishConversionPhotos(data_));
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), rowsBefore);
  expectConvertedOnce(true);
}

int refusingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

// A move that fails for any reason but a taken name (the rename refused, or the copy to
// another file system failing part-way, here at a file size limit) keeps the photo's row and
// its copy, names it, and leaves no half copy; once the fault passes, the next opening puts
// every photo in place.
TEST_F(ConversionInterrupted, MovesThatFailKeepTheRowAndTheCopy) {
  struct Case {
    const char* what;
    platform::RenameCall rename;
    rlim_t sizeLimit;
    QStringList kept;
  };
  const std::vector<Case> cases = {
      {"rename refused", refusingRename, RLIM_INFINITY, {"k3-2.jpg", "k1-1.jpg", "k1-3.jpg"}},
      // The empty photo fits under the limit.
      {"copy across file systems cut short", testfs::crossingRename, 100, {"k3-2.jpg", "k1-1.jpg"}},
  };
  writeWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshDataFolder();
    dialogs_.clear();
    ASSERT_EQ(run(false), RunEnd::Completed);
    db_.reset();
    const QString staging = photosBackToStaging();
    const QStringList rowsBefore = rows("tblAssetImages", kImageColumns);
    {
      const platform::ScopedRenameCall failing(c.rename);
      rlimit before {};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      rlimit limit = before;
      limit.rlim_cur = c.sizeLimit;
      const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      const bool finished = legacy::finishConversionPhotos(data_);
      ::setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, oldHandler);
      EXPECT_FALSE(finished);
    }
    EXPECT_EQ(dialogs_.notices(),
              QStringList{"Sorry, these photos of the last data conversion could not be put in the photos folder: " +
                          c.kept.join(", ") + "."});
    EXPECT_EQ(rows("tblAssetImages", kImageColumns), rowsBefore);
    EXPECT_EQ(stagedEntries(staging).size(), c.kept.size());
    // What was placed is whole; no half copy lies among the photos.
    for (const auto& [name, bytes] : state().photos) EXPECT_EQ(name, "3-3.jpg");

    dialogs_.clear();
    EXPECT_TRUE(legacy::finishConversionPhotos(data_));
    EXPECT_TRUE(dialogs_.notices().isEmpty());
    expectConvertedOnce(true);
  }
}

// While the database cannot tell which copies are committed (it is missing, or its photo
// table cannot be read), every copy stays, committed or not, and nothing is named; once it
// can, the committed ones are put in place and the rest removed.
TEST_F(ConversionInterrupted, CopiesStayWhileTheDatabaseCannotTellWhichAreCommitted) {
  writeWorld();
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "database missing" : "photo table unreadable");
    freshDataFolder();
    dialogs_.clear();
    ASSERT_EQ(run(false), RunEnd::Completed);
    db_.reset();
    const QString staging = photosBackToStaging();
    ASSERT_TRUE(legacyfx::writeBytes(staging + "/2-1.jpg", "of a run never committed"));
    const QString aside = root_.path() + "/aside.sqlite";
    if (missing) {
      ASSERT_TRUE(QFile::rename(data_ + "/stowbook.sqlite", aside));
    } else {
      ASSERT_TRUE(check().execute("ALTER TABLE tblAssetImages RENAME TO images_aside"));
      check_.reset();
    }
    EXPECT_FALSE(legacy::finishConversionPhotos(data_));
    EXPECT_TRUE(dialogs_.notices().isEmpty());
    EXPECT_EQ(stagedEntries(staging),
              (QStringList{"1-2.jpg", "2-1.jpg", "3-1.jpg", "3-3.jpg"}));
    EXPECT_TRUE(state().photos.empty());

    if (missing) {
      QFile::remove(data_ + "/stowbook.sqlite");  // made empty by the try, if at all
      ASSERT_TRUE(QFile::rename(aside, data_ + "/stowbook.sqlite"));
    } else {
      ASSERT_TRUE(check().execute("ALTER TABLE images_aside RENAME TO tblAssetImages"));
      check_.reset();
    }
    EXPECT_TRUE(legacy::finishConversionPhotos(data_));
    expectConvertedOnce(true);
  }
}

// A folder of the staging folder's name that the program did not make (the data folder may be
// one of the user's own): the user's folder, a link to one, a folder brought over from another
// data folder, marked there or holding a token that data folder's database recorded. Opening the folder at start-up and a conversion leave it and everything
// it reaches as it was, even a file a committed photo row names; the run cannot stage, says so
// naming the folder, and converts nothing.
TEST_F(ConversionInterrupted, AFolderOfTheStagingNameThatIsNotTheProgramsIsLeftAlone) {
  enum class Kind { Folder, Link, MarkedElsewhere, TokenElsewhere };
  writeWorld();
  for (const Kind kind : {Kind::Folder, Kind::Link, Kind::MarkedElsewhere, Kind::TokenElsewhere}) {
    SCOPED_TRACE(static_cast<int>(kind));
    freshDataFolder();
    dialogs_.clear();
    sink_ = {};
    const QString staging = data_ + "/.conversion-photos";
    const QString users = root_.path() + "/users-" + QString::number(static_cast<int>(kind));
    ASSERT_TRUE(QDir(users).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(users + "/inner"));
    // 1-1.jpg is the name a committed conversion row below claims.
    std::map<QString, QByteArray> mine{
        {"1-1.jpg", "the user's own picture"}, {"letter.txt", "Dear"}, {"inner/notes.txt", "kept"}};
    for (const auto& [name, bytes] : mine) ASSERT_TRUE(legacyfx::writeBytes(users + "/" + name, bytes));
    if (kind == Kind::Link) {
      ASSERT_TRUE(QFile::link(users, staging));
    } else if (kind == Kind::MarkedElsewhere || kind == Kind::TokenElsewhere) {
      const QString other = root_.path() + "/other-data-" + QString::number(static_cast<int>(kind));
      ASSERT_TRUE(QDir().mkpath(other));
      if (kind == Kind::TokenElsewhere) {
        ASSERT_EQ(createDatabaseFile(other + "/stowbook.sqlite", schemaStatements()), "OK");
      }
      ASSERT_TRUE(QDir().rename(users, other + "/.conversion-photos"));
      ASSERT_TRUE(legacy::PhotoStaging::markAsOwn(other));
      if (kind == Kind::TokenElsewhere) {
        ASSERT_TRUE(QFileInfo::exists(other + "/.conversion-photos/.conversion-run"));
        mine[".conversion-run"] = legacyfx::readBytes(other + "/.conversion-photos/.conversion-run");
      }
      ASSERT_TRUE(QDir().rename(other + "/.conversion-photos", staging));
    } else {
      ASSERT_TRUE(QDir().rename(users, staging));
    }
    const QString reached = kind == Kind::Link ? users : staging;
    ASSERT_EQ(leftover::addConvertedAsset(data_ + "/stowbook.sqlite", "k9", {1}), 1);
    const auto expectMineWhole = [&] {
      for (const auto& [name, bytes] : mine)
        EXPECT_EQ(legacyfx::readBytes(reached + "/" + name), bytes) << name.toStdString();
      EXPECT_TRUE(QFileInfo(staging).isSymLink() == (kind == Kind::Link));
      EXPECT_TRUE(state().photos.empty());
      EXPECT_EQ(rows("tblAssetImages", kImageColumns), QStringList{"1|'k9-1.jpg'|0|1"});
    };

    EXPECT_TRUE(legacy::finishConversionPhotos(data_));
    startAtTheDataFolder();
    expectMineWhole();

    EXPECT_EQ(run(false), RunEnd::Failed);
    db_.reset();
    EXPECT_TRUE(sink_.lines.contains(legacy::foreignStagingMessage(data_))) << sink_.lines.join("\n").toStdString();
    EXPECT_TRUE(legacy::foreignStagingMessage(data_).contains(platform::nativePath(staging)));
    EXPECT_EQ(rows("tblAssets", {"cAsset"}), QStringList{"'k9'"});
    expectMineWhole();
    if (HasFailure()) return;
  }
}

// Where the file system takes no user attributes, a conversion killed at any change it makes
// to the data folder, from its start to its last photo put in place, is finished or undone by
// the next start or run: a committed run's photos all get their names, unchanged, and one that
// never committed leaves nothing; the staging folder and its token go, and the run after
// converts everything exactly once.
TEST_F(ConversionInterrupted, WithoutMarksAKillAtAnyStepIsFinishedByTheNextStartOrRun) {
  withoutMarks();
  writeWorld();
  const std::string folder = QFile::encodeName(QFileInfo(data_).canonicalFilePath()).toStdString();
  int kills = 0, committedKills = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 1000) << "the run never completed";
    SCOPED_TRACE("killed at change " + std::to_string(k));
    const InterruptionState before = freshDataFolder();
    dialogs_.clear();
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          dialogs_.queuePath(old_);
          testchild::startCounting();
          std::unique_ptr<platform::Database> db;
          legacyfx::RecordingSink sink;
          return legacy::runConversion(sink, db, {data_, false}) == RunEnd::Completed ? 0 : 1;
        },
        folder);
    dialogs_.clear();
    if (!killed) {
      expectConvertedOnce(true);
      break;
    }
    ++kills;
    const bool committed = [&] {
      platform::Database db(data_ + "/stowbook.sqlite");
      return db.open() && legacyfx::rows(db, "tblAssets", {"iAssetID"}).size() == 3;
    }();
    committedKills += committed;
    // Every other kill is followed by a start, the rest straight by the next run.
    const bool start = k % 2 == 1;
    if (start) startAtTheDataFolder();
    if (committed) {
      if (!start) {
        EXPECT_EQ(run(false, QString("")), RunEnd::Cancelled);
      }
    } else {
      // The start removes the staging folder; a token row of a folder never made may stay
      // (it proves nothing), until the next run's folder is made.
      if (start) {
        expectUnchanged(before, /*killed=*/true);
        EXPECT_FALSE(QFileInfo::exists(data_ + "/.conversion-photos"));
      }
      sink_ = {};
      EXPECT_EQ(run(false), RunEnd::Completed) << sink_.lines.join("\n").toStdString();
    }
    db_.reset();
    EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
    // A kill as the token's row was forgotten may leave SQLite a journal that is not hot (its
    // header never made whole, the database untouched), which its next write takes away.
    const QString journal = data_ + "/stowbook.sqlite-journal";
    if (QFileInfo::exists(journal) &&
        legacyfx::readBytes(journal).left(8) == QByteArray(8, '\0').left(QFileInfo(journal).size())) {
      ASSERT_TRUE(QFile::remove(journal));
    }
    expectConvertedOnce(true);
    // A run's own token goes with its folder; one a kill kept from going proves nothing and
    // goes with the next folder made.
    EXPECT_LE(rows("stowbook_conversion_staging", {"cToken"}).size(), committed ? 1 : 0);
    check_.reset();
    if (HasFailure()) return;
  }
  // Kills came before the commit and while the photos were put in place.
  EXPECT_GT(committedKills, 4);
  EXPECT_GT(kills - committedKills, 10);
}

// A second run while a conversion holds its staging folder (here from within the running one,
// its copies made and its rows not yet committed), whether marks can be put on or not: neither
// its preparing nor its placing touches that folder, and the first run's photos all come out.
TEST_F(ConversionInterrupted, ASecondRunLeavesAFolderARunningConversionHolds) {
  struct SecondRunSink : legacyfx::RecordingSink {
    std::function<void()> second;
    void log(const QString& line, bool redraw) override {
      RecordingSink::log(line, redraw);
      if (line.startsWith("Image copied:") && second) std::exchange(second, {})();
    }
  };
  writeWorld();
  for (const bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "marked" : "without marks");
    legacy::setStagingMarksAllowed(marks);
    freshDataFolder();
    const QString staging = data_ + "/.conversion-photos";
    bool tried = false;
    SecondRunSink sink;
    sink.second = [&] {
      tried = true;
      const QStringList staged = stagedEntries(staging);
      EXPECT_EQ(staged, (QStringList{"1-2.jpg", "3-1.jpg", "3-3.jpg"}));
      platform::Database other(data_ + "/stowbook.sqlite");
      ASSERT_TRUE(other.open());
      legacy::PhotoStaging again(data_);
      EXPECT_FALSE(again.prepare(other));
      EXPECT_FALSE(again.foundForeign());
      const legacy::StagedPhotosEnd placed = legacy::placeStagedPhotos(data_, other);
      EXPECT_TRUE(placed.waiting);
      EXPECT_TRUE(placed.unplaced().isEmpty());
      EXPECT_FALSE(legacy::finishConversionPhotos(data_));
      EXPECT_EQ(stagedEntries(staging), staged);
    };
    dialogs_.clear();
    dialogs_.queuePath(old_);
    ASSERT_EQ(legacy::runConversion(sink, db_, {data_, false}), RunEnd::Completed);
    db_.reset();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
    expectConvertedOnce(true);
    check_.reset();
    if (HasFailure()) return;
  }
}

// Without marks a folder of the staging folder's name is the program's only by a token file
// whose token this data folder's database recorded. One that holds nothing, or only the start
// of a token file a kill cut short, goes; one that holds anything else, or a token this database
// never recorded, stays whole, and the run names it without telling the user to remove it.
TEST_F(ConversionInterrupted, WithoutMarksAFolderIsTheProgramsOnlyByARecordedToken) {
  const QByteArray partial = "..conversion-run.stowbook-partial-0123456789abcdef";
  struct Case {
    const char* what;
    std::function<void(const QString& staging)> make;  // given a folder with a recorded token file
    bool ours;
  };
  const auto tokenBytes = [](const QString& staging) { return legacyfx::readBytes(staging + "/.conversion-run"); };
  const std::vector<Case> cases = {
      {"its token file and a copy of a run never committed",
       [](const QString& s) { ASSERT_TRUE(legacyfx::writeBytes(s + "/2-1.jpg", "never committed")); }, true},
      {"empty", [](const QString& s) { ASSERT_TRUE(QFile::remove(s + "/.conversion-run")); }, true},
      {"the start of its token file under the writer's temporary name",
       [&](const QString& s) {
         const QByteArray bytes = tokenBytes(s);
         ASSERT_TRUE(QFile::remove(s + "/.conversion-run"));
         ASSERT_TRUE(legacyfx::writeBytes(s + "/" + partial, bytes.left(bytes.size() - 7)));
       },
       true},
      {"other bytes under that temporary name",
       [&](const QString& s) {
         ASSERT_TRUE(QFile::remove(s + "/.conversion-run"));
         ASSERT_TRUE(legacyfx::writeBytes(s + "/" + partial, "Stowbook conversion photos\nmine"));
       },
       false},
      {"a token this database never recorded",
       [&](const QString& s) {
         QByteArray bytes = tokenBytes(s);
         bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == '0' ? '1' : '0';
         ASSERT_TRUE(legacyfx::writeBytes(s + "/.conversion-run", bytes));
       },
       false},
      {"a file of the user's beside the start of a token file",
       [&](const QString& s) {
         ASSERT_TRUE(QFile::remove(s + "/.conversion-run"));
         ASSERT_TRUE(legacyfx::writeBytes(s + "/" + partial, ""));
         ASSERT_TRUE(legacyfx::writeBytes(s + "/letter.txt", "Dear"));
       },
       false},
  };
  withoutMarks();
  writeWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InterruptionState before = freshDataFolder();
    dialogs_.clear();
    sink_ = {};
    const QString staging = data_ + "/.conversion-photos";
    ASSERT_TRUE(QDir().mkpath(staging));
    ASSERT_TRUE(legacy::PhotoStaging::markAsOwn(data_));
    c.make(staging);
    std::map<QString, QByteArray> held;
    for (const QString& name : QDir(staging).entryList(QDir::Files | QDir::Hidden))
      held[name] = legacyfx::readBytes(staging + "/" + name);

    startAtTheDataFolder();
    EXPECT_EQ(QFileInfo::exists(staging), !c.ours);
    const RunEnd end = run(false);
    db_.reset();
    if (c.ours) {
      EXPECT_EQ(end, RunEnd::Completed);
      expectConvertedOnce(true);
    } else {
      EXPECT_EQ(end, RunEnd::Failed);
      const QString message = legacy::foreignStagingMessage(data_);
      EXPECT_TRUE(sink_.lines.contains(message)) << sink_.lines.join("\n").toStdString();
      for (const char* advice : {"remove", "delete", "Move"}) EXPECT_FALSE(message.contains(advice)) << advice;
      std::map<QString, QByteArray> now;
      for (const QString& name : QDir(staging).entryList(QDir::Files | QDir::Hidden))
        now[name] = legacyfx::readBytes(staging + "/" + name);
      EXPECT_EQ(now, held);
      expectUnchanged(before, /*killed=*/true);
    }
    check_.reset();
    if (HasFailure()) return;
  }
}

TEST_F(ConversionRun, UnreadableAssetFileConvertsWithEmptyValuesAndSaysSo) {
  writeWorld();
  // The asset file of Piano is there but cannot be read: a link to nothing (and, for a user
  // other than the administrator, a file without read permission).
  QFile::remove(old_ + "/asset-k1.dat");
  ASSERT_TRUE(QFile::link(old_ + "/gone.dat", old_ + "/asset-k1.dat"));
  if (geteuid() != 0) {
    write("asset-k3.dat", legacyfx::assetFileText({{"name", "Bike"}}));
    ASSERT_TRUE(QFile(old_ + "/asset-k3.dat").setPermissions(QFileDevice::WriteOwner));
  }
  ASSERT_EQ(run(false), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssets", {"cAsset", "iAssetID"}), (QStringList{"'Bicycle'|1", "'lamp'|2", "'Piano'|3"}));
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName", "bAppraisal"}).last(), "3|'Piano'|0");
  EXPECT_EQ(rows("tblAssetCustom", {"iAssetID", "cFld1", "cFld12"}).last(), "3|'blue'|'twelve'");
  EXPECT_TRUE(sink_.lines.contains(
      "Sorry, the file of asset named 'Piano' could not be read; it was converted without its details."));
  if (geteuid() != 0) {
    EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName"}).first(), "1|'Bicycle'");
    EXPECT_TRUE(sink_.lines.contains(
        "Sorry, the file of asset named 'Bicycle' could not be read; it was converted without its details."));
  }
}

TEST_F(ConversionRun, KeysWithBackslashesConvertAndKeysThatClimbOutAreRefused) {
  write("assets.dat", legacyfx::assetListText({{"Back", "a\\b", "", "0", "0", "", "0"},
                                               {"Climber", "../x", "", "0", "0", "", "0"},
                                               {"Dots", "..", "", "0", "0", "", "0"}}));
  write("asset-a\\b.dat", legacyfx::assetFileText({{"name", "Backslash"}}));
  write("asset-a\\bC.dat", legacyfx::customFileText({"slash"}));
  photo("a\\b-1.jpg", pictureBytes(30, 'x'));
  write("asset-...dat", legacyfx::assetFileText({{"name", "Two dots"}}));
  // What "../x" would reach: files under a folder named "asset-.." and a photo beside the
  // previous version's photos folder.
  write("asset-../x.dat", legacyfx::assetFileText({{"name", "outside"}}));
  ASSERT_TRUE(legacyfx::writeBytes(oldPhotos_ + "/../x-1.jpg", pictureBytes(40, 'y')));

  ASSERT_EQ(run(false), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssets", {"cAsset", "cFile", "iAssetID"}),
            (QStringList{"'Back'|'a\\b'|1", "'Climber'|'../x'|2", "'Dots'|'..'|3"}));
  // Nothing was read for Climber: its details hold what the asset list does, and it is
  // listed like the others.
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName"}),
            (QStringList{"1|'Backslash'", "2|'Climber'", "3|'Two dots'"}));
  EXPECT_EQ(rows("tblAssetCustom", {"iAssetID", "cFld1"}), (QStringList{"1|'slash'", "2|''", "3|''"}));
  EXPECT_EQ(rows("tblAssetImages", kImageColumns), QStringList{"1|'a\\b-1.jpg'|30|1"});
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/1-1.jpg"), pictureBytes(30, 'x'));
  EXPECT_TRUE(sink_.lines.contains(
      "Sorry, the files of asset named 'Climber' lie outside the chosen folder and were not read."));
}

// Assets of one name are converted in the order of the previous version's list, however many
// there are: their identifiers, and so the main window's order among them, follow that list.
TEST_F(ConversionRun, FortyAssetsOfOneNameKeepTheirFileOrder) {
  std::vector<legacy::LegacyAssetEntry> entries;
  QStringList keys;
  for (int i = 0; i < 40; ++i) {
    keys << QStringLiteral("s%1").arg(i);
    entries.push_back({"Chair", keys.last(), QString::number(i), "0", "0", "", "0"});
  }
  entries.insert(entries.begin() + 20, {"Armchair", "a", "", "0", "0", "", "0"});
  write("assets.dat", legacyfx::assetListText(entries));
  ASSERT_EQ(run(true), RunEnd::Completed);
  QStringList expected{"'a'"};
  for (const QString& key : keys) expected << "'" + key + "'";
  EXPECT_EQ(rows("tblAssets", {"cFile"}), expected);
}

TEST_F(ConversionRun, AnAssetListThatHoldsFewerAssetsThanItAnnouncesSaysSo) {
  writeWorld();
  write("assets.dat", legacyfx::assetListText({{"Piano", "k1", "", "0", "0", "", "0"},
                                               {"lamp", "k2", "", "0", "0", "", "0"}},
                                              "5"));
  ASSERT_EQ(run(true), RunEnd::Completed);
  const qsizetype at = sink_.lines.indexOf("Converting Assets...2 found.");
  ASSERT_GE(at, 0);
  EXPECT_EQ(sink_.lines.value(at + 1), "The asset list announces 5 assets, but holds 2.");
  EXPECT_EQ(rows("tblAssets", {"iAssetID"}).size(), 2);
  // A list that holds what it announces says nothing more.
  sink_ = {};
  writeWorld();
  ASSERT_EQ(run(true), RunEnd::Completed);
  EXPECT_FALSE(sink_.lines.join('\n').contains("announces"));
}

// What the run passes over is named in the log, one line each, before it says it is complete:
// list entries without a key or a name, and categories past the thirty the assets can name.
TEST_F(ConversionRun, WhatIsPassedOverIsNamedInTheLog) {
  using legacyfx::CRLF;
  QStringList categories;
  for (int i = 1; i <= 33; ++i) categories << (i == 32 ? QString() : QStringLiteral("Cat %1").arg(i));
  write("catinfo.dat", categories.join(CRLF) + CRLF);
  write("assets.dat", legacyfx::assetListText({{"Vase", "v", "$5", "0", "0", "", "30"},
                                               {"Keyless", "", "$1", "0", "0", "", "0"},
                                               {"", "nameless", "$2", "0", "0", "", "0"},
                                               {"", "", "", "", "", "", ""}}));
  write("asset-v.dat", legacyfx::assetFileText({{"name", "Vase"}}));

  ASSERT_EQ(run(true), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssets", {"cAsset", "iCatID"}), QStringList{"'Vase'|30"});
  EXPECT_EQ(rows("tblCategories", {"cCategory"}).size(), 30);
  const QStringList expected{
      "Sorry, category named 'Cat 31' could not be converted: only the first 30 categories are.",
      "Sorry, category named 'Cat 33' could not be converted: only the first 30 categories are.",
      "Sorry, the asset with the file key 'nameless' has no name and could not be converted.",
      "Sorry, an entry of the asset list without a name or a file key could not be converted.",
      "Sorry, asset named 'Keyless' has no file key and could not be converted."};
  QStringList sorry;
  for (const QString& line : sink_.lines)
    if (line.startsWith("Sorry")) sorry << line;
  EXPECT_EQ(sorry, expected);
  EXPECT_EQ(sink_.lines.last(), "Conversion complete!");
}

// An asset the previous version wrote no file for (or one that could not be read) gets the
// name, purchase date and value its list entry holds: the main window lists its price, and
// a first save there keeps them.
TEST_F(ConversionRun, AnAssetWithoutItsFileTakesWhatTheListHolds) {
  write("assets.dat", legacyfx::assetListText({{"Clock", "c", "$75", "0", "0", "3/4/1999", "0"},
                                               {"Desk", "d", "$40", "0", "0", "1990", "0"}}));
  write("asset-dC.dat", legacyfx::customFileText({"oak"}));
  ASSERT_TRUE(QFile::link(old_ + "/gone.dat", old_ + "/asset-c.dat"));  // there, but unreadable

  ASSERT_EQ(run(true), RunEnd::Completed);
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName", "cDatePurch", "cPrice", "cDescription", "cReplacementCost"}),
            (QStringList{"1|'Clock'|'3/4/1999'|'$75'|''|''", "2|'Desk'|'1990'|'$40'|''|''"}));
  EXPECT_EQ(rows("tblAssetCustom", {"iAssetID", "cFld1"}), (QStringList{"1|''", "2|'oak'"}));
}
