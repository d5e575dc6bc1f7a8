#pragma once
// The reference list editors that are open on the data folder in use.

namespace reflists {

// Closes every open editor, as its close box does. Their lists and forms hold the entries
// and identifiers of the folder they were opened on: after a change of data folder a save
// or delete from them would hit the rows with those identifiers in the new folder.
void closeOpenEditors();

}  // namespace reflists
