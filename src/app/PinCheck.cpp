/*
 * Judges a PIN entry without touching any window or shared state; the caller acts on the result.
 */
#include "app/PinCheck.h"

namespace app {

PinCheckResult checkPin(const QString& entry, const QString& storedPin, bool dataPathFound,
                        bool prefsFileFound) {
  if (entry.trimmed() != storedPin) return PinCheckResult::Wrong;
  return dataPathFound && prefsFileFound ? PinCheckResult::ShowAssetDef : PinCheckResult::ShowPrefs;
}

}  // namespace app
