#pragma once
// What a press of "Submit" in the PIN window leads to.
#include <QString>

namespace app {

enum class PinCheckResult { Wrong, ShowAssetDef, ShowPrefs };

// The entry is trimmed; the stored PIN is compared as it is. A right PIN opens the main
// window only when the data folder and the preferences file were both found.
PinCheckResult checkPin(const QString& entry, const QString& storedPin, bool dataPathFound,
                        bool prefsFileFound);

inline const QString kWrongPinMessage = QStringLiteral("Sorry...that PIN is incorrect.");

}  // namespace app
