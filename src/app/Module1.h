#pragma once
// Module-wide state shared by every window and routine.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform { class Database; }

namespace Module1 {

// A fixed-size two-dimensional table of texts, indexed from 0; bounds are upper bounds.
class TextTable {
 public:
  TextTable() = default;
  TextTable(int upperRow, int upperCol) { resize(upperRow, upperCol); }
  void resize(int upperRow, int upperCol) {
    rows_ = upperRow + 1; cols_ = upperCol + 1;
    cells_.assign(static_cast<size_t>(rows_ > 0 && cols_ > 0 ? rows_ * cols_ : 0), QString());
  }
  int upperRow() const { return rows_ - 1; }
  int upperCol() const { return cols_ - 1; }
  QString& at(int r, int c) { return cells_.at(static_cast<size_t>(r * cols_ + c)); }
  const QString& at(int r, int c) const { return cells_.at(static_cast<size_t>(r * cols_ + c)); }
  void clear() { for (auto& s : cells_) s.clear(); }
 private:
  int rows_ = 0, cols_ = 0;
  std::vector<QString> cells_;
};

// Folder variables hold a full path; an empty text means "none".
extern QString gDataFolder;
inline const QString gDbFileName = QStringLiteral("stowbook.sqlite");
inline const QString gPrefsFileName = QStringLiteral("stowbook.pref");
inline const QString gCustomizationFileName = QStringLiteral("customization.pref");
extern QString gPrefsSearchFolder;
extern QString gPrefsFilePath;
extern bool gPrefsFileFound;
extern bool gDataPathFound;
extern bool gDbFileExists;
extern bool gDbCreated;
extern platform::Database* gNewDb;  // owned; replaced at each creation attempt
extern bool gImagesInDatabase;
extern bool gPinRequired;
extern QString gPIN;
extern int gSelectedAssetID;
extern TextTable gFieldCaptions;  // upper bounds 30, 2
extern QString gSelectedItem;
// A quit has been asked for and its questions answered; the windows now close for good.
extern bool gQuitRequested;

extern TextTable gLegacyAssetList;  // no elements until read
extern int gLegacyAssetCount;
extern QString gLegacyAssetKey;
extern TextTable gLegacyAssetFields;
extern TextTable gLegacyCustomFields;
extern TextTable gLegacyLocations;
extern TextTable gLegacyPolicies;
extern TextTable gLegacyCategories;

// Gives every variable its initial value (also used by tests to reset state).
void initModule();
// Releases objects and texts at program end.
void releaseModule();

// The database file of the current data folder, or empty when no data folder is set.
QString dbFilePath();

}  // namespace Module1
