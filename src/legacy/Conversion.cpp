#include "legacy/Conversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <vector>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "platform/ShareOut.h"
#include "app/Schema.h"
#include "legacy/LegacyModule.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/DiskEntries.h"
#include "platform/EntryMarks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

namespace legacy {

namespace {

using platform::Database;
using platform::Record;

const QString kDbError = QStringLiteral("DB Error: ");

void showDbError(ConversionSink& sink, const QString& message) {
  sink.flush();
  platform::dialogs().notice(kDbError + message);
}

// An asset's three rows go in together or not at all: each asset is a savepoint inside the
// run's transaction.
class ItemSavepoint {
 public:
  explicit ItemSavepoint(Database& db) : db_(db) {}
  bool begin() { return db_.execute(QStringLiteral("SAVEPOINT conversion_item")); }
  bool keep() { return db_.execute(QStringLiteral("RELEASE conversion_item")); }
  // Drops the item's rows (the caller has taken the failure's message first).
  void drop() {
    if (!db_.inTransaction()) return;
    db_.execute(QStringLiteral("ROLLBACK TO conversion_item"));
    db_.execute(QStringLiteral("RELEASE conversion_item"));
  }

 private:
  Database& db_;
};

// After a failed write. SQLite undoes the whole transaction on some failures, and a full
// disk or a failing file fails every later write as well: the run cannot go on with
// anything whole, so it ends and is undone. Other failures (a refused row) leave the item
// out and the run goes on.
void requireTransaction(Database& db, bool inRun) {
  if (!inRun) return;
  if (db.failureEndsWrites() || !db.inTransaction()) throw TransactionLost{};
}

// Runs fn(0) .. fn(n - 1) on every core. fn must touch nothing shared but its own slot.
template <class Fn>
void onEveryCore(size_t n, const Fn& fn) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  platform::shareOut(n, cores, [&](const auto& take) {
    for (size_t i; (i = take()) < n;) fn(i);
  });
}

// The entries are worked through in slices; the next slice's files are read while the
// current one is written.
constexpr size_t kSlice = 256;

}  // namespace

QString previousPhotosFolder(const QString& chosenFolder) {
  if (chosenFolder.isEmpty()) return QString();
  const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(chosenFolder));
  if (QDir(clean).isRoot()) return QString();
  const QString parent = platform::parentFolder(clean);
  return parent.isEmpty() ? QString() : platform::child(parent, QStringLiteral("photos"));
}

QString openConversionDatabase(const QString& dataFolder, std::unique_ptr<Database>& db) {
  const QString path = platform::child(dataFolder, Module1::gDbFileName);
  db.reset();
  if (!QFileInfo::exists(path)) {
    const QString answer = createDatabaseFile(path, schemaStatements());
    if (answer != QLatin1String("OK")) return answer;
    Module1::gDbCreated = true;
  }
  db = std::make_unique<Database>(path);
  // A file of another program opens as a database too; converting into it would fail on
  // every row, one message box each, or write into someone else's tables. One holding no
  // schema at all (a run or set-up killed while making it) is taken as new.
  bool made = false;
  const ProgramDatabaseCheck check = openProgramDatabaseTakingBlank(*db, path, &made);
  if (made) Module1::gDbCreated = true;
  if (check.kind == ProgramDatabaseCheck::Kind::NotOurs || check.kind == ProgramDatabaseCheck::Kind::Blank) db.reset();
  if (!check.usable()) return check.message;
  // The conversion writes purchase dates: into a database of an earlier version they would
  // be stored as numbers.
  const SchemaUpgrade upgrade = upgradeProgramDatabase(*db);
  if (!upgrade.ok) return QStringLiteral("Sorry, the database could not be brought up to date: ") + upgrade.error;
  return {};
}

CategoryMap convertCategories(Database& db, const CategoryNames& names, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Categories..."), true);
  const bool inRun = db.inTransaction();
  CategoryMap map{};
  for (int i = 0; i < 30; ++i) {
    const QString& name = names[static_cast<size_t>(i)];
    if (name.isEmpty()) continue;
    const auto found = db.select(QStringLiteral("SELECT iCategoryID FROM tblCategories WHERE cCategory=?1"), {name});
    if (!found) {
      requireTransaction(db, inRun);
      showDbError(sink, db.errorMessage());
      continue;
    }
    if (found->rowCount() > 0) {
      map[static_cast<size_t>(i + 1)] = static_cast<qint32>(found->int64(QStringLiteral("iCategoryID")));
      continue;
    }
    if (!db.insertRecord(QStringLiteral("tblCategories"), {{QStringLiteral("cCategory"), name}})) {
      requireTransaction(db, inRun);
      showDbError(sink, db.errorMessage());
      continue;
    }
    map[static_cast<size_t>(i + 1)] = static_cast<qint32>(db.lastRowId());
  }
  return map;
}

PolicyMap convertPolicies(Database& db, const PolicyValues& v, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Policy information..."), true);
  const bool inRun = db.inTransaction();
  PolicyMap map{};
  int count = 0;
  for (int n = 1; n <= 5; ++n) {
    const int b = 13 * (n - 1);
    const auto row = [&](int r) -> const QString& { return v[static_cast<size_t>(b + r)]; };
    if (row(0).isEmpty() && row(1).isEmpty() && row(10).isEmpty() && row(11).isEmpty() && row(12).isEmpty())
      continue;
    const Record company{{QStringLiteral("cOrg"), row(0)},     {QStringLiteral("cAgent"), row(1)},
                         {QStringLiteral("cAddress1"), row(2)}, {QStringLiteral("cAddress2"), row(3)},
                         {QStringLiteral("cCity"), row(4)},     {QStringLiteral("cState"), row(5)},
                         {QStringLiteral("cCountry"), row(6)},  {QStringLiteral("cZipcode"), row(7)},
                         {QStringLiteral("cPhone"), row(8)},    {QStringLiteral("cEmail"), QString()},
                         {QStringLiteral("cWebsite"), row(9)}};
    qint64 companyId = 0;
    if (db.insertRecord(QStringLiteral("tblInsCompanies"), company)) {
      companyId = db.lastRowId();
      sink.log(QStringLiteral("Insurance company added: ") + row(0), false);
    } else {
      requireTransaction(db, inRun);
      showDbError(sink, db.errorMessage());
    }
    for (int j = 1; j <= 3; ++j) {
      const QString& number = row(9 + j);
      if (number.isEmpty()) continue;
      // The previous version numbers its policies in this order; a policy that cannot be
      // written still uses up its number, so the later ones keep theirs.
      ++count;
      if (companyId == 0) continue;
      const Record policy{{QStringLiteral("cPolicyNum"), number}, {QStringLiteral("iInsCompID"), companyId}};
      if (!db.insertRecord(QStringLiteral("tblInsPolicies"), policy)) {
        requireTransaction(db, inRun);
        showDbError(sink, db.errorMessage());
        continue;
      }
      map[static_cast<size_t>(count)] = static_cast<qint32>(db.lastRowId());
    }
  }
  return map;
}

LocationMap convertLocations(Database& db, const LocationValues& v, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Location information..."), true);
  const bool inRun = db.inTransaction();
  if (!db.insertRecord(QStringLiteral("tblUser"), {{QStringLiteral("cName"), v[0]}, {QStringLiteral("cOrg"), v[1]}})) {
    requireTransaction(db, inRun);
    showDbError(sink, db.errorMessage());
  }
  LocationMap map{};
  int count = 0;
  for (int k = 1; k <= 5; ++k) {
    const int b = 2 + 10 * (k - 1);
    const auto row = [&](int r) -> const QString& { return v[static_cast<size_t>(b + r)]; };
    if (row(0).isEmpty() && row(1).isEmpty() && row(2).isEmpty() && row(3).isEmpty()) continue;
    ++count;  // numbered as the previous version numbers them, written or not
    const Record location{{QStringLiteral("cName"), row(0)},     {QStringLiteral("cAddress1"), row(1)},
                          {QStringLiteral("cAddress2"), row(2)}, {QStringLiteral("cCity"), row(3)},
                          {QStringLiteral("cState"), row(4)},    {QStringLiteral("cCountry"), row(5)},
                          {QStringLiteral("cZipcode"), row(6)},  {QStringLiteral("cPhone"), row(7)},
                          {QStringLiteral("cEmail"), row(8)},    {QStringLiteral("cImage"), row(9)}};
    if (!db.insertRecord(QStringLiteral("tblLocations"), location)) {
      requireTransaction(db, inRun);
      showDbError(sink, db.errorMessage());
      continue;
    }
    sink.log(QStringLiteral("Location added: ") + row(0), false);
    map[static_cast<size_t>(count)] = static_cast<qint32>(db.lastRowId());
  }
  return map;
}

namespace {

QString notConverted(const QString& name) {
  return QStringLiteral("Sorry, asset named '%1' could not be converted.").arg(name);
}

// An entry of the asset list that names no asset file or no asset is passed over.
QString notListed(const LegacyAssetEntry& e) {
  if (!e.name.isEmpty())
    return QStringLiteral("Sorry, asset named '%1' has no file key and could not be converted.").arg(e.name);
  if (!e.key.isEmpty())
    return QStringLiteral("Sorry, the asset with the file key '%1' has no name and could not be converted.").arg(e.key);
  return QStringLiteral("Sorry, an entry of the asset list without a name or a file key could not be converted.");
}

// The asset's three rows, or none; the new identifier, or 0 with the failure shown.
qint64 writeAsset(Database& db, bool inRun, const LegacyAssetEntry& e, const LegacyAsset& asset,
                  const ConversionMaps& maps, ConversionSink& sink) {
  ItemSavepoint item(db);
  if (!item.begin()) {
    requireTransaction(db, inRun);
    showDbError(sink, db.errorMessage());
    return 0;
  }
  const Record main{{QStringLiteral("cAsset"), e.name},
                    {QStringLiteral("cFile"), e.key},
                    {QStringLiteral("cValue"), e.value},
                    {QStringLiteral("iLocID"), mappedId(e.location, maps.location, 5)},
                    {QStringLiteral("iPolicyID"), mappedId(e.policy, maps.policy, 15)},
                    {QStringLiteral("dtPurchased"), e.purchased},
                    {QStringLiteral("iCatID"), mappedId(e.category, maps.category, 30)}};
  bool ok = db.insertRecord(QStringLiteral("tblAssets"), main);
  const qint64 id = ok ? db.lastRowId() : 0;
  // An asset without its own file (the previous version may not have written one) still gets
  // its details and custom rows: the list and the reports join them, and an asset without
  // them would be converted yet never shown. Whatever of them the asset list holds is taken
  // from it: the list shows the price, and a first save writes the name and date back.
  if (ok) {
    const auto f = [&](int r) -> const QString& { return asset.fields[static_cast<size_t>(r)]; };
    const bool fileRead = asset.found && !asset.unreadable && !asset.outside;
    const Record details{{QStringLiteral("cName"), fileRead ? f(field::Name) : e.name},
                         {QStringLiteral("cPurchasedFrom"), f(field::WherePurchased)},
                         {QStringLiteral("cDatePurch"), fileRead ? f(field::DatePurchased) : e.purchased},
                         {QStringLiteral("cPrice"), fileRead ? f(field::Price) : e.value},
                         {QStringLiteral("cDescription"), f(field::Description)},
                         {QStringLiteral("cSerial"), f(field::Serial)},
                         {QStringLiteral("cModel"), f(field::Model)},
                         {QStringLiteral("cRoom"), f(field::Room)},
                         {QStringLiteral("cReplacementCost"), f(field::ReplacementCost)},
                         {QStringLiteral("cWilledTo"), f(field::AssetNum)},
                         {QStringLiteral("cOther"), f(field::Other)},
                         {QStringLiteral("bAppraisal"), f(field::Appraisal) == QLatin1String("1")},
                         {QStringLiteral("bReceipt"), f(field::Receipt) == QLatin1String("1")},
                         {QStringLiteral("iAssetID"), id}};
    ok = db.insertRecord(QStringLiteral("tblAssetDetails"), details);
    if (ok) {
      Record custom;
      for (int c = 0; c < 12; ++c)
        custom.emplace_back(QStringLiteral("cFld%1").arg(c + 1), asset.custom[static_cast<size_t>(c)]);
      custom.emplace_back(QStringLiteral("iAssetID"), id);
      ok = db.insertRecord(QStringLiteral("tblAssetCustom"), custom);
    }
  }
  if (ok) ok = item.keep();
  if (!ok) {
    const QString message = db.errorMessage();
    requireTransaction(db, inRun);
    item.drop();
    showDbError(sink, message);
    sink.log(notConverted(e.name), true);
    return 0;
  }
  return id;
}

}  // namespace

std::vector<qint64> convertAssets(Database& db, const QString& folder, const std::vector<LegacyAssetEntry>& entries,
                                  const ConversionMaps& maps, ConversionSink& sink, qint64 announced) {
  const int n = static_cast<int>(entries.size());
  sink.log(QStringLiteral("Converting Assets...%1 found.").arg(n), true);
  if (announced >= 0 && announced != n)
    sink.log(QStringLiteral("The asset list announces %1 assets, but holds %2.").arg(announced).arg(n), true);
  sink.showProgress(0, n > 0 ? n : 1);
  std::vector<qint64> ids(entries.size(), 0);
  if (n == 0) {
    sink.setProgress(1);
    return ids;
  }
  const bool inRun = db.inTransaction();
  // Reading and parsing the asset files is most of the phase's work and needs nothing of
  // the database, so it runs on every core, a slice ahead of the writes.
  const auto readSlice = [&entries, &folder](size_t from) {
    std::vector<LegacyAsset> slice(std::min(kSlice, entries.size() - from));
    onEveryCore(slice.size(), [&](size_t j) {
      const LegacyAssetEntry& e = entries[from + j];
      if (!e.name.isEmpty() && !e.key.isEmpty()) slice[j] = readAsset(folder, e.key);
    });
    return slice;
  };
  std::future<std::vector<LegacyAsset>> ahead = std::async(std::launch::async, readSlice, size_t{0});
  std::vector<LegacyAsset> slice;
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i) % kSlice;
    if (at == 0) {
      slice = ahead.get();
      if (static_cast<size_t>(i) + kSlice < entries.size())
        ahead = std::async(std::launch::async, readSlice, static_cast<size_t>(i) + kSlice);
    }
    sink.subStatus(QStringLiteral("Converting %1 of %2").arg(i + 1).arg(n));
    const LegacyAssetEntry& e = entries[static_cast<size_t>(i)];
    if (e.name.isEmpty() || e.key.isEmpty()) {
      sink.log(notListed(e), true);
      continue;
    }
    const LegacyAsset& asset = slice[at];
    storeInModule(e.key, asset);
    if (asset.outside)
      sink.log(QStringLiteral("Sorry, the files of asset named '%1' lie outside the chosen folder and were not read.")
                   .arg(e.name),
               true);
    if (asset.unreadable)
      sink.log(QStringLiteral("Sorry, the file of asset named '%1' could not be read; it was converted without "
                              "its details.")
                   .arg(e.name),
               true);
    if (asset.customUnreadable)
      sink.log(QStringLiteral("Sorry, the custom fields of asset named '%1' could not be read.").arg(e.name), true);
    ids[static_cast<size_t>(i)] = writeAsset(db, inRun, e, asset, maps, sink);
    sink.setProgress(i + 1);
  }
  return ids;
}

namespace {

struct PhotoJob {
  qint64 assetId;
  int slot;
  QString name;    // key-N.jpg
  QString source;  // its path in the previous version's photos folder
  qint64 size;
  bool copied = false;  // file mode: its copy is staged
};

QString notImported(const QString& name) {
  return QStringLiteral("Sorry, image named '") + name + QStringLiteral("' could not be imported.");
}

// One photo's row and its bytes (database mode) or its staged copy (file mode), together:
// a photo whose bytes could not be stored keeps no row, and one whose row could not be
// written keeps no copy.
void convertPhoto(Database& db, bool inRun, const PhotoJob& job, PhotoStaging* staging, ConversionSink& sink) {
  sink.log(QStringLiteral("Importing:  ") + job.name + QStringLiteral("..."), true);
  const QString nativeSource = platform::nativePath(job.source);
  if (staging != nullptr) {
    sink.log(QStringLiteral("Looking for:  ") + nativeSource, false);
    // The copy was made ahead; without it the photo gets no row.
    if (!job.copied) {
      sink.log(notImported(job.name), true);
      return;
    }
  }
  const Record row{{QStringLiteral("iAssetID"), job.assetId},
                   {QStringLiteral("cFilename"), job.name},
                   {QStringLiteral("iSize"), static_cast<qint32>(std::min<qint64>(job.size, std::numeric_limits<qint32>::max()))},
                   {QStringLiteral("iPos"), job.slot}};
  if (!db.insertRecord(QStringLiteral("tblAssetImages"), row)) {
    const QString message = db.errorMessage();
    requireTransaction(db, inRun);
    if (staging != nullptr) staging->removeCopy(job.assetId, job.slot);
    showDbError(sink, message);
    return;
  }
  if (staging != nullptr) {
    sink.log(QStringLiteral("Image copied:  ") + nativeSource, true);
    return;
  }
  const qint64 rowId = db.lastRowId();
  QFile file(job.source);
  // Read in small pieces straight into the blob; the picture is never held whole. The blob
  // is written as one change: a failure leaves the row as inserted, which is then removed.
  if (file.open(QIODevice::ReadOnly) &&
      db.writeBlob(QStringLiteral("tblAssetImages"), QStringLiteral("cImage"), rowId, file, file.size(), 1000))
    return;
  requireTransaction(db, inRun);
  if (!db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE rowid = ?1"), {rowId})) requireTransaction(db, inRun);
  sink.log(notImported(job.name), true);
}

}  // namespace

void convertPhotos(Database& db, const QString& folder, const std::vector<LegacyAssetEntry>& entries,
                   const std::vector<qint64>& assetIds, PhotoStaging* staging, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Asset Pictures...this could take some time."), true);
  const int n = static_cast<int>(entries.size());
  sink.showProgress(0, n);
  const QString source = previousPhotosFolder(folder);
  const bool inRun = db.inTransaction();
  // Finding an entry's photos and, in file mode, copying them need nothing of the database:
  // that runs on every core, a slice ahead of the rows.
  const auto findSlice = [&](size_t from) {
    std::vector<std::vector<PhotoJob>> jobs(std::min(kSlice, entries.size() - from));
    onEveryCore(jobs.size(), [&](size_t j) {
      const size_t i = from + j;
      const QString& key = entries[i].key;
      const qint64 assetId = i < assetIds.size() ? assetIds[i] : 0;
      if (key.isEmpty() || assetId == 0 || source.isEmpty()) return;
      for (int slot = 1; slot <= 11; ++slot) {
        const QString name = QStringLiteral("%1-%2.jpg").arg(key).arg(slot);
        if (!isNameInFolder(name)) break;
        const QString path = platform::child(source, name);
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        PhotoJob job{assetId, slot, name, path, info.size()};
        if (staging != nullptr) job.copied = staging->copyIn(path, assetId, slot);
        jobs[j].push_back(std::move(job));
      }
    });
    return jobs;
  };
  std::future<std::vector<std::vector<PhotoJob>>> ahead;
  if (n > 0) ahead = std::async(std::launch::async, findSlice, size_t{0});
  std::vector<std::vector<PhotoJob>> slice;
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i) % kSlice;
    if (at == 0) {
      slice = ahead.get();
      if (static_cast<size_t>(i) + kSlice < entries.size())
        ahead = std::async(std::launch::async, findSlice, static_cast<size_t>(i) + kSlice);
    }
    sink.subStatus(QStringLiteral("Transferring images for %1 of %2").arg(i + 1).arg(n));
    for (const PhotoJob& job : slice[at]) convertPhoto(db, inRun, job, staging, sink);
    sink.setProgress(i + 1);
  }
}


RunEnd runConversion(ConversionSink& sink, std::unique_ptr<Database>& db, const RunSettings& settings) {
  sink.log(QStringLiteral("Starting conversion..."), true);
  if (settings.dataFolder.isEmpty()) {
    sink.log(Module1::noDataFolderText(QStringLiteral(
                 "Sorry, no data location is set...please choose one under Settings > Preferences first.")),
             true);
    return RunEnd::NoDataFolder;
  }
  const QString failure = openConversionDatabase(settings.dataFolder, db);
  if (!failure.isEmpty()) {
    sink.log(failure, true);
    return RunEnd::DatabaseFailed;
  }
  // What a run cut short after its commit left is finished first: preparing this run's copies
  // clears the staging folder.
  sink.flush();
  if (!finishConversionPhotos(settings.dataFolder, *db)) {
    sink.log(QStringLiteral("Sorry, the photos folder could not be prepared: ") +
                 platform::nativePath(PhotoStaging::folderFor(settings.dataFolder)),
             true);
    return RunEnd::PhotosFolderFailed;
  }
  if (settings.onDatabaseOpen) settings.onDatabaseOpen(*db);

  QString photosTarget;
  if (!settings.imagesInDatabase) {
    photosTarget = photostore::photosFolder(settings.dataFolder);
    if (!QDir().mkpath(photosTarget) || !QFileInfo(photosTarget).isDir()) {
      sink.log(QStringLiteral("Sorry, the photos folder could not be created: ") + platform::nativePath(photosTarget),
               true);
      return RunEnd::PhotosFolderFailed;
    }
  }

  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Where is your old data?");
  request.prompt = QStringLiteral("Select the location of your old data:");
  request.initialFolder = platform::desktopFolder();
  sink.flush();
  const QString folder = platform::dialogs().chooseFolder(request);
  if (folder.isEmpty()) return RunEnd::Cancelled;

  const QString assetList = platform::child(folder, QStringLiteral("assets.dat"));
  if (!QFileInfo(assetList).isFile()) {
    sink.flush();
    platform::dialogs().notice(QStringLiteral("Sorry, no data was found in the location you selected!"));
    return RunEnd::NoAssetList;
  }

  // The staging folder's token is committed before the run's transaction begins, and the
  // folder is discarded after that transaction is undone.
  std::optional<PhotoStaging> staging;
  if (!settings.imagesInDatabase) {
    staging.emplace(settings.dataFolder);
    if (!staging->prepare(*db)) {
      if (!staging->databaseError().isEmpty()) {
        showDbError(sink, staging->databaseError());
        sink.log(QStringLiteral("Sorry, the conversion could not be completed; nothing was converted."), true);
        return RunEnd::Failed;
      }
      sink.log(staging->foundForeign() ? foreignStagingMessage(settings.dataFolder)
                                       : QStringLiteral("Sorry, the photos folder could not be prepared: ") +
                                             platform::nativePath(PhotoStaging::folderFor(settings.dataFolder)),
               true);
      return RunEnd::Failed;
    }
  }
  // The whole run is one transaction: until it is committed nothing of it is in the
  // database, and a run that ends any other way (an error, a fault, the program killed)
  // leaves the database and the photos folder as they were.
  platform::Transaction transaction(*db);
  if (!transaction.ok()) {
    sink.log(kDbError + db->errorMessage(), true);
    return RunEnd::Failed;
  }
  const auto undone = [&](const QString& message) {
    transaction.rollback();
    if (staging) staging->discard();
    showDbError(sink, message);
    sink.log(QStringLiteral("Sorry, the conversion could not be completed; nothing was converted."), true);
    return RunEnd::Failed;
  };

  try {
    ConversionMaps maps;
    QStringList categoriesBeyond;
    const CategoryNames categories =
        readCategories(platform::child(folder, QStringLiteral("catinfo.dat")), &categoriesBeyond);
    storeInModule(categories);
    maps.category = convertCategories(*db, categories, sink);
    // The previous version's assets can name only the first 30; the rest would vanish unsaid.
    for (const QString& name : categoriesBeyond)
      sink.log(QStringLiteral("Sorry, category named '%1' could not be converted: only the first 30 categories are.")
                   .arg(name),
               true);

    Module1::gSelectedItem = folder;
    LegacyAssetList list;
    if (!readAssetList(assetList, list)) {
      sink.flush();
      platform::dialogs().notice(QStringLiteral("That folder/file does not exist"));
    }
    storeInModule(list);

    const PolicyValues policies = readPolicies(folder);
    storeInModule(policies);
    maps.policy = convertPolicies(*db, policies, sink);

    const LocationValues locations = readLocations(folder);
    storeInModule(locations);
    maps.location = convertLocations(*db, locations, sink);

    const std::vector<qint64> ids =
        convertAssets(*db, folder, list.entries, maps, sink, list.counted ? list.announced : -1);
    if (!list.entries.empty()) convertPhotos(*db, folder, list.entries, ids, staging ? &*staging : nullptr, sink);
  } catch (const TransactionLost&) {
    return undone(db->errorMessage());
  }
  // A transaction SQLite undid on its own "commits" as nothing at all.
  if (!db->inTransaction()) return undone(db->errorMessage());
  if (!transaction.commit()) return undone(db->errorMessage());
  sink.committed();

  if (staging) {
    // The rows are in: each copy goes to its name. One that cannot (its name was taken
    // meanwhile) is reported and its row removed, so no row points to a missing file. A run
    // cut short here leaves the rest to the next opening of the folder.
    staging->keep();
    const StagedPhotosEnd placed =
        placeStagedPhotos(*staging, *db, [&](int done, int total) { sink.photoPlaced(done, total); });
    for (const QString& name : placed.givenUp) sink.log(notImported(name), true);
    for (const QString& name : placed.held)
      sink.log(QStringLiteral("Sorry, image named '%1' could not be put in the photos folder yet; the next start "
                              "tries again.")
                   .arg(name),
               true);
  }

  sink.log(QStringLiteral("Conversion complete!"), true);
  sink.flush();
  return RunEnd::Completed;
}

}  // namespace legacy
