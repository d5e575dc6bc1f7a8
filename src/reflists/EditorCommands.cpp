/*
 * Runs the database steps of the reference editors and turns their failures into messages. Load,
 * save and delete first put the id text through parseId; a text that gives no id ends load and
 * delete quietly, while save goes on to insert. Each works on the connection its caller passes in,
 * and where a failure quotes that connection's error text, it is read right after the failing
 * call.
 */
#include "reflists/EditorCommands.h"

#include "platform/Dialogs.h"

namespace reflists {

namespace {

void show(const Notify& notice, const QString& text) {
  if (notice)
    notice(text);
  else
    platform::dialogs().notice(text);
}

}  // namespace

bool openInto(std::unique_ptr<platform::Database>& slot, const QString& dataFolder, const Notify& notice) {
  OpenedDatabase opened = openEditorDatabase(dataFolder);
  if (!opened.db) {
    slot = std::make_unique<platform::Database>();  // unconnected
    show(notice, opened.failure);
    return false;
  }
  slot = std::move(opened.db);
  return true;
}

std::optional<QStringList> loadRecord(platform::Database& db, const RefTable& t, const QString& idText) {
  const std::optional<qint64> id = parseId(idText);
  if (!id) return std::nullopt;
  return loadRow(db, t, *id);
}

std::optional<qint64> addRecord(platform::Database& db, const RefTable& t, const QStringList& values,
                                const Notify& notice) {
  const std::optional<qint64> id = insertRow(db, t, values);
  if (!id) show(notice, kSorryErrorPrefix + db.errorMessage());
  return id;
}

SaveResult saveRecord(platform::Database& db, const RefTable& t, const QString& idText, const QStringList& values,
                      const QString& what, const Notify& notice) {
  // An id that parses commits the save to an update. If that update fails, the notices are shown
  // and no insert is tried in its place.
  if (const std::optional<qint64> id = parseId(idText)) {
    const UpdateOutcome outcome = updateRow(db, t, *id, values);
    if (outcome != UpdateOutcome::Updated) {
      // One outcome can give several notices, shown one after another in list order.
      for (const QString& n : saveFailureNotices(outcome, db.errorMessage(), what, db.isBusy())) show(notice, n);
      return {};
    }
    return {true, std::nullopt};
  }
  // addRecord has already shown its failure, so an empty result is enough here.
  const std::optional<qint64> newId = addRecord(db, t, values, notice);
  if (!newId) return {};
  return {true, newId};
}

std::optional<qint64> deleteRecord(platform::Database& db, const RefTable& t, const QString& idText,
                                   const Notify& notice) {
  const std::optional<qint64> id = parseId(idText);
  if (!id) return std::nullopt;
  if (!deleteRow(db, t, *id)) {
    show(notice, kSorryErrorPrefix + db.errorMessage());
    return std::nullopt;
  }
  return id;
}

}  // namespace reflists
