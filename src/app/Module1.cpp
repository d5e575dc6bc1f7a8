/*
 * Holds the state that the windows and routines share, and sets or clears it as a whole.
 * initModule first releases what is held and then assigns the starting values, so it can run
 * repeatedly.
 */
#include "app/Module1.h"

#include "app/DataFolderLoss.h"
#include "platform/Database.h"

namespace Module1 {

QString gDataFolder;
QString gPrefsSearchFolder;
// Holds the folder of the preferences file, not the file's own path; writePrefsFile adds the name.
QString gPrefsFilePath;
bool gPrefsFileFound = false;
bool gDataPathFound = false;
bool gDbFileExists = false;
bool gDbCreated = false;
platform::Database* gNewDb = nullptr;
bool gImagesInDatabase = true;
bool gPinRequired = true;
QString gPIN;
int gSelectedAssetID = -1;
// Bounds are inclusive: 30, 2 gives 31 rows of 3 columns, while -1, -1 gives no cells.
TextTable gFieldCaptions(30, 2);
QString gSelectedItem;
bool gQuitRequested = false;

TextTable gLegacyAssetList(-1, -1);
int gLegacyAssetCount = 0;
QString gLegacyAssetKey = QStringLiteral("\"\"");
TextTable gLegacyAssetFields(27, 2);
TextTable gLegacyCustomFields(13, 2);
TextTable gLegacyLocations(52, 2);
TextTable gLegacyPolicies(65, 2);
TextTable gLegacyCategories(30, 3);

void initModule() {
  // Has to come first, as it also blanks gLegacyAssetKey, which is set again below.
  releaseModule();
  gPrefsFileFound = false;
  gDataPathFound = false;
  gDbFileExists = false;
  gDbCreated = false;
  gImagesInDatabase = true;
  gPinRequired = true;
  gSelectedAssetID = -1;
  gQuitRequested = false;
  gLegacyAssetCount = 0;
  gLegacyAssetKey = QStringLiteral("\"\"");
  gFieldCaptions.resize(30, 2);
  gLegacyAssetList.resize(-1, -1);
  gLegacyAssetFields.resize(27, 2);
  gLegacyCustomFields.resize(13, 2);
  gLegacyLocations.resize(52, 2);
  gLegacyPolicies.resize(65, 2);
  gLegacyCategories.resize(30, 3);
}

void releaseModule() {
  gDataFolder.clear();
  forgetLostDataFolder();
  gPrefsSearchFolder.clear();
  gPrefsFilePath.clear();
  delete gNewDb;
  // Reset so that a second release deletes nothing.
  gNewDb = nullptr;
  gPIN.clear();
  gSelectedItem.clear();
  gLegacyAssetKey.clear();
  for (TextTable* t : {&gFieldCaptions, &gLegacyAssetList, &gLegacyAssetFields, &gLegacyCustomFields,
                       &gLegacyLocations, &gLegacyPolicies, &gLegacyCategories})
    t->clear();
}

QString dbFilePath() {
  if (gDataFolder.isEmpty()) return {};
  QString folder = gDataFolder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + gDbFileName;
}

}  // namespace Module1
