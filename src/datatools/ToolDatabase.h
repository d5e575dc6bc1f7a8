#pragma once
// The database the export and import work on: the data folder's, opened for one run.
#include <memory>

#include "platform/Database.h"

namespace datatools {

// The data folder's database, or nullptr after telling the user why not: no data folder is
// set, or its database cannot be opened. A database that cannot be opened makes the program
// forget the data folder, unless another program holds it locked (a passing state).
std::unique_ptr<platform::Database> openToolDatabase();

}  // namespace datatools
