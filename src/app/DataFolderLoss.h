#pragma once
// A data folder given up while the program runs (its folder or its database went missing,
// or could not be opened): what finds no data folder afterwards names it, rather than
// speaking of a folder never chosen.
#include <QString>

namespace Module1 {

// Gives up gDataFolder because it or its database cannot be used, and remembers it.
void forgetDataFolder();
// The folder given up last; empty when none was.
QString lostDataFolder();
// Forgets the folder given up (the module's state is reset).
void forgetLostDataFolder();
// What a message says when no data folder is set: whenNoneSet when none was given up,
// otherwise why the folder given up cannot be used, naming it.
QString noDataFolderText(const QString& whenNoneSet);

}  // namespace Module1
