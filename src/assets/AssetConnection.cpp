#include "assets/AssetConnection.h"

#include <QDir>
#include <QFileInfo>

#include "app/Module1.h"
#include "app/Schema.h"

namespace assets {

OpenedDatabase openAssetDatabase(const QString& dataFolder) {
  OpenedDatabase out;
  if (dataFolder.isEmpty()) return out;
  const QString path = QDir(dataFolder).filePath(Module1::gDbFileName);
  if (!QFileInfo::exists(path)) {
    out.failure = QStringLiteral("Database does not exist at: ") + QDir::toNativeSeparators(path);
    return out;
  }
  auto db = std::make_unique<platform::Database>(path);
  const ProgramDatabaseCheck check = openProgramDatabase(*db, path);
  if (!check.usable()) {
    out.failure = check.message;
    out.busy = check.kind == ProgramDatabaseCheck::Kind::ConnectFailed && db->isBusy();
    return out;
  }
  // A database of an earlier version is brought up to date before anything is written to
  // it, or a date saved now would be stored as a number again. When that cannot be done
  // the database stays as it was and is read as before, unless another program holds it.
  const SchemaUpgrade upgrade = upgradeProgramDatabase(*db);
  if (upgrade.busy) {
    out.failure = QStringLiteral("Connection error: ") + upgrade.error;
    out.busy = true;
    out.busyWriting = upgrade.busyWriting;
    return out;
  }
  // The window opens a fresh connection for every operation, so its page cache is always
  // cold; reading through the OS's mapping keeps a full list refill fast.
  db->execute(QStringLiteral("PRAGMA mmap_size=268435456"));
  out.db = std::move(db);
  return out;
}

}  // namespace assets
