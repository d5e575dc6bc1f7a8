#pragma once
// The conversion of a previous version's data folder into the current database: the run's
// steps in order, each writing through one connection and reporting through a sink, so the
// whole run works without a window.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "legacy/LegacyReaders.h"
#include "legacy/LegacyText.h"
#include "legacy/ConversionStaging.h"

namespace platform { class Database; }

namespace legacy {

// Where a run shows its progress. Lines marked redraw are worth showing at once.
class ConversionSink {
 public:
  virtual ~ConversionSink() = default;
  virtual void log(const QString& line, bool redraw) = 0;
  virtual void subStatus(const QString& text) = 0;
  // Makes the progress bar visible with this value and maximum.
  virtual void showProgress(int value, int maximum) = 0;
  virtual void setProgress(int value) = 0;
  // Everything so far must be on screen: a message box follows, or the run ends.
  virtual void flush() {}
  // The run's rows are committed: from here on it cannot be undone.
  virtual void committed() {}
  // After the commit: one more photo copy has its name in the photos folder.
  virtual void photoPlaced(int /*placed*/, int /*total*/) {}
};

// Failed: the run was undone as a whole (its transaction was lost or could not be committed).
enum class RunEnd { NoDataFolder, DatabaseFailed, PhotosFolderFailed, Cancelled, NoAssetList, Failed, Completed };

struct RunSettings {
  QString dataFolder;
  bool imagesInDatabase = false;
  // Called with the run's connection once it is open (tests limit the database's size).
  std::function<void(platform::Database&)> onDatabaseOpen = {};
};


// Conversion maps: previous-version number -> new identifier, 0 for none.
using CategoryMap = std::array<qint32, 32>;  // numbers 1 to 30
using PolicyMap = std::array<qint32, 17>;    // numbers 1 to 15
using LocationMap = std::array<qint32, 7>;   // numbers 1 to 5

// The whole run. db receives the connection of the database step; a completed run leaves
// it open for the caller to close.
RunEnd runConversion(ConversionSink& sink, std::unique_ptr<platform::Database>& db, const RunSettings& settings);

// The steps, in the order the run takes them.
// Opens the data folder's database, creating it when missing or blank (no schema at all: a
// creation killed before its commit); on failure the line to log.
QString openConversionDatabase(const QString& dataFolder, std::unique_ptr<platform::Database>& db);
CategoryMap convertCategories(platform::Database& db, const CategoryNames& names, ConversionSink& sink);
PolicyMap convertPolicies(platform::Database& db, const PolicyValues& values, ConversionSink& sink);
LocationMap convertLocations(platform::Database& db, const LocationValues& values, ConversionSink& sink);
struct ConversionMaps {
  CategoryMap category{};
  PolicyMap policy{};
  LocationMap location{};
};
// Writes each entry's three rows together; returns the new identifier per entry (0 when
// the entry was passed over or its rows could not be written). announced is the count the
// asset list gives (-1: the same as the entries). The phases write inside the caller's
// transaction when one is open; when SQLite undoes that transaction they throw
// TransactionLost.
std::vector<qint64> convertAssets(platform::Database& db, const QString& folder,
                                  const std::vector<LegacyAssetEntry>& entries, const ConversionMaps& maps,
                                  ConversionSink& sink, qint64 announced = -1);
// staging receives the photo copies in file mode; null in database mode.
void convertPhotos(platform::Database& db, const QString& folder, const std::vector<LegacyAssetEntry>& entries,
                   const std::vector<qint64>& assetIds, PhotoStaging* staging, ConversionSink& sink);

// The run's transaction is gone: SQLite undid it (a full disk, an I/O error).
struct TransactionLost {};

// The previous version's photos folder: "photos" beside the chosen folder; empty when the
// chosen folder has no parent.
QString previousPhotosFolder(const QString& chosenFolder);
// The map entry for a previous-version number: "0", a number outside 1..last, or an unfilled
// entry give 0.
template <size_t N>
qint32 mappedId(const QString& number, const std::array<qint32, N>& map, int last) {
  if (number == QLatin1String("0")) return 0;
  const qint64 n = leadingNumber(number);
  return n >= 1 && n <= last && n < static_cast<qint64>(N) ? map[static_cast<size_t>(n)] : 0;
}

}  // namespace legacy
