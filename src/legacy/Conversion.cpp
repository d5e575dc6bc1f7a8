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
  // A file of another program (or an empty one) opens as a database too; converting into
  // it would fail on every row, one message box each, or write into someone else's tables.
  const ProgramDatabaseCheck check = openProgramDatabase(*db, path);
  if (check.kind == ProgramDatabaseCheck::Kind::NotOurs) db.reset();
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

// A byte-for-byte copy into a file that must not exist yet, every write checked; a copy
// that fails midway is removed.
bool copyToNewFile(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return false;
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const qint64 got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0 || out.write(buffer.constData(), got) != got) {
      ok = false;
      break;
    }
  }
  out.close();
  ok = ok && out.error() == QFileDevice::NoError;
  if (!ok) out.remove();
  return ok;
}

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

namespace {

const QString kStagingName = QStringLiteral(".conversion-photos");
// No user and no other program writes this attribute; its value ties the folder to its own
// name and to the data folder it was made in, so that a copy of it elsewhere carries no
// valid mark.
constexpr char kStagingMark[] = "user.stowbook.conversion-staging";
constexpr qsizetype kLongestMark = 256;
// Where no attribute can be put (FAT, some network mounts) the folder is proven by a file the
// run writes in it first, holding a random token that the data folder's database recorded
// before the folder was made: a folder of the user's, or one brought over from another data
// folder, holds no token this database recorded.
const QString kTokenName = QStringLiteral(".conversion-run");
const QString kTokenTable = QStringLiteral("stowbook_conversion_staging");
constexpr char kTokenTitle[] = "Stowbook conversion photos";
// The program's token file is its title line and 32 hexadecimal digits, 60 bytes; a larger
// file (or temporary of one) is no token of ours and is not read further.
constexpr qint64 kLongestTokenFile = 256;

// The data folder, open; -1 when it cannot be.
int openFolder(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QByteArray stagingMark(int dataFd) {
  struct stat st {};
  if (::fstat(dataFd, &st) != 0) return {};
  return kStagingName.toUtf8() + '/' + QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
         QByteArray::number(static_cast<qulonglong>(st.st_ino));
}

std::atomic<bool> gMarksAllowed{true};

bool putStagingMark(int fd, int dataFd) {
  return gMarksAllowed && platform::putMark(fd, kStagingMark, stagingMark(dataFd));
}

QByteArray tokenFileBytes(const QByteArray& token) { return QByteArray(kTokenTitle) + '\n' + token + '\n'; }

QByteArray newToken() {
  QByteArray token;
  for (int i = 0; i < 2; ++i)
    token += QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
  return token;
}

// The tokens the database recorded for staging folders; nullopt when it cannot tell.
std::optional<QList<QByteArray>> recordedTokens(Database& db) {
  QList<QByteArray> tokens;
  qint64 tables = 0;
  if (!db.forEachRow(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                     {kTokenTable}, [&](const platform::RowView& row) { tables = row.int64(0); }))
    return std::nullopt;
  if (tables == 0) return tokens;
  if (!db.forEachRow(QStringLiteral("SELECT cToken FROM ") + kTokenTable, {},
                     [&](const platform::RowView& row) { tokens << row.text(0).toByteArray(); }))
    return std::nullopt;
  return tokens;
}

// Recorded before the folder is made (a commit of its own, outside any run's transaction), so
// that no moment leaves a token file whose token the database does not hold.
bool recordToken(Database& db, const QByteArray& token) {
  return db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTokenTable +
                    QStringLiteral(" (cToken TEXT PRIMARY KEY NOT NULL)")) &&
         db.execute(QStringLiteral("INSERT INTO ") + kTokenTable + QStringLiteral(" (cToken) VALUES (?1)"),
                    {QString::fromLatin1(token)});
}

// After the folder is gone; a kill before leaves a row that the next staging folder made drops.
void forgetToken(Database& db, const QByteArray& token) {
  if (!token.isEmpty() && !db.inTransaction())
    db.execute(QStringLiteral("DELETE FROM ") + kTokenTable + QStringLiteral(" WHERE cToken = ?1"),
               {QString::fromLatin1(token)});
}

// The bytes of the regular file name in the folder fd, no larger than limit, read without
// following a link; nullopt (errno ENOENT when it is missing) otherwise.
std::optional<QByteArray> readSmallFile(int fd, const QByteArray& name, qint64 limit) {
  const int file = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct stat st {};
  std::optional<QByteArray> bytes;
  if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
    QByteArray buffer(static_cast<qsizetype>(limit) + 1, '\0');
    const ssize_t n = ::read(file, buffer.data(), static_cast<size_t>(buffer.size()));
    if (n >= 0 && n <= limit) bytes = buffer.left(n);
  }
  ::close(file);
  if (!bytes) errno = EINVAL;
  return bytes;
}

enum class Staging { Absent, Ours, Unstarted, Held, NotOurs, Unknown };

// Removes the emptied staging folder fd from the data folder dataFd, when its name is still
// its own (rmdir takes only an empty folder).
void removeStaging(int fd, int dataFd) {
  struct stat named {}, held {};
  const QByteArray name = kStagingName.toUtf8();
  if (::fstatat(dataFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    ::unlinkat(dataFd, name.constData(), AT_REMOVEDIR);
}

// What the folder fd proves to be by its token: Ours (*token set) when its token file holds a
// token the database recorded; Unstarted when it holds nothing, or nothing but the safe
// writer's temporaries of the token file, each holding the start of such a file (a run killed
// before its token file had its name; nothing else is written there before it has). Unknown
// when the database cannot tell. *starts gets the temporaries of an unstarted one.
Staging provenByToken(int fd, Database& db, QByteArray* token, std::vector<QByteArray>* starts) {
  const std::optional<QList<QByteArray>> tokens = recordedTokens(db);
  if (!tokens) return Staging::Unknown;
  const QByteArray tokenName = QFile::encodeName(kTokenName);
  if (const std::optional<QByteArray> bytes = readSmallFile(fd, tokenName, kLongestTokenFile)) {
    for (const QByteArray& t : *tokens)
      if (*bytes == tokenFileBytes(t)) {
        *token = t;
        return Staging::Ours;
      }
    return Staging::NotOurs;
  }
  if (errno != ENOENT) return Staging::NotOurs;
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(fd);
  if (!names) return Staging::Unknown;
  for (const QByteArray& name : *names) {
    struct stat st {};
    if (!platform::isWholeFileTemporary(name, tokenName) || ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_nlink != 1)
      return Staging::NotOurs;
    const std::optional<QByteArray> bytes = readSmallFile(fd, name, kLongestTokenFile);
    const bool start = bytes && std::any_of(tokens->begin(), tokens->end(), [&](const QByteArray& t) {
                         return tokenFileBytes(t).startsWith(*bytes);
                       });
    if (!start) return Staging::NotOurs;
  }
  *starts = *names;
  return Staging::Unstarted;
}

// Opens the staging folder of the data folder dataFd when it is the program's: a real folder
// of this user carrying the mark written for it there or (given the database) the token file
// of a token the database recorded, that no run holds. On Ours and Unstarted, *fd is open and
// locked, the caller's to close; *token is the folder's token (empty for one proven by its
// mark alone). An unstarted one is removed here.
Staging openOwnStaging(int dataFd, Database* db, int* fd, QByteArray* token) {
  *fd = -1;
  token->clear();
  std::vector<QByteArray> starts;
  const QByteArray name = kStagingName.toUtf8();
  struct stat st {};
  if (::fstatat(dataFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Staging::Absent : Staging::NotOurs;
  const int folder = platform::openOwnEntry(dataFd, name, platform::OwnKind::FileOrFolder);
  if (folder < 0) return Staging::NotOurs;
  struct stat held {};
  Staging found = Staging::NotOurs;
  if (::fstat(folder, &held) == 0 && S_ISDIR(held.st_mode)) {
    const QByteArray expected = stagingMark(dataFd);
    const bool marked =
        !expected.isEmpty() && platform::readMark(folder, kStagingMark, kLongestMark) == std::optional(expected);
    if (db != nullptr) found = provenByToken(folder, *db, token, &starts);
    // A folder an earlier version marked holds no token file, and a mark proves it whole.
    if (marked) found = Staging::Ours;
  }
  if (found == Staging::Ours || found == Staging::Unstarted) {
    if (platform::lockUnheld(folder)) {
      *fd = folder;
      if (found == Staging::Unstarted) {
        // Only what was looked at goes; the folder itself only while nothing else is in it.
        for (const QByteArray& start : starts) ::unlinkat(folder, start.constData(), 0);
        removeStaging(folder, dataFd);
      }
      return found;
    }
    found = Staging::Held;
  }
  ::close(folder);
  return found;
}

// Removes what the staging folder fd holds, but the names in keep.
void emptyStaging(int fd, const QString& path, const QSet<QString>& keep = {}) {
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(fd);
  if (!names) return;
  for (const QByteArray& name : *names) {
    if (keep.contains(QFile::decodeName(name))) continue;
    struct stat st {};
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      QDir(platform::child(path, QFile::decodeName(name))).removeRecursively();
    else
      ::unlinkat(fd, name.constData(), 0);
  }
}

void removeStaging(int fd, const QString& dataFolder) {
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return;
  removeStaging(fd, dataFd);
  ::close(dataFd);
}

// Empties and removes the held staging folder fd; its token file goes last, so that a removal
// cut short leaves a folder still proven the program's, and the token's row after the folder.
// False when the folder is still there.
bool removeWholeStaging(int fd, const QString& dataFolder, Database* db, const QByteArray& token) {
  const QString folder = PhotoStaging::folderFor(dataFolder);
  emptyStaging(fd, folder, {kTokenName});
  const std::optional<std::vector<QByteArray>> left = platform::namesIn(fd);
  if (!left || left->size() > 1 || (left->size() == 1 && left->front() != QFile::encodeName(kTokenName))) return false;
  ::unlinkat(fd, QFile::encodeName(kTokenName).constData(), 0);
  removeStaging(fd, dataFolder);
  if (QFileInfo::exists(folder)) return false;
  if (db != nullptr) forgetToken(*db, token);
  return true;
}

}  // namespace

PhotoStaging::PhotoStaging(const QString& dataFolder)
    : dataFolder_(dataFolder), photos_(photostore::photosFolder(dataFolder)), folder_(folderFor(dataFolder)) {}

PhotoStaging::~PhotoStaging() {
  if (!kept_) discard();
  if (fd_ >= 0) ::close(fd_);
}

QString PhotoStaging::folderFor(const QString& dataFolder) {
  return dataFolder.isEmpty() ? QString() : platform::child(dataFolder, kStagingName);
}

bool PhotoStaging::markAsOwn(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return false;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return false;
  const int fd = platform::openOwnEntry(dataFd, kStagingName.toUtf8(), platform::OwnKind::FileOrFolder);
  bool marked = fd >= 0 && putStagingMark(fd, dataFd);
  if (fd >= 0) ::close(fd);
  ::close(dataFd);
  Database db(platform::child(dataFolder, Module1::gDbFileName));
  const QByteArray token = newToken();
  QString why;
  if (fd >= 0 && db.open() && recordToken(db, token))
    marked = platform::writeWholeFile(platform::child(folderFor(dataFolder), kTokenName), tokenFileBytes(token), &why) ||
             marked;
  return marked;
}

bool PhotoStaging::prepare(Database& db) {
  foreign_ = false;
  databaseError_.clear();
  if (folder_.isEmpty() || fd_ >= 0) return fd_ >= 0;
  const int dataFd = openFolder(dataFolder_);
  if (dataFd < 0) return false;
  const auto done = [&](bool ok) {
    ::close(dataFd);
    return ok;
  };
  int fd = -1;
  QByteArray token;
  const Staging found = openOwnStaging(dataFd, &db, &fd, &token);
  switch (found) {
    case Staging::Ours:
      // A run that was never committed left it (the committed ones' copies were placed before
      // this run began): what it holds goes, but its token.
      emptyStaging(fd, folder_, {kTokenName});
      fd_ = fd;
      db_ = &db;
      token_ = token;
      return done(true);
    case Staging::Unstarted:
      // Nothing of any run was in it: it went, and this run makes its own.
      ::close(fd);
      break;
    case Staging::Absent:
      break;
    case Staging::NotOurs:
      foreign_ = true;
      return done(false);
    case Staging::Held:
    case Staging::Unknown:
      return done(false);
  }
  token = newToken();
  if (!recordToken(db, token)) {
    databaseError_ = db.errorMessage();
    return done(false);
  }
  const QByteArray name = kStagingName.toUtf8();
  if (::mkdirat(dataFd, name.constData(), 0700) != 0) {
    forgetToken(db, token);
    return done(false);
  }
  // Made here and now, so this run's own: marked where the file system allows, and given its
  // token file before anything else is written in it.
  fd = platform::openOwnEntry(dataFd, name, platform::OwnKind::FileOrFolder);
  QString why;
  if (fd < 0 || !platform::lockUnheld(fd)) {
    if (fd >= 0) ::close(fd);
    forgetToken(db, token);
    return done(false);
  }
  putStagingMark(fd, dataFd);
  if (!platform::writeWholeFile(platform::child(folder_, kTokenName), tokenFileBytes(token), &why)) {
    removeWholeStaging(fd, dataFolder_, &db, token);
    ::close(fd);
    return done(false);
  }
  // Rows of runs killed before their folder was made, or of folders gone since, prove nothing.
  db.execute(QStringLiteral("DELETE FROM ") + kTokenTable + QStringLiteral(" WHERE cToken <> ?1"),
             {QString::fromLatin1(token)});
  fd_ = fd;
  db_ = &db;
  token_ = token;
  return done(true);
}

bool PhotoStaging::copyIn(const QString& source, qint64 assetId, int slot) const {
  const QString fileName = photostore::photoFileName(assetId, slot);
  // A file already there belongs to an asset of this database and is never replaced.
  const QString target = platform::child(photos_, fileName);
  if (platform::existsOrDangling(target)) return false;
  return copyToNewFile(source, platform::child(folder_, fileName));
}

void PhotoStaging::removeCopy(qint64 assetId, int slot) const {
  if (fd_ >= 0) ::unlinkat(fd_, QFile::encodeName(photostore::photoFileName(assetId, slot)).constData(), 0);
}

void PhotoStaging::discard() {
  if (fd_ < 0) return;
  removeWholeStaging(fd_, dataFolder_, db_, token_);
  ::close(fd_);
  fd_ = -1;
}

void setStagingMarksAllowed(bool allowed) { gMarksAllowed = allowed; }

QString foreignStagingMessage(const QString& dataFolder) {
  return QStringLiteral("Sorry, the photos could not be prepared for the conversion: the folder ") +
         platform::nativePath(PhotoStaging::folderFor(dataFolder)) +
         QStringLiteral(" was not made by a conversion into this data folder, so it is left as it is, with everything in "
                        "it. The conversion needs that name: give the folder another name, then try again.");
}

namespace {

// A staged copy claimed by a committed photo row.
struct ClaimedCopy {
  QString file;   // its name, in the staging folder and in the photos folder alike
  qint64 rowId;
  QString name;   // the previous version's name, for messages
};

// The staged copies whose photo rows are committed, in the order of their rows; nullopt
// when the database could not tell.
std::optional<std::vector<ClaimedCopy>> claimedCopies(const QString& folder, Database& db) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,18})-(\\d{1,2})\\.jpg$"));
  std::map<std::pair<qint64, int>, QString> staged;
  qint64 low = std::numeric_limits<qint64>::max(), high = 0;
  for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch m = pattern.match(file);
    if (!m.hasMatch()) continue;
    const qint64 assetId = m.captured(1).toLongLong();
    staged[{assetId, m.captured(2).toInt()}] = file;
    low = std::min(low, assetId);
    high = std::max(high, assetId);
  }
  std::vector<ClaimedCopy> claimed;
  if (staged.empty()) return claimed;
  // The conversion's rows alone name the previous version's file after the asset's key and
  // hold no picture: a row of the user's own never claims a copy.
  const bool read = db.forEachRow(
      QStringLiteral("SELECT i.iAssetID, i.iPos, i.rowid, i.cFilename FROM tblAssetImages i "
                     "JOIN tblAssets a ON a.iAssetID = i.iAssetID "
                     "WHERE i.iAssetID BETWEEN ?1 AND ?2 AND i.cImage IS NULL "
                     "AND i.cFilename = a.cFile || '-' || i.iPos || '.jpg' ORDER BY i.rowid"),
      {low, high}, [&](const platform::RowView& row) {
        const auto it = staged.find({row.int64(0), static_cast<int>(row.int64(1))});
        if (it == staged.end() || it->second.isEmpty()) return;
        claimed.push_back({it->second, row.int64(2), QString::fromUtf8(row.text(3))});
        it->second.clear();  // one row per copy
      });
  if (!read) return std::nullopt;
  return claimed;
}

QString unplacedMessage(const QStringList& names) {
  constexpr int kNamed = 10;
  QString list = names.mid(0, kNamed).join(QStringLiteral(", "));
  if (names.size() > kNamed) list += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
  return QStringLiteral("Sorry, these photos of the last data conversion could not be put in the photos folder: ") +
         list + QStringLiteral(".");
}

}  // namespace

namespace {

// Places the copies of the staging folder fd (the program's, held by the caller) of dataFolder.
StagedPhotosEnd placeFrom(const QString& dataFolder, int fd, const QByteArray& token, Database& db,
                          const std::function<void(int, int)>& placed) {
  StagedPhotosEnd end;
  const QString folder = PhotoStaging::folderFor(dataFolder);
  const std::optional<std::vector<ClaimedCopy>> claimed = claimedCopies(folder, db);
  if (!claimed) {
    // Nothing is removed while it is unknown which copies are committed.
    end.waiting = true;
    return end;
  }
  const QString photos = photostore::photosFolder(dataFolder);
  const bool photosReady = claimed->empty() || QDir().mkpath(photos);
  // A name taken by another file stays taken: that photo is given up. Any other failure (the
  // photos folder cannot be written, say) may pass: the copy waits for the next opening.
  // A photo with the copy's bytes already under its name was placed by a move across file
  // systems cut short before its copy went: that one is done.
  std::vector<const ClaimedCopy*> taken, kept;
  const int total = static_cast<int>(claimed->size());
  int done = 0;
  if (photosReady) platform::removeMoveLeftovers(photos);
  for (const ClaimedCopy& c : *claimed) {
    const platform::MoveEnd moved =
        photosReady ? platform::moveEntry(platform::child(folder, c.file), platform::child(photos, c.file),
                                          platform::WhenTaken::FinishWhenSame)
                    : platform::MoveEnd::Failed;
    if (moved == platform::MoveEnd::Moved) {
      if (placed) placed(++done, total);
      continue;
    }
    (moved == platform::MoveEnd::Taken ? taken : kept).push_back(&c);
  }
  if (!taken.empty()) {
    // A row goes before its copy, so that no moment leaves a row without its file.
    platform::Transaction transaction(db);
    bool removed = transaction.ok();
    for (const ClaimedCopy* c : taken)
      removed = removed && db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE rowid = ?1"), {c->rowId});
    if (!removed || !transaction.commit()) {
      kept.insert(kept.end(), taken.begin(), taken.end());
      taken.clear();
    }
  }
  for (const ClaimedCopy* c : taken) end.givenUp << c->name;
  for (const ClaimedCopy* c : kept) end.held << c->name;
  // The rest is given up or of a run that was never committed.
  if (kept.empty()) {
    end.waiting = !removeWholeStaging(fd, dataFolder, &db, token);
    return end;
  }
  QSet<QString> keep{kTokenName};
  for (const ClaimedCopy* c : kept) keep.insert(c->file);
  emptyStaging(fd, folder, keep);
  end.waiting = true;
  return end;
}

}  // namespace

StagedPhotosEnd placeStagedPhotos(const QString& dataFolder, Database& db,
                                  const std::function<void(int, int)>& placed) {
  StagedPhotosEnd end;
  if (dataFolder.isEmpty()) return end;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return end;
  int fd = -1;
  QByteArray token;
  const Staging found = openOwnStaging(dataFd, &db, &fd, &token);
  ::close(dataFd);
  // A folder of that name the program cannot prove its own is the user's: nothing of it waits.
  // One another run holds is that run's to finish; while the database cannot tell, it waits.
  if (found == Staging::Held || found == Staging::Unknown) end.waiting = true;
  if (found == Staging::Unstarted) {
    ::close(fd);
    end.waiting = QFileInfo::exists(PhotoStaging::folderFor(dataFolder));
  }
  if (found != Staging::Ours) return end;
  end = placeFrom(dataFolder, fd, token, db, placed);
  ::close(fd);
  return end;
}

StagedPhotosEnd placeStagedPhotos(PhotoStaging& staging, Database& db, const std::function<void(int, int)>& placed) {
  if (staging.heldFolder() < 0) return {};
  return placeFrom(staging.dataFolder(), staging.heldFolder(), staging.token(), db, placed);
}

bool finishConversionPhotos(const QString& dataFolder, Database& db) {
  const StagedPhotosEnd end = placeStagedPhotos(dataFolder, db);
  if (const QStringList names = end.unplaced(); !names.isEmpty()) platform::dialogs().notice(unplacedMessage(names));
  return !end.waiting;
}

bool finishConversionPhotos(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return true;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return true;
  struct stat st {};
  const bool absent =
      ::fstatat(dataFd, kStagingName.toUtf8().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  ::close(dataFd);
  if (absent) return true;
  Database db(platform::child(dataFolder, Module1::gDbFileName));
  // Without its database nothing can be told of the copies; they wait.
  if (!db.open()) return false;
  return finishConversionPhotos(dataFolder, db);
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
