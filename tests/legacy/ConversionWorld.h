#pragma once
// A data folder and a previous-version folder beside it, with a small but complete set of
// previous-version files, and what converting them must give.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "LegacyFixture.h"
#include "app/Module1.h"
#include "legacy/Conversion.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

// What a run can leave behind in a data folder.
struct InterruptionState {
  QStringList rows;                      // every table's rows, autoincrement counters included
  std::map<QString, QByteArray> photos;  // the photos folder: files with their bytes, folders by name
  QStringList entries;                   // what lies in the data folder
};

class ConversionWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(root_.isValid());
    data_ = root_.path() + "/data";
    old_ = root_.path() + "/old/Stowbook Data";
    oldPhotos_ = root_.path() + "/old/photos";
    ASSERT_TRUE(QDir().mkpath(data_));
    ASSERT_TRUE(QDir().mkpath(old_));
  }
  void TearDown() override {
    db_.reset();
    check_.reset();
    Module1::initModule();
  }

  // The standard previous-version data set.
  void writeWorld() {
    using legacyfx::CRLF;
    write("catinfo.dat", QStringList{"Furniture", "", "O'Brien's", "furniture", "Furniture"}.join(CRLF) + CRLF);

    QStringList policies;
    for (int i = 0; i < 65; ++i) policies << QString();
    policies[0] = "Acme Insurance";
    policies[1] = "Ann Agent";
    policies[2] = "1 Main St";
    policies[4] = "Springfield";
    policies[8] = "555-1234";
    policies[9] = "acme.example";
    policies[10] = "P-1";
    policies[12] = "P-3";
    policies[15] = "nowhere";  // company 2: an address only, skipped
    policies[37] = "B-2";      // company 3: no name, one policy
    write("policyinfo.dat", legacyfx::policyFileText(policies));

    QStringList locations;
    for (int i = 0; i < 52; ++i) locations << QString();
    locations[0] = "Pat Owner";
    locations[1] = "Home Org";
    locations[2] = "House";
    locations[5] = "Springfield";
    locations[11] = "blank.jpg";
    locations[16] = "IL";  // location 2: a state only, skipped
    locations[22] = "Cabin";
    locations[31] = "cabin.jpg";
    locations[35] = "Lakeside";  // location 4: a city without a name
    write("locinfo.dat", legacyfx::locationFileText(locations));

    write("assets.dat", legacyfx::assetListText({{"Piano", "k1", "$500", "2", "3", "1/2/2001", "3"},
                                                 {"lamp", "k2", "$20", "0", "0", "", "0"},
                                                 {"Ghost", "", "", "1", "1", "", "1"},
                                                 {"Bicycle", "k3", "$150", "9", "15", "2003", "31"}}));
    write("asset-k1.dat", legacyfx::assetFileText({{"name", "Grand Piano"},
                                                   {"wherepurchased", "Music Shop"},
                                                   {"datepurchased", "1/2/2001"},
                                                   {"purchasedprice", "500"},
                                                   {"description", "Black, \"upright\""},
                                                   {"room", "Den"},
                                                   {"replacementcost", "900"},
                                                   {"serial", "S1"},
                                                   {"model", "M1"},
                                                   {"assetnum", "A-1"},
                                                   {"appraisalDone", "1"},
                                                   {"receiptCaptured", "yes"},
                                                   {"other", "tuned"}}));
    QStringList custom{"blue"};
    for (int i = 1; i < 11; ++i) custom << QString();
    custom << "twelve";
    write("asset-k1C.dat", legacyfx::customFileText(custom));
    write("asset-k3.dat", legacyfx::assetFileText({{"name", "Bike"}, {"appraisalDone", " 1"}, {"receiptCaptured", "1"}}));
    write("asset-k3C.dat", legacyfx::customFileText({"red"}));
    // Shorter than the layout, and no custom file: nothing of the asset before may show.
    write("asset-k2.dat", "<?xml version='1.0'?>" + CRLF + "<asset>" + CRLF + "<name>Lamp shade</name>");

    photo("k1-1.jpg", pictureBytes(2500, 'a'));
    photo("k1-3.jpg", QByteArray());
    photo("k3-2.jpg", pictureBytes(1000, 'b'));
    photo("k1-12.jpg", pictureBytes(10, 'c'));  // slots past 11 are never looked for
  }

  void write(const QString& name, const QString& text) {
    ASSERT_TRUE(legacyfx::writeScrambled(old_ + "/" + name, text));
  }
  void photo(const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(legacyfx::writeBytes(oldPhotos_ + "/" + name, bytes));
  }
  static QByteArray pictureBytes(int size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i * 7);
    return b;
  }

  legacy::RunEnd run(bool imagesInDatabase, const QString& chosen = {}) {
    dialogs_.queuePath(chosen.isNull() ? old_ : chosen);
    return legacy::runConversion(sink_, db_, {data_, imagesInDatabase});
  }

  // A connection of the test's own on the converted database.
  platform::Database& check() {
    if (!check_) {
      check_ = std::make_unique<platform::Database>(data_ + "/stowbook.sqlite");
      EXPECT_TRUE(check_->open()) << check_->errorMessage().toStdString();
    }
    return *check_;
  }
  QStringList rows(const QString& table, const QStringList& columns) { return legacyfx::rows(check(), table, columns); }
  InterruptionState state() const {
    InterruptionState s;
    {
      // Opening the database also rolls back what a killed run left in its journal.
      platform::Database db(data_ + "/stowbook.sqlite");
      if (QFileInfo::exists(db.filePath()) && db.open()) {
        auto tables = db.select("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        if (!tables) s.rows << "tables: " + db.errorMessage();
        for (; tables && !tables->eof(); tables->moveNext()) {
          const QString table = tables->text(0);
          auto rs = db.select(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
          if (!rs) {
            s.rows << table + ": " + db.errorMessage();
            continue;
          }
          for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (const QString& c : rs->columns()) {
              const QVariant v = rs->value(c);
              cells << (v.isNull() ? QStringLiteral("NULL")
                        : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                              : v.toString());
            }
            s.rows << table + ": " + cells.join('|');
          }
        }
      }
    }
    const QDir photos(data_ + "/photos");
    for (const QFileInfo& f : photos.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      s.photos[f.fileName()] = f.isDir() ? QByteArray("(folder)") : legacyfx::readBytes(f.filePath());
    s.entries = QDir(data_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return s;
  }
  // A run that did not finish left the database and the photos folder as they were; one
  // that was killed may leave its journal and its photo copies' own folder behind, with the
  // token that proves that folder the program's (the next run removes them), but nothing else.
  void expectUnchanged(const InterruptionState& before, bool killed = false) const {
    const InterruptionState now = state();
    QStringList rows = now.rows;
    if (killed) rows.removeIf([](const QString& r) { return r.startsWith("stowbook_conversion_staging: "); });
    EXPECT_EQ(rows, before.rows);
    EXPECT_EQ(now.photos, before.photos);
    QStringList entries = now.entries;
    if (killed) entries.removeAll(".conversion-photos");
    entries.removeAll("stowbook.sqlite-journal");
    EXPECT_EQ(entries, before.entries);
  }

  // What a staging folder holds besides the token file that proves it the program's.
  static QStringList stagedEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(".conversion-run");
    return names;
  }

  QString sourcePath(const QString& name) const { return platform::nativePath(oldPhotos_ + "/" + name); }

  platform::FakeDialogs dialogs_;
  QTemporaryDir root_;
  QString data_, old_, oldPhotos_;
  legacyfx::RecordingSink sink_;
  std::unique_ptr<platform::Database> db_;
  std::unique_ptr<platform::Database> check_;
};

inline const QStringList kAssetColumns{"cAsset", "cFile", "cValue", "iLocID", "iPolicyID", "iPolicyID2",
                                       "dtPurchased", "iCatID", "iCatID2", "iAssetID"};
inline const QStringList kDetailColumns{"iAssetID", "cName", "cDatePurch", "cPurchasedFrom", "cPrice",
                                        "cDescription", "cNotes", "cSerial", "cModel", "bAppraisal",
                                        "bReceipt", "cReplacementCost", "cOther", "cWilledTo", "cRoom"};
inline QStringList customColumns() {
  QStringList c{"iAssetID"};
  for (int i = 1; i <= 15; ++i) c << QStringLiteral("cFld%1").arg(i);
  return c;
}
inline const QStringList kImageColumns{"iAssetID", "cFilename", "iSize", "iPos"};
