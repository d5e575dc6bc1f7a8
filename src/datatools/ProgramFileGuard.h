#pragma once
// Files the program itself lives on, which no file the user saves (a backup archive, an
// export, a template) may replace: the data folder's database and SQLite's files beside it,
// the preferences file in use and the caption file of the data folder.
#include <QString>

namespace datatools {

// The bare name of the program file that a file written at path would replace, or empty
// text when it replaces none. Paths are compared canonically, so a link or another
// spelling of the same file is caught. An empty dataFolder or prefsFile is skipped.
QString replacedProgramFile(const QString& path, const QString& dataFolder, const QString& prefsFile);

// The same with the data folder and the preferences file in use.
QString replacedProgramFile(const QString& path);

// The refusal shown for such a file, named as replacedProgramFile names it.
QString replacesProgramFileMessage(const QString& programFile);

// The refusal for a file the user chose to write at path, against the data folder and the
// preferences file in use; empty when path may be written.
QString programFileRefusal(const QString& path);

}  // namespace datatools
