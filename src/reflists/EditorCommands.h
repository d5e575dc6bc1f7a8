#pragma once
// The record commands the reference list editors have in common: open a connection, add a
// row, save the form, delete the selected row. Each reports its failures itself; the editor
// keeps its own order of steps and what it does to its form and list afterwards.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Database.h"
#include "reflists/RefListStore.h"

namespace reflists {

// Shows one message. Empty: platform::dialogs().notice.
using Notify = std::function<void(const QString&)>;

// Opens the data folder's database into slot. When none can be opened, slot holds an
// unconnected database (so the statements after it fail and say so), the reason is shown
// and the answer is false.
bool openInto(std::unique_ptr<platform::Database>& slot, const QString& dataFolder, const Notify& notice = {});

// The form columns of the row idText names; nullopt when it names none, the select fails
// or the row is gone (nothing is shown: the form simply stays empty).
std::optional<QStringList> loadRecord(platform::Database& db, const RefTable& t, const QString& idText);

// Inserts a row (values in column order) and answers its identifier; on failure shows
// "Sorry, an error occurred: " and the message, and answers nullopt.
std::optional<qint64> addRecord(platform::Database& db, const RefTable& t, const QStringList& values,
                                const Notify& notice = {});

struct SaveResult {
  bool saved = false;
  std::optional<qint64> insertedId;  // set when the id text named no row and one was inserted
};
// Writes the form: updates the row idText names, or inserts one when it names none. On
// failure shows the notices for it (what names the row, as in "This location ...").
SaveResult saveRecord(platform::Database& db, const RefTable& t, const QString& idText, const QStringList& values,
                      const QString& what, const Notify& notice = {});

// Deletes the row idText names and clears every reference to it; answers its identifier.
// Nullopt without a word when idText names no row; on failure shows the message.
std::optional<qint64> deleteRecord(platform::Database& db, const RefTable& t, const QString& idText,
                                   const Notify& notice = {});

}  // namespace reflists
