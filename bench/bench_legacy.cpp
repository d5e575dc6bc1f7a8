// Converting a previous version's data folder, side by side with limits that do only the
// unavoidable part of the work: the bare inserts of the same rows in one transaction, a plain
// copy of the same photo files, and the same photo bytes bound whole into their rows. Two
// data sets: 5,000 assets with three small photos each, and 40 assets with three camera-sized
// photos (3 to 4 MB) each. Every conversion line names its limit, and the summary at the end
// prints each ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Module1.h"
#include "app/Schema.h"
#include "legacy/Conversion.h"
#include "legacy/DataConversion.h"
#include "legacy/LegacyText.h"
#include "mainwindow/AssetDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

// The values index kSets and DataSets::withPhotos, and they also travel as the second benchmark
// argument and as part of the median names, so renumbering them means changing those places too.
enum Set { Small = 0, Camera = 1 };
struct SetShape {
  int assets;
  int photosPerAsset;
  // The base size. The small set uses it as it is: 20 * 1024 = 20,480 bytes for each photo.
  qint64 photoBytes;  // the camera set varies each photo's size within a megabyte above this
  const char* what;
};
// Entries stand in the order of Set, since they are looked up with it as the index.
const SetShape kSets[] = {{5000, 3, 20 * 1024, "5000 assets x 3 photos of 20 KiB"},
                          {40, 3, 3000 * 1000, "40 assets x 3 photos of 3-4 MB"}};

// The remainder is taken before the addition, so a camera photo is at least photoBytes and less
// than one million bytes above it. Asset 0, photo 1 gives 3,000,000 + 7,919 = 3,007,919 bytes;
// asset 39, photo 3 gives 120 * 7,919 = 950,280 more, 3,950,280 in all. writeDataSet sizes its
// buffer by this bound.
qint64 photoSize(Set set, int asset, int n) {
  const SetShape& s = kSets[set];
  return set == Small ? s.photoBytes : s.photoBytes + (asset * 3 + n) * 7919 % 1000000;
}

const QString CRLF = QStringLiteral("\r\n");

// A file that cannot be opened ends the program, so no benchmark starts on a data set that lacks
// it.
void writeScrambled(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  f.write(legacy::scrambleLegacyText(text));
}

// Both values go into one arg() call, which fills the places in a single pass: a percent sign and
// digit inside value stay as text. tagged("name", "x") gives <name>x</name>.
QString tagged(const QString& tag, const QString& value) { return QStringLiteral("<%1>%2</%1>").arg(tag, value); }

// The previous version's files of one set in folder; its photos beside it when asked.
void writeDataSet(Set set, const QString& folder, bool photos) {
  const SetShape& shape = kSets[set];
  QDir().mkpath(folder);
  // The list file opens with the number of assets, then holds seven lines for each. For the small
  // set that makes 1 + 5000 * 7 = 35,001 lines.
  QStringList list{QString::number(shape.assets)};
  for (int i = 0; i < shape.assets; ++i) {
    // The key ties an asset's files together: k0 in the list leads to asset-k0.dat, asset-k0C.dat
    // and the photos k0-1.jpg to k0-3.jpg.
    const QString key = QStringLiteral("k%1").arg(i);
    // 7919 shares no factor with 5000 or 40, so each name number comes up exactly once but out of
    // order: in the small set asset 1 is "Asset 2919".
    list << QStringLiteral("Asset %1").arg((i * 7919) % shape.assets) << key << QStringLiteral("$%1").arg(i)
         << QString::number(i % 6) << QString::number(i % 16) << QStringLiteral("1/2/2003")
         << QString::number(i % 31);
    QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<asset>")};
    static const char* const tags[] = {"name", "wherepurchased", "datepurchased", "purchasedprice", "description",
                                       "room", "locationID", "replacementcost", "serial", "model", "policy",
                                       "assetnum", "appraisalDone", "receiptCaptured"};
    // Each field holds its own tag and the asset's number, such as "serial of asset 3", so even
    // fields with a numeric-sounding tag hold words.
    for (const char* t : tags) lines << tagged(QLatin1String(t), QStringLiteral("%1 of asset %2").arg(QLatin1String(t)).arg(i));
    for (int n = 1; n <= 11; ++n)
      lines << tagged(QStringLiteral("images%1").arg(n), n <= shape.photosPerAsset ? key + QStringLiteral("-%1.jpg").arg(n) : QString());
    // All eleven image tags are written for each asset; with three photos, images1 to images3
    // carry file names and images4 to images11 are empty. The names must match those the photo
    // loop below gives its files.
    lines << tagged(QStringLiteral("catID"), QStringLiteral("1")) << tagged(QStringLiteral("other"), QStringLiteral("other"))
          << QStringLiteral("</asset>");
    writeScrambled(folder + QStringLiteral("/asset-") + key + QStringLiteral(".dat"), lines.join(CRLF) + CRLF);
    QStringList custom{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<custom>")};
    for (int n = 1; n <= 12; ++n) custom << tagged(QStringLiteral("custom%1").arg(n), QStringLiteral("value %1").arg(n));
    custom << QStringLiteral("</custom>");
    // The custom file ends its lines with a bare carriage return, while the other files use CRLF.
    writeScrambled(folder + QStringLiteral("/asset-") + key + QStringLiteral("C.dat"), custom.join(u'\r') + u'\r');
  }
  writeScrambled(folder + QStringLiteral("/assets.dat"), list.join(CRLF) + CRLF);
  QStringList categories;
  for (int c = 1; c <= 30; ++c) categories << QStringLiteral("Category %1").arg(c);
  writeScrambled(folder + QStringLiteral("/catinfo.dat"), categories.join(CRLF) + CRLF);

  // Leaving here keeps the photo names in the asset files although no photo exists, so the set
  // without photos has the same records as the small set with them.
  if (!photos) return;
  // The path keeps its "..", which resolves only because folder was made above. For root/a/Data
  // the photos land in root/a/photos.
  const QString photoFolder = QDir(folder).absoluteFilePath(QStringLiteral("../photos"));
  QDir().mkpath(photoFolder);
  // One million bytes more than the base size covers the largest photoSize, so the writes below
  // stay inside the buffer. It can start uninitialized because the next loop fills it all.
  QByteArray bytes(shape.photoBytes + 1000000, Qt::Uninitialized);
  // The pattern repeats every 256 bytes and shifts by 7 every 4096: byte 0 is 0 and byte 4096 is
  // 7. The files are therefore no real JPEGs, and all photos of a set share the same leading
  // bytes.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 12) * 7);
  for (int i = 0; i < shape.assets; ++i)
    for (int n = 1; n <= shape.photosPerAsset; ++n) {
      QFile f(photoFolder + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
      if (!f.open(QIODevice::WriteOnly)) std::abort();
      f.write(bytes.constData(), photoSize(set, i, n));
    }
}

// Owns the source folders for the whole run; the temporary root removes them when the object goes.
// Each set needs a parent folder of its own (a, b, c), because the photos go beside Data and both
// photo sets use names such as k0-1.jpg.
struct DataSets {
  QTemporaryDir root;
  QString withPhotos[2], withoutPhotos;
  DataSets() {
    withPhotos[Small] = root.path() + QStringLiteral("/a/Data");
    withPhotos[Camera] = root.path() + QStringLiteral("/c/Data");
    withoutPhotos = root.path() + QStringLiteral("/b/Data");
    writeDataSet(Small, withPhotos[Small], true);
    writeDataSet(Camera, withPhotos[Camera], true);
    writeDataSet(Small, withoutPhotos, false);
  }
};

// The first call writes all the files, later calls return the same object. main makes that first
// call, so the writing falls into no benchmark.
DataSets& dataSets() {
  static DataSets sets;
  return sets;
}

// Drops every report, so the "run" measure holds the conversion without any display work; the
// "window" measure goes through the real window instead.
class NullSink : public legacy::ConversionSink {
 public:
  void log(const QString&, bool) override {}
  void subStatus(const QString&) override {}
  void showProgress(int, int) override {}
  void setProgress(int) override {}
};

// The first benchmark argument and the last part of a median's name.
enum Mode { NoPhotos = 0, PhotoFiles = 1, PhotoRows = 2 };

// Median seconds of each measure, by name, for the summary.
std::map<std::string, double>& medians() {
  static std::map<std::string, double> m;
  return m;
}
// A conversion and its limit differ only in the first part, which is how the summary pairs them:
// "run/1/1" and "limit/1/1" are camera photos copied as files.
std::string key(const char* what, Set set, Mode mode) {
  return std::string(what) + "/" + std::to_string(set) + "/" + std::to_string(mode);
}

// Times work once an iteration (prepare and cleanup untimed) and keeps the median.
template <class Prepare, class Work, class Cleanup>
void timed(benchmark::State& state, const std::string& name, Prepare prepare, Work work, Cleanup cleanup) {
  std::vector<double> times;
  for (auto _ : state) {
    prepare();
    QElapsedTimer clock;
    clock.start();
    if (!work()) {
      // Returning here stores no median, so the summary leaves out the lines that need this
      // measure.
      state.SkipWithError("run failed");
      return;
    }
    // The clock is read after work has returned, so whatever its local objects do on destruction,
    // such as closing a database, counts as part of the work.
    const double s = clock.nsecsElapsed() / 1e9;
    // This time replaces the library's own only for benchmarks registered with UseManualTime;
    // without it prepare and cleanup would be counted.
    state.SetIterationTime(s);
    times.push_back(s);
    cleanup();
  }
  std::sort(times.begin(), times.end());
  // Needs at least one finished iteration. With three times this takes index 1, the middle one; an
  // even count would give the upper of the middle two.
  medians()[name] = times[times.size() / 2];
}

const char* limitName(Mode mode) {
  switch (mode) {
    case NoPhotos: return "limit: the bare inserts of the same rows";
    case PhotoFiles: return "limit: copying the same photos";
    case PhotoRows: return "limit: the same photo bytes bound into their rows";
  }
  return "";
}

// Shared body of both conversion benchmarks. The arguments must come as mode, then set, the order
// in which the registrations pass them.
void convert(benchmark::State& state, bool throughWindow) {
  const Mode mode = static_cast<Mode>(state.range(0));
  const Set set = static_cast<Set>(state.range(1));
  // Without photos there is only the small set, so set does not choose the source here; the
  // registrations pair NoPhotos with Small alone.
  const QString source = mode == NoPhotos ? dataSets().withoutPhotos : dataSets().withPhotos[set];
  std::unique_ptr<QTemporaryDir> target;
  platform::FakeDialogs dialogs;
  timed(
      state, key(throughWindow ? "window" : "run", set, mode),
      [&] {
        target = std::make_unique<QTemporaryDir>();
        // The conversion call takes no source folder, so the path is queued as a dialog answer,
        // once for each iteration.
        dialogs.queuePath(source);
      },
      [&] {
        if (throughWindow) {
          Module1::gDataFolder = target->path();
          Module1::gImagesInDatabase = mode == PhotoRows;
          DataConversionInstance()->ConvertDataButton_Action();
          // The button's action is judged by the window's closing label, since its call gives no
          // result that is used here.
          return DataConversionInstance()->doneLabel()->text() == QLatin1String("Done!");
        }
        NullSink sink;
        std::unique_ptr<platform::Database> db;
        return legacy::runConversion(sink, db, {target->path(), mode == PhotoRows}) == legacy::RunEnd::Completed;
      },
      [&] {
        if (throughWindow) {
          platform::destroyInstance<DataConversion>();
          platform::destroyInstance<AssetDef>();
          // No event loop runs between iterations, so pending deferred deletions are carried out
          // by hand. This comes before the target folder is removed, and the next iteration starts
          // with new windows.
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          Module1::gDataFolder.clear();
        }
        target.reset();
      });
  state.SetLabel(limitName(mode));
  // Items are assets, not photos: three iterations of the small set count 15,000.
  state.SetItemsProcessed(state.iterations() * kSets[set].assets);
}

void BM_Convert(benchmark::State& state) { convert(state, false); }
void BM_ConvertInWindow(benchmark::State& state) { convert(state, true); }

// Limit of the asset rows: the same three inserts per asset into a new database, in one
// transaction, with nothing read from files.
void BM_LimitInserts(benchmark::State& state) {
  const int assets = kSets[Small].assets;
  std::unique_ptr<QTemporaryDir> target;
  timed(
      state, key("limit", Small, NoPhotos), [&] { target = std::make_unique<QTemporaryDir>(); },
      [&] {
        const QString path = target->path() + QStringLiteral("/stowbook.sqlite");
        // Creating the schema lies inside the timed work, so the limit too starts from an empty
        // folder.
        if (createDatabaseFile(path, schemaStatements()) != QLatin1String("OK")) return false;
        platform::Database db(path);
        db.open();
        db.beginTransaction();
        for (int i = 0; i < assets; ++i) {
          db.execute(QStringLiteral("INSERT INTO tblAssets (cAsset,cFile,cValue,iLocID,iPolicyID,dtPurchased,iCatID) "
                                    "VALUES (?1,?2,?3,?4,?5,?6,?7)"),
                     {QStringLiteral("Asset %1").arg(i), QStringLiteral("k%1").arg(i), QStringLiteral("$1"), 1, 1,
                      QStringLiteral("1/2/2003"), 1});
          // Must be read before the next insert, which would change it; it links the details and
          // custom rows to their asset.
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
          // The id goes last because it is bound to ?13, after the twelve field values.
          custom << id;
          db.execute(QStringLiteral("INSERT INTO tblAssetCustom (cFld1,cFld2,cFld3,cFld4,cFld5,cFld6,cFld7,cFld8,cFld9,"
                                    "cFld10,cFld11,cFld12,iAssetID) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)"),
                     custom);
        }
        return db.commit();
      },
      [&] { target.reset(); });
  state.SetItemsProcessed(state.iterations() * assets);
}

// Limits of the photos: every photo file read whole and written to a new file, and every
// photo's bytes bound whole into a new row, in one transaction.
void BM_LimitPhotos(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  const Set set = static_cast<Set>(state.range(1));
  const SetShape& shape = kSets[set];
  // Must resolve to the same folder that writeDataSet filled.
  const QString photos = QDir(dataSets().withPhotos[set]).absoluteFilePath(QStringLiteral("../photos"));
  std::unique_ptr<QTemporaryDir> target;
  timed(
      state, key("limit", set, mode), [&] { target = std::make_unique<QTemporaryDir>(); },
      [&] {
        const QString path = target->path() + QStringLiteral("/stowbook.sqlite");
        if (mode == PhotoRows) {
          createDatabaseFile(path, schemaStatements());
          platform::Database db(path);
          db.open();
          db.beginTransaction();
          for (int i = 0; i < shape.assets; ++i)
            for (int n = 1; n <= shape.photosPerAsset; ++n) {
              QFile f(photos + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
              f.open(QIODevice::ReadOnly);
              // Only image rows are inserted, with i + 1 standing in for the asset's id. The size
              // is taken from the open file, then the whole content is read and bound.
              db.execute(QStringLiteral("INSERT INTO tblAssetImages (iAssetID,cFilename,iSize,iPos,cImage) VALUES (?1,?2,?3,?4,?5)"),
                         {i + 1, f.fileName(), f.size(), n, f.readAll()});
            }
          return db.commit();
        }
        QDir().mkpath(target->path() + QStringLiteral("/photos"));
        for (int i = 0; i < shape.assets; ++i)
          for (int n = 1; n <= shape.photosPerAsset; ++n) {
            QFile in(photos + QStringLiteral("/k%1-%2.jpg").arg(i).arg(n));
            // Source k0-1.jpg becomes photos/1-1.jpg. Both files close at the end of each pass, so
            // writing out buffered data is timed too.
            QFile out(target->path() + QStringLiteral("/photos/%1-%2.jpg").arg(i + 1).arg(n));
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
            out.write(in.readAll());
          }
        return true;
      },
      [&] { target.reset(); });
  state.SetItemsProcessed(state.iterations() * shape.assets);
}

void printSummary() {
  struct Line {
    const char* what;
    const char* measure;
    Set set;
    Mode mode;
  };
  // Set and mode must match a registered benchmark for a line to appear. Lines with the same
  // wording are told apart by the data set's description printed after it.
  const Line lines[] = {{"Conversion, no photos", "run", Small, NoPhotos},
                        {"Conversion in its window, no photos", "window", Small, NoPhotos},
                        {"Conversion, photos as files", "run", Small, PhotoFiles},
                        {"Conversion in its window, photos as files", "window", Small, PhotoFiles},
                        {"Conversion, photos as rows", "run", Small, PhotoRows},
                        {"Conversion, photos as files", "run", Camera, PhotoFiles},
                        {"Conversion in its window, photos as files", "window", Camera, PhotoFiles},
                        {"Conversion, photos as rows", "run", Camera, PhotoRows}};
  std::printf("\nSummary (medians; ratio = conversion / its limit):\n");
  for (const Line& l : lines) {
    const auto ours = medians().find(key(l.measure, l.set, l.mode));
    const auto limit = medians().find(key("limit", l.set, l.mode));
    // A measure that was filtered out on the command line or failed has no median, and its line is
    // skipped.
    if (ours == medians().end() || limit == medians().end()) continue;
    // Medians are kept in seconds and printed in milliseconds: 3.0 s against a limit of 2.0 s
    // reads 3000 ms, 2000 ms and ratio 1.50x.
    std::printf("  %s, %s: %.0f ms; %s: %.0f ms; ratio %.2fx%s\n", l.what, kSets[l.set].what, ours->second * 1e3,
                limitName(l.mode), limit->second * 1e3, ours->second / limit->second,
                l.mode == PhotoFiles ? " (goal: within 2x)" : "");
  }
}

}  // namespace

// Arguments: mode (0 no photos, 1 photos copied as files, 2 photos stored as rows), set (0 small
// photos, 1 camera-sized photos). Each limit runs right before the conversions it bounds.
BENCHMARK(BM_LimitInserts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixed count of three gives the median three times to choose from and keeps the library from
// picking its own number of these long runs.
BENCHMARK(BM_Convert)->ArgNames({"mode", "set"})->Args({NoPhotos, Small})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInWindow)->ArgNames({"mode", "set"})->Args({NoPhotos, Small})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Each Args adds a separate benchmark, here limit/0/1 and limit/0/2, so both limits are known
// before the conversions that follow.
BENCHMARK(BM_LimitPhotos)->ArgNames({"mode", "set"})->Args({PhotoFiles, Small})->Args({PhotoRows, Small})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->ArgNames({"mode", "set"})->Args({PhotoFiles, Small})->Args({PhotoRows, Small})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInWindow)->ArgNames({"mode", "set"})->Args({PhotoFiles, Small})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitPhotos)->ArgNames({"mode", "set"})->Args({PhotoFiles, Camera})->Args({PhotoRows, Camera})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->ArgNames({"mode", "set"})->Args({PhotoFiles, Camera})->Args({PhotoRows, Camera})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInWindow)->ArgNames({"mode", "set"})->Args({PhotoFiles, Camera})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A platform already set in the environment is kept; otherwise the windows are made without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Takes the library's own options out of argv, so whatever is left over is unknown and ends the
  // program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const SetShape& s : kSets) std::printf("Data set: %s\n", s.what);
  // Writes 15,000 small photos (about 307 MB) and 120 camera-sized ones (about 417 MB) before the
  // first clock starts.
  dataSets();
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
