#pragma once
// Fixtures of the backup and restore tests: a sandbox with a data folder that holds every
// kind of file the backup takes and leaves, a tree snapshot to prove nothing changed, and
// a writer of hand-made (also hostile) archives on libzip.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "app/Schema.h"
#include "datatools/BackupArchive.h"
#include "datatools/RestoreArchive.h"
#include "platform/Database.h"

namespace backuptest {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Bytes that deflate cannot shrink, the way a JPEG's body looks.
inline QByteArray noise(int size, unsigned seed) {
  QByteArray out(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x & 0xFF);
  }
  return out;
}

// Every file and folder below root, by relative path; files with their bytes, folders "/".
using Tree = std::map<QString, QByteArray>;
inline Tree snapshot(const QString& root) {
  Tree tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    tree[base.relativeFilePath(path)] = info.isDir() ? QByteArray("/") : readFile(path);
  }
  return tree;
}

// The rows of every table, as text, for comparing two databases by content.
inline QStringList dumpDatabase(const QString& file) {
  platform::Database db(file);
  if (!db.open()) return {QStringLiteral("<cannot open> ") + db.errorMessage()};
  QStringList out;
  auto tables = db.select(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"));
  if (!tables) return {QStringLiteral("<no schema>")};
  QStringList names;
  for (; !tables->eof(); tables->moveNext()) {
    out << tables->text(0) + u'|' + tables->text(1);
    if (tables->text(1).startsWith(QStringLiteral("CREATE TABLE"))) names << tables->text(0);
  }
  for (const QString& name : names) {
    auto rows = db.select(QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" ORDER BY rowid"));
    if (!rows) continue;
    for (; !rows->eof(); rows->moveNext()) {
      QStringList cells;
      for (int c = 0; c < rows->columnCount(); ++c) cells << rows->text(c);
      out << name + u':' + cells.join(u'|');
    }
  }
  return out;
}

// A sandbox: root/data is a full data folder, root/prefs holds the preferences file,
// root/out takes archives, root/restore is where restores go.
class Sandbox {
 public:
  Sandbox() {
    EXPECT_TRUE(dir_.isValid());
    QDir().mkpath(out());
    const QString db = data() + QStringLiteral("/stowbook.sqlite");
    QDir().mkpath(data());
    EXPECT_EQ(createDatabaseFile(db, schemaStatements()), QStringLiteral("OK"));
    platform::Database conn(db);
    EXPECT_TRUE(conn.open());
    for (int id : {7, 12}) {
      EXPECT_TRUE(conn.execute(QStringLiteral("INSERT INTO tblAssets (iAssetID, cAsset) VALUES (?1, ?2)"),
                               {id, QStringLiteral("Asset %1").arg(id)}));
      EXPECT_TRUE(conn.execute(QStringLiteral("INSERT INTO tblAssetDetails (iAssetID, cDescription) VALUES (?1, ?2)"),
                               {id, QStringLiteral("Described %1").arg(id)}));
    }
    writeFile(data() + QStringLiteral("/customization.pref"), "Item\r\nDescription\r\n");
    writeFile(prefsFile(), QByteArray(data().toUtf8() + "\n0\n"));
    writeFile(data() + QStringLiteral("/photos/12-1.jpg"), noise(70000, 1) + "FLIPME-MARKER" + noise(5000, 2));
    writeFile(data() + QStringLiteral("/photos/12-2.JPG"), noise(20000, 3));
    writeFile(data() + QStringLiteral("/photos/7-1.jpg"), noise(30000, 4));
    writeFile(data() + QStringLiteral("/docs/12/manual.pdf"), noise(9000, 5));
    writeFile(data() + QStringLiteral("/docs/12/receipt.txt"), QByteArray(4000, 'r'));
    writeFile(data() + QStringLiteral("/docs/7/sub/deep note.txt"), "note");
    writeFile(data() + QStringLiteral("/docs/7/.hidden"), "hidden");
    // Not part of a backup:
    writeFile(data() + QStringLiteral("/reports/assets.html"), "<html></html>");
    writeFile(data() + QStringLiteral("/other.txt"), "other");
  }
  // QTemporaryDir cannot remove a name that is not UTF-8; the bytes-level removal can.
  ~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ec);
  }
  QString root() const { return dir_.path(); }
  QString data() const { return dir_.path() + QStringLiteral("/data"); }
  QString prefsFile() const { return dir_.path() + QStringLiteral("/prefs/stowbook.pref"); }
  QString out() const { return dir_.path() + QStringLiteral("/out"); }
  QString target() const { return dir_.path() + QStringLiteral("/restore"); }

 private:
  QTemporaryDir dir_;
};

// The backup of the sandbox's data folder and preferences into archive.
inline datatools::BackupRequest backupOf(const Sandbox& box, const QString& archive,
                                         const QString& dateText = QStringLiteral("today")) {
  datatools::BackupRequest r;
  r.dataFolder = box.data();
  r.prefsFile = box.prefsFile();
  r.archivePath = archive;
  r.dateText = dateText;
  return r;
}

// Backs the sandbox up into out/name; returns the archive's path.
inline QString backUp(const Sandbox& box, const QString& name = QStringLiteral("backup.zip"),
                      const QString& dateText = QStringLiteral("today")) {
  const QString archive = box.out() + "/" + name;
  const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive, dateText));
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  return archive;
}

// The restore of archive into target, the sandbox's data folder the current one.
inline datatools::RestoreRequest restoreOf(const Sandbox& box, const QString& archive, const QString& target) {
  datatools::RestoreRequest r;
  r.archivePath = archive;
  r.targetFolder = target;
  r.currentDataFolder = box.data();
  return r;
}

// One entry of a hand-made archive.
struct Entry {
  QByteArray name;  // raw bytes, so hostile names can be written
  QByteArray data;
  bool deflate = false;
  zip_uint32_t unixMode = 0;  // 0: leave libzip's default attributes
};

inline void writeArchive(const QString& path, const std::vector<Entry>& entries) {
  QFile::remove(path);
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const Entry& e : entries) {
    // libzip keeps the buffer until zip_close; the entries vector outlives it.
    zip_source_t* src = zip_source_buffer(z, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << e.name.toStdString() << ": " << zip_strerror(z);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (e.unixMode != 0)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
  }
  ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// The names in an archive, in order, and each entry's compression method.
inline std::vector<std::pair<QString, int>> archiveEntries(const QString& path) {
  std::vector<std::pair<QString, int>> out;
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (z == nullptr) return out;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    out.emplace_back(QString::fromUtf8(st.name), st.comp_method);
  }
  zip_discard(z);
  return out;
}

}  // namespace backuptest
