#include "legacy/Conversion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <utility>

#include "app/Module1.h"
#include "app/Schema.h"
#include "legacy/LegacyModule.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

namespace legacy {

namespace {

using platform::Database;
using platform::Record;

const QString kDbError = QStringLiteral("DB Error: ");

void showDbError(ConversionSink& sink, const QString& message) {
  sink.flush();
  platform::dialogs().notice(kDbError + message);
}

// The rows of one item (an asset with its details, a photo with its bytes) go in together:
// each item is a savepoint, and the items share a transaction that is committed every so
// often, so a large run does not pay for one commit per item.
class ItemBatch {
 public:
  explicit ItemBatch(Database& db) : db_(db) {}
  ItemBatch(const ItemBatch&) = delete;
  ItemBatch& operator=(const ItemBatch&) = delete;

  bool begin() {
    if (!db_.inTransaction()) {
      if (!db_.beginTransaction()) return false;
      began_ = true;
      timer_.start();
    }
    return db_.execute(QStringLiteral("SAVEPOINT conversion_item"));
  }
  // SQLite undoes the whole transaction on some failures (a full disk): every item kept
  // since the last commit is then gone with the failing one. The next item starts afresh.
  bool lost() {
    if (!began_ || db_.inTransaction()) return false;
    began_ = false;
    kept_ = 0;
    timer_.invalidate();
    return true;
  }
  void keep() {
    db_.execute(QStringLiteral("RELEASE conversion_item"));
    ++kept_;
  }
  // Drops the item's rows (the caller has taken the failure's message first).
  void drop() {
    if (db_.inTransaction()) {
      db_.execute(QStringLiteral("ROLLBACK TO conversion_item"));
      db_.execute(QStringLiteral("RELEASE conversion_item"));
    }
  }
  bool due() const { return kept_ >= kItemsPerCommit || (timer_.isValid() && timer_.elapsed() >= kMsPerCommit); }
  // False when the batch could not be committed; its rows are then gone.
  bool commit() {
    kept_ = 0;
    timer_.invalidate();
    const bool began = std::exchange(began_, false);
    if (!db_.inTransaction()) return !began;
    if (db_.commit()) return true;
    db_.rollback();
    return false;
  }

 private:
  static constexpr int kItemsPerCommit = 500;
  static constexpr qint64 kMsPerCommit = 1000;
  Database& db_;
  QElapsedTimer timer_;
  int kept_ = 0;
  bool began_ = false;  // a transaction of this batch is open, as far as it knows
};

// The items kept since the last commit whose rows are gone (a lost batch, a failed commit):
// forget reports each, and none is pending any more.
template <class Item, class Forget>
void forgetAll(std::vector<Item>& kept, const Forget& forget) {
  for (const Item& k : kept) forget(k);
  kept.clear();
}

// Commits the batch; when that fails, the items kept since the last commit are forgotten.
template <class Item, class Forget>
void commitBatch(ItemBatch& batch, Database& db, ConversionSink& sink, std::vector<Item>& kept, const Forget& forget) {
  if (!batch.commit()) {
    showDbError(sink, db.errorMessage());
    forgetAll(kept, forget);
  }
  kept.clear();
}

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
  // A file of another program (or an empty one) opens as a database too; converting into
  // it would fail on every row, one message box each, or write into someone else's tables.
  const ProgramDatabaseCheck check = openProgramDatabase(*db, path);
  if (check.kind == ProgramDatabaseCheck::Kind::NotOurs) db.reset();
  return check.message;
}

CategoryMap convertCategories(Database& db, const CategoryNames& names, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Categories..."), true);
  CategoryMap map{};
  for (int i = 0; i < 30; ++i) {
    const QString& name = names[static_cast<size_t>(i)];
    if (name.isEmpty()) continue;
    const auto found = db.select(QStringLiteral("SELECT iCategoryID FROM tblCategories WHERE cCategory=?1"), {name});
    if (!found) {
      showDbError(sink, db.errorMessage());
      continue;
    }
    if (found->rowCount() > 0) {
      map[static_cast<size_t>(i + 1)] = static_cast<qint32>(found->int64(QStringLiteral("iCategoryID")));
      continue;
    }
    if (!db.insertRecord(QStringLiteral("tblCategories"), {{QStringLiteral("cCategory"), name}})) {
      showDbError(sink, db.errorMessage());
      continue;
    }
    map[static_cast<size_t>(i + 1)] = static_cast<qint32>(db.lastRowId());
  }
  return map;
}

PolicyMap convertPolicies(Database& db, const PolicyValues& v, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Policy information..."), true);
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
  if (!db.insertRecord(QStringLiteral("tblUser"), {{QStringLiteral("cName"), v[0]}, {QStringLiteral("cOrg"), v[1]}}))
    showDbError(sink, db.errorMessage());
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
      showDbError(sink, db.errorMessage());
      continue;
    }
    sink.log(QStringLiteral("Location added: ") + row(0), false);
    map[static_cast<size_t>(count)] = static_cast<qint32>(db.lastRowId());
  }
  return map;
}

namespace {

// The asset's three rows, or none; the new identifier, or 0 with the failure shown.
qint64 writeAsset(Database& db, ItemBatch& batch, const LegacyAssetEntry& e, const LegacyAsset& asset,
                  const ConversionMaps& maps, ConversionSink& sink) {
  if (!batch.begin()) {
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
  if (ok && asset.found) {
    const auto f = [&](int r) -> const QString& { return asset.fields[static_cast<size_t>(r)]; };
    const Record details{{QStringLiteral("cName"), f(field::Name)},
                         {QStringLiteral("cPurchasedFrom"), f(field::WherePurchased)},
                         {QStringLiteral("cDatePurch"), f(field::DatePurchased)},
                         {QStringLiteral("cPrice"), f(field::Price)},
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
  if (!ok) {
    const QString message = db.errorMessage();
    batch.drop();
    showDbError(sink, message);
    return 0;
  }
  batch.keep();
  return id;
}

}  // namespace

std::vector<qint64> convertAssets(Database& db, const QString& folder, const std::vector<LegacyAssetEntry>& entries,
                                  const ConversionMaps& maps, ConversionSink& sink) {
  const int n = static_cast<int>(entries.size());
  sink.log(QStringLiteral("Converting Assets...%1 found.").arg(n), true);
  sink.showProgress(0, n > 0 ? n : 1);
  std::vector<qint64> ids(entries.size(), 0);
  if (n == 0) {
    sink.setProgress(1);
    return ids;
  }
  ItemBatch batch(db);
  std::vector<size_t> uncommitted;
  // Assets whose rows went with a lost batch are named, so none goes missing in silence.
  const auto forget = [&](size_t k) {
    ids[k] = 0;
    sink.log(QStringLiteral("Sorry, asset named '%1' could not be converted.").arg(entries[k].name), false);
  };
  for (int i = 0; i < n; ++i) {
    sink.subStatus(QStringLiteral("Converting %1 of %2").arg(i + 1).arg(n));
    const LegacyAssetEntry& e = entries[static_cast<size_t>(i)];
    if (e.name.isEmpty() || e.key.isEmpty()) continue;
    const LegacyAsset asset = readAsset(folder, e.key);
    storeInModule(e.key, asset);
    ids[static_cast<size_t>(i)] = writeAsset(db, batch, e, asset, maps, sink);
    if (batch.lost()) {
      // Their rows are gone and their identifiers will be given again: no photo may follow them.
      forgetAll(uncommitted, forget);
    } else if (ids[static_cast<size_t>(i)] != 0) {
      uncommitted.push_back(static_cast<size_t>(i));
    }
    sink.setProgress(i + 1);
    if (batch.due()) commitBatch(batch, db, sink, uncommitted, forget);
  }
  commitBatch(batch, db, sink, uncommitted, forget);
  return ids;
}

namespace {

struct PhotoJob {
  qint64 assetId;
  int slot;
  QString name;    // key-N.jpg
  QString source;  // its path in the previous version's photos folder
  qint64 size;
};

// A byte-for-byte copy into a file that must not exist yet: a file already there belongs to
// an asset of this database and is never replaced. A copy that fails midway is removed.
bool copyToNewFile(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const qint64 got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0 || out.write(buffer.constData(), got) != got) {
      ok = false;
      break;
    }
  }
  ok = out.flush() && ok;
  out.close();
  ok = ok && out.error() == QFileDevice::NoError;
  if (!ok) out.remove();
  return ok;
}

QString notImported(const QString& name) {
  return QStringLiteral("Sorry, image named '") + name + QStringLiteral("' could not be imported.");
}

// One photo's row and its bytes (database mode) or its copy (file mode), together. True
// when kept; copiedTo then names the copy (file mode).
bool convertPhoto(Database& db, ItemBatch& batch, const PhotoJob& job, const QString& photosTarget,
                  ConversionSink& sink, QString& copiedTo) {
  sink.log(QStringLiteral("Importing:  ") + job.name + QStringLiteral("..."), true);
  if (!batch.begin()) {
    showDbError(sink, db.errorMessage());
    return false;
  }
  const Record row{{QStringLiteral("iAssetID"), job.assetId},
                   {QStringLiteral("cFilename"), job.name},
                   {QStringLiteral("iSize"), static_cast<qint32>(std::min<qint64>(job.size, std::numeric_limits<qint32>::max()))},
                   {QStringLiteral("iPos"), job.slot}};
  if (!db.insertRecord(QStringLiteral("tblAssetImages"), row)) {
    const QString message = db.errorMessage();
    batch.drop();
    showDbError(sink, message);
    return false;
  }
  bool stored = false;
  const QString nativeSource = platform::nativePath(job.source);
  if (photosTarget.isEmpty()) {
    const qint64 rowId = db.lastRowId();
    QFile file(job.source);
    // Read in small pieces straight into the blob; the picture is never held whole.
    stored = file.open(QIODevice::ReadOnly) &&
             db.writeBlob(QStringLiteral("tblAssetImages"), QStringLiteral("cImage"), rowId, file, file.size(), 1000);
  } else {
    sink.log(QStringLiteral("Looking for:  ") + nativeSource, false);
    const QString target = platform::child(photosTarget, photostore::photoFileName(job.assetId, job.slot));
    stored = copyToNewFile(job.source, target);
    if (stored) copiedTo = target;
  }
  if (!stored) {
    batch.drop();
    sink.log(notImported(job.name), true);
    return false;
  }
  batch.keep();
  if (!photosTarget.isEmpty()) sink.log(QStringLiteral("Image copied:  ") + nativeSource, true);
  return true;
}

}  // namespace

void convertPhotos(Database& db, const QString& folder, const std::vector<LegacyAssetEntry>& entries,
                   const std::vector<qint64>& assetIds, const QString& photosTarget, ConversionSink& sink) {
  sink.log(QStringLiteral("Converting Asset Pictures...this could take some time."), true);
  const int n = static_cast<int>(entries.size());
  sink.showProgress(0, n);
  const QString source = previousPhotosFolder(folder);
  ItemBatch batch(db);
  struct Kept {
    QString name, copy;
  };
  std::vector<Kept> uncommitted;
  // Photos whose rows went with a failed batch are reported, and their copies removed.
  const auto forget = [&](const Kept& k) {
    if (!k.copy.isEmpty()) QFile::remove(k.copy);
    sink.log(notImported(k.name), true);
  };
  for (int i = 0; i < n; ++i) {
    sink.subStatus(QStringLiteral("Transferring images for %1 of %2").arg(i + 1).arg(n));
    const QString& key = entries[static_cast<size_t>(i)].key;
    const qint64 assetId = static_cast<size_t>(i) < assetIds.size() ? assetIds[static_cast<size_t>(i)] : 0;
    if (!key.isEmpty() && assetId != 0 && !source.isEmpty()) {
      for (int slot = 1; slot <= 11; ++slot) {
        const QString name = QStringLiteral("%1-%2.jpg").arg(key).arg(slot);
        if (!platform::isPlainFileName(name)) break;
        const QString path = platform::child(source, name);
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        QString copy;
        if (convertPhoto(db, batch, {assetId, slot, name, path, info.size()}, photosTarget, sink, copy))
          uncommitted.push_back({name, copy});
        else if (batch.lost())
          forgetAll(uncommitted, forget);
      }
    }
    sink.setProgress(i + 1);
    if (batch.due()) commitBatch(batch, db, sink, uncommitted, forget);
  }
  commitBatch(batch, db, sink, uncommitted, forget);
}

RunEnd runConversion(ConversionSink& sink, std::unique_ptr<Database>& db, const RunSettings& settings) {
  sink.log(QStringLiteral("Starting conversion..."), true);
  if (settings.dataFolder.isEmpty()) {
    sink.log(QStringLiteral("Sorry, no data location is set...please choose one under Settings > Preferences first."),
             true);
    return RunEnd::NoDataFolder;
  }
  const QString failure = openConversionDatabase(settings.dataFolder, db);
  if (!failure.isEmpty()) {
    sink.log(failure, true);
    return RunEnd::DatabaseFailed;
  }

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

  ConversionMaps maps;
  const CategoryNames categories = readCategories(platform::child(folder, QStringLiteral("catinfo.dat")));
  storeInModule(categories);
  maps.category = convertCategories(*db, categories, sink);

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

  const std::vector<qint64> ids = convertAssets(*db, folder, list.entries, maps, sink);
  if (!list.entries.empty()) convertPhotos(*db, folder, list.entries, ids, photosTarget, sink);

  sink.log(QStringLiteral("Conversion complete!"), true);
  sink.flush();
  return RunEnd::Completed;
}

}  // namespace legacy
