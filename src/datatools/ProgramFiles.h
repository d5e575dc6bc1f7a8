#pragma once
// The files the program keeps for itself, which no file the user saves may replace.
#include <QString>

namespace datatools {

// Why a file written at path may not be made: it would replace the database of dataFolder
// or one of SQLite's files beside it, the data folder's caption file, or the preferences
// file in prefsFolder (the one in use). Compared canonically, so a link or another
// spelling of the same file is caught. Empty when path may be written.
QString programFileRefusal(const QString& path, const QString& dataFolder, const QString& prefsFolder);

// The same against the data folder and the preferences folder in use.
QString programFileRefusal(const QString& path);

}  // namespace datatools
