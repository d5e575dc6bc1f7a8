#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

#include "BackupTestSupport.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "datatools/BackupArchive.h"
#include "datatools/RestoreArchive.h"
#include "platform/Database.h"
#include "platform/SafeWrite.h"
#include "platform/Zip.h"
#include "support/ScopedEnv.h"

using namespace backuptest;

namespace {

datatools::RestoreRequest restoreOf(const Sandbox& box, const QString& archive, std::int64_t maxBytes = datatools::kRestoreByteLimit) {
  datatools::RestoreRequest r = restoreOf(box, archive, box.target());
  r.maxBytes = maxBytes;
  return r;
}

// Patches the little-endian 32-bit uncompressed size of entry name in its local header and
// in the central directory, so the archive claims less than it holds.
void understateSize(const QString& archive, const QByteArray& name, quint32 size) {
  QByteArray bytes = readFile(archive);
  auto patch = [&](const QByteArray& signature, int nameLengthAt, int nameAt, int sizeAt) {
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
      const int length = static_cast<uchar>(bytes[at + nameLengthAt]) | static_cast<uchar>(bytes[at + nameLengthAt + 1]) << 8;
      if (bytes.mid(at + nameAt, length) != name) continue;
      for (int i = 0; i < 4; ++i) bytes[at + sizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
  };
  patch(QByteArray("PK\x03\x04", 4), 26, 30, 22);
  patch(QByteArray("PK\x01\x02", 4), 28, 46, 24);
  writeFile(archive, bytes);
}

// The bytes of an archive written without a comment, given comment as its archive comment.
QByteArray withArchiveComment(QByteArray bytes, const QByteArray& comment) {
  const qsizetype lengthAt = bytes.size() - 2;
  EXPECT_EQ(bytes.mid(bytes.size() - 22, 4), QByteArray("PK\x05\x06", 4));
  bytes[lengthAt] = static_cast<char>(comment.size() & 0xFF);
  bytes[lengthAt + 1] = static_cast<char>(comment.size() >> 8);
  return bytes + comment;
}

// Little-endian fields of hand-made directory records.
QByteArray le(quint64 value, int bytes) {
  QByteArray out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// An end-of-directory record for an empty directory at the start of the file.
QByteArray emptyEndRecord() { return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); }

// A zip64 locator pointing at no zip64 record, then an end record that defers to it.
QByteArray zip64Decoy() {
  return QByteArray("PK\x06\x07", 4) + le(0, 4) + le(0, 8) + le(1, 4) + QByteArray("PK\x05\x06", 4) + le(0, 4) +
         le(0xFFFF, 2) + le(0xFFFF, 2) + le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(0, 2);
}

// Writes an archive with an entry whose name holds a NUL (an entry comment on the entry
// before it when asked), then lets alter change its bytes.
void archiveWithNulName(Sandbox& box, const QString& archive, const std::function<QByteArray(QByteArray)>& alter,
                        bool commentBefore = false) {
  writeArchive(archive, {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true},
                         {"photos/1-1.jpg", "ok"},
                         {"photos/a\x01" "b.jpg", "x"}});
  if (commentBefore) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_file_set_comment(z, 1, "the first photo", 15, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  QByteArray bytes = readFile(archive);
  bytes.replace(QByteArray("photos/a\x01" "b.jpg"), QByteArray("photos/a\0b.jpg", 14));
  writeFile(archive, alter(bytes));
}

quint32 leAt(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uchar>(b[at + i]);
  return v;
}

// An archive written without a comment, its directory moved behind a zip64 end record (whose
// size field reaches the locator) and followed by a copy with a blank for each NUL in a name;
// the locator names the zip64 record, the end record's 32-bit fields name the copy. Padding
// before the locator makes the real directory end where libzip looks for its end: the zip64
// record's offset counted from the start of the file's last 64 KiB and 42 bytes, the most of
// its end libzip reads at once.
QByteArray zip64RecordBeforeDirectoryAndABlankCopy(const QByteArray& bytes) {
  const qsizetype end = bytes.size() - 22;
  EXPECT_EQ(bytes.mid(end, 4), QByteArray("PK\x05\x06", 4));
  const quint32 entries = leAt(bytes, end + 10, 2), size = leAt(bytes, end + 12, 4), offset = leAt(bytes, end + 16, 4);
  const QByteArray directory = bytes.mid(offset, size);
  QByteArray copy = directory;
  copy.replace(QByteArray("photos/a\0b.jpg", 14), QByteArray("photos/a b.jpg"));
  EXPECT_NE(copy, directory);
  constexpr qint64 kTail = 65536 + 22 + 20;
  const qint64 padding = kTail - 42 - size - offset;
  EXPECT_GE(padding, 0) << "the archive is too large for this layout";
  const quint64 record = offset, real = record + 56, copyAt = real + size, locator = copyAt + size + padding;
  const QByteArray zip64 = QByteArray("PK\x06\x06", 4) + le(locator - record - 12, 8) + le(45, 2) + le(45, 2) +
                           le(0, 4) + le(0, 4) + le(entries, 8) + le(entries, 8) + le(size, 8) + le(real, 8);
  return bytes.left(offset) + zip64 + directory + copy + QByteArray(padding, '\0') + QByteArray("PK\x06\x07", 4) +
         le(0, 4) + le(record, 8) + le(1, 4) + QByteArray("PK\x05\x06", 4) + le(0, 4) + le(entries, 2) +
         le(entries, 2) + le(size, 4) + le(copyAt, 4) + le(0, 2);
}

quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uchar>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// An archive whose entry has the clean name plain and a Unicode path field (with plain's CRC,
// so a reader takes it) naming unicodePath, NULs included.
void archiveWithUnicodePath(Sandbox& box, const QString& archive, const QByteArray& plain, const QByteArray& unicodePath) {
  writeArchive(archive, {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true}, {plain, "x"}});
  // libzip writes no Unicode path field itself: one of another kind is put in and renamed.
  QByteArray stand = unicodePath;
  stand.replace('\0', '\x01');
  const QByteArray field = QByteArray(1, '\x01') + le(crc32Of(plain), 4) + stand;
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(archive).constData(), 0, &code);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(zip_file_extra_field_set(z, 1, 0x6666, ZIP_EXTRA_FIELD_NEW, reinterpret_cast<const zip_uint8_t*>(field.constData()),
                                     static_cast<zip_uint16_t>(field.size()), ZIP_FL_CENTRAL | ZIP_FL_LOCAL),
            0);
  ASSERT_EQ(zip_close(z), 0);
  QByteArray bytes = readFile(archive);
  const QByteArray header = le(field.size(), 2);
  ASSERT_EQ(bytes.count(le(0x6666, 2) + header + field), 2);
  bytes.replace(le(0x6666, 2) + header + field, le(0x7075, 2) + header + field.left(5) + unicodePath);
  writeFile(archive, bytes);
}

// A file that opens as a database but fails SQLite's quick_check.
QByteArray damagedDatabase(const QString& scratch) {
  QDir().mkpath(QFileInfo(scratch).absolutePath());
  {
    platform::Database db(scratch);
    EXPECT_TRUE(db.create());
    EXPECT_TRUE(db.execute("CREATE TABLE t(a TEXT)"));
    for (int i = 0; i < 400; ++i) EXPECT_TRUE(db.execute("INSERT INTO t VALUES (?1)", {QString(200, QChar('a' + i % 26))}));
  }
  QByteArray bytes = readFile(scratch);
  for (int i = 0; i < 4096; ++i) bytes[9 * 4096 + i] = static_cast<char>(0xA5);
  writeFile(scratch, bytes);
  platform::Database check(scratch);
  EXPECT_TRUE(check.open());
  // The check either reports damage or fails outright.
  const std::optional<platform::RecordSet> verdict = check.select("PRAGMA quick_check");
  EXPECT_TRUE(!verdict || verdict->eof() || verdict->text(0) != "ok") << "the fixture must fail its check";
  return bytes;
}

// A database with every program table whose quick_check answers with error rows: it opens,
// and only the check's rows tell that it is damaged.
QByteArray databaseFailingItsCheck(const QString& scratch) {
  QDir().mkpath(QFileInfo(scratch).absolutePath());
  EXPECT_EQ(createDatabaseFile(scratch, schemaStatements()), "OK");
  {
    platform::Database db(scratch);
    EXPECT_TRUE(db.open());
    EXPECT_TRUE(db.execute("CREATE TABLE extra(a TEXT)"));
    EXPECT_TRUE(db.execute("INSERT INTO extra VALUES (NULL), (NULL)"));
    EXPECT_TRUE(db.execute("PRAGMA writable_schema = ON"));
    EXPECT_TRUE(db.execute("UPDATE sqlite_master SET sql = 'CREATE TABLE extra(a TEXT NOT NULL)' WHERE name = 'extra'"));
  }
  platform::Database check(scratch);
  EXPECT_TRUE(check.open());
  const std::optional<platform::RecordSet> verdict = check.select("PRAGMA quick_check");
  EXPECT_TRUE(verdict && !verdict->eof() && verdict->text(0).contains("NULL value")) << "the fixture must list errors";
  return readFile(scratch);
}

// A database whose check answers with SQLite's report of many lines ("*** in database main
// ***", "On tree page 30 cell 15: ..."): one page's cell pointers point past its end.
QByteArray databaseWithBrokenPage(const QString& scratch) {
  QDir().mkpath(QFileInfo(scratch).absolutePath());
  {
    platform::Database db(scratch);
    EXPECT_TRUE(db.create());
    EXPECT_TRUE(db.execute("CREATE TABLE t(a TEXT)"));
    EXPECT_TRUE(db.execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                           "INSERT INTO t SELECT printf('%0100d', x) FROM c"));
  }
  QByteArray bytes = readFile(scratch);
  for (int i = 8; i < 40; ++i) bytes[29 * 4096 + i] = 0x7F;
  writeFile(scratch, bytes);
  platform::Database check(scratch);
  EXPECT_TRUE(check.open());
  const std::optional<platform::RecordSet> verdict = check.select("PRAGMA quick_check");
  EXPECT_TRUE(verdict && !verdict->eof() && verdict->text(0).startsWith("*** in database main ***"))
      << "the fixture must report broken pages";
  return bytes;
}

// A SQLite file that holds none of the program's tables.
QByteArray foreignDatabase(const QString& scratch) {
  QDir().mkpath(QFileInfo(scratch).absolutePath());
  {
    platform::Database db(scratch);
    EXPECT_TRUE(db.create());
    EXPECT_TRUE(db.execute("CREATE TABLE recipes(name TEXT)"));
  }
  return readFile(scratch);
}

TEST(Restore, ABackupComesBackByteForByteIntoANewFolder) {
  Sandbox box;
  // Empty folders come back as well.
  ASSERT_TRUE(QDir().mkpath(box.data() + "/docs/emptyfolder"));
  ASSERT_TRUE(QDir().mkpath(box.data() + "/docs/7/sub/empty/deeper"));
  const QString archive = backUp(box);
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.files, 10);
  EXPECT_EQ(r.dataFolder, box.target());

  Tree expected = snapshot(box.data());
  for (const char* gone : {"reports", "reports/assets.html", "other.txt", "backup.log", "stowbook.sqlite"})
    expected.erase(gone);
  // The backup's preferences, which name the folder it was made from, under a name the
  // preferences search passes over.
  expected["stowbook-backup.pref"] = readFile(box.prefsFile());
  Tree restored = snapshot(box.target());
  restored.erase("stowbook.sqlite");
  EXPECT_EQ(restored, expected);

  // The database is the snapshot in the archive, with the same rows as the original.
  platform::Zip zip;
  ASSERT_TRUE(zip.OpenZip(archive));
  ASSERT_TRUE(zip.extractEntryTo("stowbook.sqlite", box.root() + "/entry.sqlite"));
  EXPECT_EQ(readFile(box.target() + "/stowbook.sqlite"), readFile(box.root() + "/entry.sqlite"));
  EXPECT_EQ(dumpDatabase(box.target() + "/stowbook.sqlite"), dumpDatabase(box.data() + "/stowbook.sqlite"));

  // No staging folder stays beside the target.
  EXPECT_EQ(QDir(box.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"data", "entry.sqlite", "out", "prefs", "restore"}));
}

TEST(Restore, AnExistingFolderKeepsItsOtherFilesAndNothingInItIsReplaced) {
  Sandbox box;
  const QString archive = backUp(box);
  writeFile(box.target() + "/mine.txt", "mine");
  datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(readFile(box.target() + "/mine.txt"), "mine");
  EXPECT_EQ(readFile(box.target() + "/photos/7-1.jpg"), readFile(box.data() + "/photos/7-1.jpg"));

  // A target holding a photos folder of its own (but no database) is refused whole.
  const QString other = box.root() + "/other";
  writeFile(other + "/photos/keep.jpg", "keep");
  datatools::RestoreRequest again = restoreOf(box, archive);
  again.targetFolder = other;
  const Tree before = snapshot(box.root());
  r = datatools::restoreArchive(again);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("already holds \"photos\"")) << r.message.toStdString();
  EXPECT_EQ(snapshot(box.root()), before);

  // A folder restored into before keeps that backup's preferences under stowbook-backup.pref:
  // the refusal says what that file is.
  const QString restoredBefore = box.root() + "/restored-before";
  writeFile(restoredBefore + "/stowbook-backup.pref", "/somewhere/else\n1\n");
  again.targetFolder = restoredBefore;
  const Tree beforeThat = snapshot(box.root());
  r = datatools::restoreArchive(again);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("already holds \"stowbook-backup.pref\": the preferences file of a backup restored "
                                 "there before"))
      << r.message.toStdString();
  EXPECT_EQ(snapshot(box.root()), beforeThat);
}

// Entries named like temporaries of the preferences or the captions come back as the user's
// files and stay when the restore writes the preferences beside them and when the captions
// are saved there: what the extraction writes carries no writer's mark.
TEST(Restore, EntriesNamedLikeTemporariesStayWhenTheFilesBesideThemAreWritten) {
  Sandbox box;
  const QString archive = box.out() + "/shaped.zip";
  const std::vector<QByteArray> shaped = {"stowbook.pref.AbCdEf", "stowbook.pref.aBcDeF",
                                          ".stowbook.pref.stowbook-partial-0123456789abcdef", "customization.pref.qOgTEs",
                                          ".customization.pref.stowbook-partial-00000000000000ff"};
  std::vector<Entry> entries = {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true}};
  for (const QByteArray& name : shaped) entries.push_back({name, "entry " + name});
  writeArchive(archive, entries);
  datatools::RestoreRequest request = restoreOf(box, archive);
  request.adopt = [](const QString& folder) { return app::writePrefsFileAt(folder, folder, false); };
  const datatools::RestoreResult r = datatools::restoreArchive(request);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  ASSERT_TRUE(QFileInfo::exists(box.target() + "/stowbook.pref"));
  ASSERT_TRUE(platform::writeWholeFile(box.target() + "/customization.pref", "Item\r\n", nullptr));
  for (const QByteArray& name : shaped)
    EXPECT_EQ(readFile(box.target() + "/" + QString::fromUtf8(name)), "entry " + name) << name.toStdString();
}

// Some zip writers store the permission bits alone, with no file type.
TEST(Restore, EntriesWithPermissionBitsButNoFileTypeRestore) {
  Sandbox box;
  const QString archive = box.out() + "/bare-modes.zip";
  writeArchive(archive, {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true, 0644},
                         {"docs/1/", "", false, 0755},
                         {"docs/1/note.txt", "note", true, 0600},
                         {"photos/1-1.jpg", "jpeg", false, 0644}});
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.files, 3);
  EXPECT_EQ(readFile(box.target() + "/docs/1/note.txt"), "note");
  EXPECT_EQ(readFile(box.target() + "/photos/1-1.jpg"), "jpeg");
}

TEST(RestoreTarget, TheRestoreItselfRefusesTheDataFolderAFolderWithDataAndBadPaths) {
  Sandbox box;
  const QString archive = backUp(box);
  ASSERT_TRUE(QFile::link(box.data(), box.root() + "/data-link"));
  writeFile(box.root() + "/full/stowbook.sqlite", "x");
  QDir().mkpath(box.root() + "/dangling");
  ASSERT_TRUE(QFile::link(box.root() + "/gone.sqlite", box.root() + "/dangling/stowbook.sqlite"));
  writeFile(box.root() + "/a-file", "x");
  struct Case {
    QString target;
    QString message;
  };
  const std::vector<Case> cases = {
      {box.data(), datatools::kRestoreIntoDataMessage},
      {box.data().toUpper(), datatools::kRestoreIntoDataMessage},
      {box.data() + "/", datatools::kRestoreIntoDataMessage},
      {box.root() + "/out/../data", datatools::kRestoreIntoDataMessage},
      {box.root() + "/data-link", datatools::kRestoreIntoDataMessage},
      {box.data() + "/docs/new", datatools::kRestoreIntoDataMessage},
      {box.root() + "/full", datatools::kHoldsDataMessage},
      {box.root() + "/dangling", datatools::kHoldsDataMessage},
      {box.root() + "/a-file", "not a folder"},
      {box.root() + "/none/deeper", "does not exist"},
      {"relative/folder", "full path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    EXPECT_TRUE(datatools::restoreTargetProblem(c.target, box.data()).contains(c.message));
    const Tree before = snapshot(box.root());
    datatools::RestoreRequest r = restoreOf(box, archive);
    r.targetFolder = c.target;
    const datatools::RestoreResult result = datatools::restoreArchive(r);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
    EXPECT_EQ(snapshot(box.root()), before);
  }
  EXPECT_EQ(datatools::restoreTargetProblem(box.target(), box.data()), QString());
  EXPECT_EQ(datatools::restoreTargetProblem(box.target(), QString()), QString());
}

// Each hostile archive is refused whole: the target is not made, nothing appears anywhere
// else in the sandbox, and the data folder in use stays as it was.
TEST(Restore, HostileArchivesAreRefusedWithNothingWrittenAnywhere) {
  struct Case {
    const char* what;
    std::function<void(Sandbox&, const QString& archive)> make;
    const char* messagePart;
  };
  auto withDatabase = [](Sandbox& box, std::vector<Entry> more) {
    std::vector<Entry> entries = {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true}};
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  };
  auto named = [&](const char* name, const char* part) {
    return Case{name,
                [=](Sandbox& box, const QString& archive) {
                  writeArchive(archive, withDatabase(box, {{"photos/1-1.jpg", "ok"}, {name, "evil"}}));
                },
                part};
  };
  const std::vector<Case> cases = {
      named("/tmp/stowbook-evil.txt", "absolute path"),
      named("C:/evil.txt", "drive prefix"),
      named("../evil.txt", "\"..\" component"),
      named("docs/1/../../../evil.txt", "\"..\" component"),
      named("docs/./evil.txt", "\"..\" component"),
      named("docs\\evil.txt", "backslash"),
      named("docs/evil\x07.txt", "control character"),
      {"symbolic link entry",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/link", "/etc/passwd", false, S_IFLNK | 0777}}));
       },
       "symbolic link"},
      {"flipped byte",
       [](Sandbox& box, const QString& archive) {
         QFile::rename(backUp(box, "good.zip"), archive);
         QByteArray bytes = readFile(archive);
         const qsizetype at = bytes.indexOf("FLIPME-MARKER");
         ASSERT_GT(at, 0);
         bytes[at + 3] = static_cast<char>(bytes[at + 3] ^ 0x01);
         writeFile(archive, bytes);
       },
       "damaged"},
      {"truncated file",
       [](Sandbox& box, const QString& archive) {
         QFile::rename(backUp(box, "good.zip"), archive);
         ASSERT_TRUE(QFile::resize(archive, QFileInfo(archive).size() * 6 / 10));
       },
       "is damaged or is not a backup file"},
      {"not a zip file", [](Sandbox&, const QString& archive) { writeFile(archive, "just some text, no archive"); },
       "is damaged or is not a backup file (it is not a zip archive)"},
      // Sizes of all ones defer to a zip64 field, which libzip reports missing as "No such file".
      {"zip64 sizes in the directory with no zip64 field",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {}));
         QByteArray bytes = readFile(archive);
         const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
         ASSERT_GT(central, 0);
         bytes.replace(central + 20, 8, QByteArray(8, '\xFF'));
         writeFile(archive, bytes);
       },
       "is damaged or is not a backup file, so nothing was restored."},
      {"zip64 sizes in an entry's own header with no zip64 field",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {}));
         QByteArray bytes = readFile(archive);
         ASSERT_TRUE(bytes.startsWith(QByteArray("PK\x03\x04", 4)));
         bytes.replace(18, 8, QByteArray(8, '\xFF'));
         writeFile(archive, bytes);
       },
       "is damaged or is not a backup file, so nothing was restored."},
      {"no database",
       [](Sandbox&, const QString& archive) { writeArchive(archive, {{"photos/1-1.jpg", "jpeg"}, {"docs/1/a.txt", "a"}}); },
       "holds no database"},
      {"database that is no database",
       [](Sandbox&, const QString& archive) { writeArchive(archive, {{"stowbook.sqlite", "plain text"}}); },
       "cannot be opened"},
      {"database failing quick_check",
       [](Sandbox& box, const QString& archive) {
         writeArchive(archive, {{"stowbook.sqlite", damagedDatabase(box.root() + "/scratch/bad.sqlite"), true}});
         QDir(box.root() + "/scratch").removeRecursively();
       },
       "is damaged, so nothing was restored."},
      {"database without the program's tables",
       [](Sandbox& box, const QString& archive) {
         writeArchive(archive, {{"stowbook.sqlite", foreignDatabase(box.root() + "/scratch/f.sqlite")},
                                {"photos/1-1.jpg", "jpeg"}});
         QDir(box.root() + "/scratch").removeRecursively();
       },
       "not a Stowbook database"},
      {"empty database file",
       [](Sandbox&, const QString& archive) {
         writeArchive(archive, {{"stowbook.sqlite", ""}, {"photos/1-1.jpg", "jpeg"}});
       },
       "not a Stowbook database"},
      {"database whose check lists errors",
       [](Sandbox& box, const QString& archive) {
         writeArchive(archive, {{"stowbook.sqlite", databaseFailingItsCheck(box.root() + "/scratch/e.sqlite"), true}});
         QDir(box.root() + "/scratch").removeRecursively();
       },
       "is damaged, so nothing was restored."},
      {"database whose check reports broken pages",
       [](Sandbox& box, const QString& archive) {
         writeArchive(archive, {{"stowbook.sqlite", databaseWithBrokenPage(box.root() + "/scratch/p.sqlite"), true}});
         QDir(box.root() + "/scratch").removeRecursively();
       },
       "is damaged, so nothing was restored."},
      {"program table that is a view",
       [](Sandbox& box, const QString& archive) {
         const QString scratch = box.root() + "/scratch/v.sqlite";
         QDir().mkpath(box.root() + "/scratch");
         ASSERT_EQ(createDatabaseFile(scratch, schemaStatements()), "OK");
         {
           platform::Database db(scratch);
           ASSERT_TRUE(db.open());
           ASSERT_TRUE(db.execute("ALTER TABLE tblAssetCustom RENAME TO custom_rows"));
           ASSERT_TRUE(db.execute("CREATE VIEW TBLASSETCUSTOM AS SELECT * FROM custom_rows"));
         }
         writeArchive(archive, {{"stowbook.sqlite", readFile(scratch), true}});
         QDir(box.root() + "/scratch").removeRecursively();
       },
       "not a Stowbook database: it lacks the table tblAssetCustom."},
      {"NUL in a name",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/a\x01" "b.jpg", "x"}}));
         QByteArray bytes = readFile(archive);
         bytes.replace(QByteArray("photos/a\x01" "b.jpg"), QByteArray("photos/a\0b.jpg", 14));
         writeFile(archive, bytes);
       },
       "control character"},
      {"NUL in a name behind a decoy end record in the archive comment",
       [](Sandbox& box, const QString& archive) {
         archiveWithNulName(box, archive, [](QByteArray b) { return withArchiveComment(b, emptyEndRecord()); });
       },
       "control character"},
      {"NUL in a name behind a decoy zip64 locator in the archive comment",
       [](Sandbox& box, const QString& archive) {
         archiveWithNulName(box, archive, [](QByteArray b) { return withArchiveComment(b, zip64Decoy()); });
       },
       "control character"},
      {"NUL in a name after an entry with a comment",
       [](Sandbox& box, const QString& archive) {
         archiveWithNulName(box, archive, [](QByteArray b) { return b; }, true);
       },
       "control character"},
      {"NUL in a name, read through a zip64 record before the directory, a blank in the end record's copy",
       [](Sandbox& box, const QString& archive) {
         archiveWithNulName(box, archive, zip64RecordBeforeDirectoryAndABlankCopy);
       },
       "control character"},
      {"NUL in an entry's Unicode path beside a clean name",
       [](Sandbox& box, const QString& archive) {
         archiveWithUnicodePath(box, archive, "photos/ab.jpg", QByteArray("photos/a\0b.jpg", 14));
       },
       "control character"},
      {"the same entry twice",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/a.jpg", "one"}, {"photos/b.jpg", "two"}}));
         QByteArray bytes = readFile(archive);
         bytes.replace(QByteArray("photos/b.jpg"), QByteArray("photos/a.jpg"));
         writeFile(archive, bytes);
       },
       "same name"},
      {"two entries under the limit, over it together",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/1.bin", QByteArray(1200 << 10, '\0'), true},
                                                  {"photos/2.bin", QByteArray(1200 << 10, '\0'), true}}));
       },
       "more than 2.1 MB"},
      {"bomb past the limit",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/bomb.bin", QByteArray(4 << 20, '\0'), true}}));
       },
       "more than"},
      {"bomb that understates its size",
       [&](Sandbox& box, const QString& archive) {
         writeArchive(archive, withDatabase(box, {{"photos/bomb.bin", QByteArray(3 << 20, '\0'), true}}));
         understateSize(archive, "photos/bomb.bin", 1000);
       },
       "more data than it declares"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const QString archive = box.out() + "/hostile.zip";
    c.make(box, archive);
    const Tree before = snapshot(box.root());
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, 2 << 20));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(c.messagePart)) << r.message.toStdString();
    // libzip's texts for a damaged archive mislead.
    EXPECT_FALSE(r.message.contains("No such file") || r.message.contains("inconsistent")) << r.message.toStdString();
    // One plain sentence: what a check reports in pages and cells stays out of it.
    EXPECT_FALSE(r.message.contains(u'\n') || r.message.contains("***") || r.message.contains("page"))
        << r.message.toStdString();
    EXPECT_EQ(snapshot(box.root()), before);
    EXPECT_FALSE(QFile::exists("/tmp/stowbook-evil.txt"));
  }
}

// What the check found in a damaged database means nothing in a message, yet the user must
// be able to find it: it goes to the restore log the message names, or, when that cannot
// be written, the message stays the plain refusal.
TEST(Restore, ADamagedDatabasesCheckGoesToTheLogTheMessageNames) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", home.path().toUtf8());
  const QString log = home.path() + "/stowbook/restore.log";
  EXPECT_EQ(datatools::restoreLogPath(), log);
  struct Case {
    const char* what;
    QByteArray (*database)(const QString&);
    const char* found;  // the check's first row
  };
  for (const Case& c : {Case{"rows breaking a constraint", databaseFailingItsCheck, "NULL value in extra.a"},
                        Case{"a broken page", databaseWithBrokenPage, "*** in database main ***"}}) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const QString archive = box.out() + "/damaged.zip";
    writeArchive(archive, {{"stowbook.sqlite", c.database(box.root() + "/scratch/d.sqlite"), true}});
    QDir(box.root() + "/scratch").removeRecursively();
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.endsWith("is damaged, so nothing was restored. What the check found is in " + log + "."))
        << r.message.toStdString();
    const QStringList lines = QString::fromUtf8(readFile(log)).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("The database in " + archive + " failed its check on ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(c.found)) << lines[1].toStdString();
  }

  // A log that cannot be written (a file where its folder goes) leaves the plain refusal.
  QDir(home.path() + "/stowbook").removeRecursively();
  writeFile(home.path() + "/stowbook", "not a folder");
  Sandbox box;
  const QString archive = box.out() + "/damaged.zip";
  writeArchive(archive, {{"stowbook.sqlite", databaseFailingItsCheck(box.root() + "/scratch/d.sqlite"), true}});
  QDir(box.root() + "/scratch").removeRecursively();
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.endsWith("is damaged, so nothing was restored.")) << r.message.toStdString();
}

}  // namespace
