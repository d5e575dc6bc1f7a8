// Converting a previous version's data folder of 5,000 assets with three photos each, side by
// side with baselines that do only the unavoidable part of the work: the bare inserts of the
// same rows in one transaction, a plain copy of the same photo files, and the same photo bytes
// bound whole into their rows. Compare each conversion with its baseline (a ratio).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "app/Module1.h"
#include "app/Schema.h"
#include "legacy/Conversion.h"
#include "legacy/DataConversion.h"
#include "legacy/LegacyText.h"
#include "mainwindow/AssetDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kAssets = 5000;
constexpr int kPhotosPerAsset = 3;
constexpr int kPhotoBytes = 20 * 1024;

const QString CRLF = QStringLiteral("\r\n");

void writeScrambled(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  f.write(legacy::scrambleLegacyText(text));
}

QString tagged(const QString& tag, const QString& value) { return QStringLiteral("<%1>%2</%1>").arg(tag, value); }

// The previous version's files of kAssets assets in folder; photos beside it when asked.
void writeDataSet(const QString& folder, bool photos) {
  QDir().mkpath(folder);
  QStringList list{QString::number(kAssets)};
  for (int i = 0; i < kAssets; ++i) {
    const QString key = QStringLiteral("k%1").arg(i);
    list << QStringLiteral("Asset %1").arg((i * 7919) % kAssets) << key << QStringLiteral("$%1").arg(i)
         << QString::number(i % 6) << QString::number(i % 16) << QStringLiteral("1/2/2003")
         << QString::number(i % 31);
    QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<asset>")};
    static const char* const tags[] = {"name", "wherepurchased", "datepurchased", "purchasedprice", "description",
                                       "room", "locationID", "replacementcost", "serial", "model", "policy",
                                       "assetnum", "appraisalDone", "receiptCaptured"};
    for (const char* t : tags) lines << tagged(QLatin1String(t), QStringLiteral("%1 of asset %2").arg(QLatin1String(t)).arg(i));
    for (int n = 1; n <= 11; ++n)
      lines << tagged(QStringLiteral("images%1").arg(n), n <= kPhotosPerAsset ? key + QStringLiteral("-%1.jpg").arg(n) : QString());
    lines << tagged(QStringLiteral("catID"), QStringLiteral("1")) << tagged(QStringLiteral("other"), QStringLiteral("other"))
          << QStringLiteral("</asset>");
    writeScrambled(folder + QStringLiteral("/asset-") + key + QStringLiteral(".dat"), lines.join(CRLF) + CRLF);
    QStringList custom{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<custom>")};
    for (int n = 1; n <= 12; ++n) custom << tagged(QStringLiteral("custom%1").arg(n), QStringLiteral("value %1").arg(n));
    custom << QStringLiteral("</custom>");
    writeScrambled(folder + QStringLiteral("/asset-") + key + QStringLiteral("C.dat"), custom.join(u'\r') + u'\r');
  }
  writeScrambled(folder + QStringLiteral("/assets.dat"), list.join(CRLF) + CRLF);
  QStringList categories;
  for (int c = 1; c <= 30; ++c) categories << QStringLiteral("Category %1").arg(c);
  writeScrambled(folder + QStringLiteral("/catinfo.dat"), categories.join(CRLF) + CRLF);

  if (!photos) return;
  const QString photoFolder = QDir(folder).absoluteFilePath(QStringLiteral("../photos"));
  QDir().mkpath(photoFolder);
  QByteArray bytes(kPhotoBytes, Qt::Uninitialized);
  for (int i = 0; i < kPhotoBytes; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  for (int i = 0; i < kAssets; ++i)
    for (int n = 1; n <= kPhotosPerAsset; ++n) {
      QFile f(photoFolder + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
      if (!f.open(QIODevice::WriteOnly)) std::abort();
      f.write(bytes);
    }
}

struct DataSets {
  QTemporaryDir root;
  QString withPhotos, withoutPhotos;
  DataSets() {
    withPhotos = root.path() + QStringLiteral("/a/Data");
    withoutPhotos = root.path() + QStringLiteral("/b/Data");
    writeDataSet(withPhotos, true);
    writeDataSet(withoutPhotos, false);
  }
};

DataSets& dataSets() {
  static DataSets sets;
  return sets;
}

class NullSink : public legacy::ConversionSink {
 public:
  void log(const QString&, bool) override {}
  void subStatus(const QString&) override {}
  void showProgress(int, int) override {}
  void setProgress(int) override {}
};

enum Mode { NoPhotos = 0, PhotoFiles = 1, PhotoRows = 2 };

void convert(benchmark::State& state, bool throughWindow) {
  const Mode mode = static_cast<Mode>(state.range(0));
  const QString source = mode == NoPhotos ? dataSets().withoutPhotos : dataSets().withPhotos;
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QTemporaryDir>();
    platform::FakeDialogs dialogs;
    dialogs.queuePath(source);
    state.ResumeTiming();
    if (throughWindow) {
      Module1::gDataFolder = target->path();
      Module1::gImagesInDatabase = mode == PhotoRows;
      DataConversionInstance()->ConvertDataButton_Action();
      if (DataConversionInstance()->doneLabel()->text() != QLatin1String("Done!")) state.SkipWithError("run failed");
    } else {
      NullSink sink;
      std::unique_ptr<platform::Database> db;
      if (legacy::runConversion(sink, db, {target->path(), mode == PhotoRows}) != legacy::RunEnd::Completed)
        state.SkipWithError("run failed");
    }
    state.PauseTiming();
    if (throughWindow) {
      platform::destroyInstance<DataConversion>();
      platform::destroyInstance<AssetDef>();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      Module1::gDataFolder.clear();
    }
    target.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_Convert(benchmark::State& state) { convert(state, false); }
void BM_ConvertInWindow(benchmark::State& state) { convert(state, true); }

// Baseline of the asset rows: the same three inserts per asset into a new database, in one
// transaction, with nothing read from files.
void BM_BaselineInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QTemporaryDir>();
    state.ResumeTiming();
    const QString path = target->path() + QStringLiteral("/stowbook.sqlite");
    if (createDatabaseFile(path, schemaStatements()) != QLatin1String("OK")) state.SkipWithError("create");
    platform::Database db(path);
    db.open();
    db.beginTransaction();
    for (int i = 0; i < kAssets; ++i) {
      db.execute(QStringLiteral("INSERT INTO tblAssets (cAsset,cFile,cValue,iLocID,iPolicyID,dtPurchased,iCatID) "
                                "VALUES (?1,?2,?3,?4,?5,?6,?7)"),
                 {QStringLiteral("Asset %1").arg(i), QStringLiteral("k%1").arg(i), QStringLiteral("$1"), 1, 1,
                  QStringLiteral("1/2/2003"), 1});
      const qint64 id = db.lastRowId();
      db.execute(QStringLiteral("INSERT INTO tblAssetDetails (cName,cPurchasedFrom,cDatePurch,cPrice,cDescription,"
                                "cSerial,cModel,cRoom,cReplacementCost,cWilledTo,cOther,bAppraisal,bReceipt,iAssetID) "
                                "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)"),
                 {QStringLiteral("name"), QStringLiteral("shop"), QStringLiteral("date"), QStringLiteral("price"),
                  QStringLiteral("description"), QStringLiteral("serial"), QStringLiteral("model"),
                  QStringLiteral("room"), QStringLiteral("cost"), QStringLiteral("num"), QStringLiteral("other"),
                  false, false, id});
      platform::SqlParams custom;
      for (int c = 1; c <= 12; ++c) custom << QStringLiteral("value %1").arg(c);
      custom << id;
      db.execute(QStringLiteral("INSERT INTO tblAssetCustom (cFld1,cFld2,cFld3,cFld4,cFld5,cFld6,cFld7,cFld8,cFld9,"
                                "cFld10,cFld11,cFld12,iAssetID) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)"),
                 custom);
    }
    if (!db.commit()) state.SkipWithError("commit");
    state.PauseTiming();
    db.close();
    target.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

// Baselines of the photos: every photo file read whole and written to a new file, and every
// photo's bytes bound whole into a new row, in one transaction.
void BM_BaselinePhotos(benchmark::State& state) {
  const bool rows = state.range(0) == PhotoRows;
  const QString photos = QDir(dataSets().withPhotos).absoluteFilePath(QStringLiteral("../photos"));
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QTemporaryDir>();
    state.ResumeTiming();
    const QString path = target->path() + QStringLiteral("/stowbook.sqlite");
    if (rows) {
      createDatabaseFile(path, schemaStatements());
      platform::Database db(path);
      db.open();
      db.beginTransaction();
      for (int i = 0; i < kAssets; ++i)
        for (int n = 1; n <= kPhotosPerAsset; ++n) {
          QFile f(photos + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
          f.open(QIODevice::ReadOnly);
          db.execute(QStringLiteral("INSERT INTO tblAssetImages (iAssetID,cFilename,iSize,iPos,cImage) VALUES (?1,?2,?3,?4,?5)"),
                     {i + 1, f.fileName(), f.size(), n, f.readAll()});
        }
      if (!db.commit()) state.SkipWithError("commit");
    } else {
      QDir().mkpath(target->path() + QStringLiteral("/photos"));
      for (int i = 0; i < kAssets; ++i)
        for (int n = 1; n <= kPhotosPerAsset; ++n) {
          QFile in(photos + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
          QFile out(target->path() + QStringLiteral("/photos/%1-%2.jpg").arg(i + 1).arg(n));
          if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) state.SkipWithError("copy");
          out.write(in.readAll());
        }
    }
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

}  // namespace

// Argument: 0 no photos, 1 photos copied as files, 2 photos stored as rows.
BENCHMARK(BM_BaselineInserts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->ArgName("mode")->Arg(NoPhotos)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInWindow)->ArgName("mode")->Arg(NoPhotos)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePhotos)->ArgName("mode")->Arg(PhotoFiles)->Arg(PhotoRows)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->ArgName("mode")->Arg(PhotoFiles)->Arg(PhotoRows)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInWindow)->ArgName("mode")->Arg(PhotoFiles)->Arg(PhotoRows)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("%d previous-version assets, %d photos of %d KiB each\n", kAssets, kPhotosPerAsset, kPhotoBytes / 1024);
  dataSets();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
