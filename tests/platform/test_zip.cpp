/*
 * Writes archives from folders built on disk, reads them back and compares names, compression and
 * contents, and checks the rules for entry names and size texts. Writing goes from NewZip through
 * the base folder and the append calls to WriteZipAndClose; the target file is untouched until
 * that last step. Reading goes from OpenZip, with optional limits, to Unzip, which gives the
 * number of files or -1. Archives are also listed with libzip directly, so the writer is not
 * judged only by its own reader.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

#include "platform/Zip.h"

namespace {

// Creates the parent folders first, so a test can name a deep path at once. A failed open ends
// only this helper and is recorded as a failure.
void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// "<missing>" tells an absent file from an empty one.
QByteArray get(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Names in order with their compression method, read back by libzip itself.
std::vector<std::pair<std::string, int>> listing(const QString& path) {
  std::vector<std::pair<std::string, int>> out;
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  // An archive that cannot be opened gives an empty list, which then differs from the expected
  // entries and fails the comparison.
  if (z == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // The name is copied into a std::string here, because st.name points into memory of the
    // archive that zip_discard releases.
    out.emplace_back(st.name, st.comp_method);
  }
  // Closes the archive without writing anything back.
  zip_discard(z);
  return out;
}

TEST(ZipNames, OnlyPlainRelativePathsAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Only whole path parts made of dots are refused, so "..hidden..name" passes and "a/.." does
  // not. The literal with \x01 is split in two because "\x01b" would be read as the single
  // character 0x1B.
  const Case cases[] = {
      {"stowbook.sqlite", true},   {"docs/12/receipt one.pdf", true}, {"photos/", true},
      {"a/b/c.txt", true},         {"..hidden..name", true},          {"", false},
      {"/etc/passwd", false},      {"C:/Windows/x", false},           {"c:relative", false},
      {"../up", false},            {"a/../../up", false},             {"./a", false},
      {"a/./b", false},            {"a\\b", false},                   {"a//b", false},
      {"a\x01" "b", false},        {"tab\there", false},              {"a/..", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::unsafeEntryNameReason(QString::fromUtf8(c.name)).isEmpty(), c.safe) << c.name;
  // U+0085 is a control character outside ASCII, so a check for codes below 0x20 alone would let
  // it through.
  EXPECT_FALSE(platform::unsafeEntryNameReason(QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")).isEmpty());
}

// Two sizes told side by side ("it needs A, and B are free") never read the same unless
// they are: a contradiction would leave the user guessing.
TEST(ZipNames, TwoSizesThatDifferNeverReadTheSame) {
  struct Case {
    std::int64_t first, second;
    const char* firstText;
    const char* secondText;
  };
  // Decimals are added until the texts differ: 33'157'550 and 33'153'024 both read 33 and then
  // 33.2, and part at 33.16 and 33.15. Units are decimal, with 1000 bytes to the KB. Equal sizes
  // stay short.
  const Case cases[] = {
      {33'157'550, 33'153'024, "33.16 MB", "33.15 MB"},
      {1'048'676, 1'048'576, "1.0487 MB", "1.0486 MB"},
      {5'000'000'001, 5'000'000'000, "5.000000001 GB", "5.000000000 GB"},
      {999'700, 999'600, "0.9997 MB", "0.9996 MB"},
      {1001, 1000, "1.001 KB", "1.000 KB"},
      {1000, 999, "1.0 KB", "999 bytes"},
      {3'100'000, 2'000'000, "3.1 MB", "2.0 MB"},
      {33'157'550, 33'157'550, "33 MB", "33 MB"},
  };
  for (const Case& c : cases) {
    const auto [first, second] = platform::humanSizes(c.first, c.second);
    EXPECT_EQ(first, c.firstText) << c.first;
    EXPECT_EQ(second, c.secondText) << c.second;
  }
}

TEST(ZipWrite, FoldersGoInSortedWithCompressedKindsStoredAndComeBackByteForByte) {
  QTemporaryDir dir;
  const QString base = dir.filePath("base");
  put(base + "/one.txt", QByteArray(5000, 'x'));
  put(base + "/photos/b.JPG", "jpeg-b");
  put(base + "/photos/a.jpeg", "jpeg-a");
  put(base + "/docs/2/z.pdf", "pdf");
  put(base + "/docs/10/n.png", "png");
  put(base + "/docs/10/inner/old.zip", "zip");
  put(base + "/docs/10/notes.txt", QByteArray(3000, 'n'));
  put(dir.filePath("elsewhere/pref.file"), "prefs");
  // An empty folder goes in as a folder; one that holds only a folder, through that one.
  QDir().mkpath(base + "/docs/2/empty");
  QDir().mkpath(base + "/docs/3/holder/inner");

  platform::Zip zip;
  const QString archive = dir.filePath("out.zip");
  ASSERT_TRUE(zip.NewZip(archive));
  zip.setAppendFromDir(base + "/");
  ASSERT_TRUE(zip.AppendOneFileOrDir("one.txt", false));
  // A file outside the base folder has no relative path to keep, so its entry is the bare name
  // "pref.file".
  ASSERT_TRUE(zip.AppendOneFileOrDir(dir.filePath("elsewhere/pref.file"), false));  // full path, bare name
  ASSERT_TRUE(zip.AppendFiles("docs/*", true));
  // A full path below the base folder still gives entries relative to it, such as "photos/a.jpeg".
  ASSERT_TRUE(zip.AppendFiles(base + "/photos/*", false));
  EXPECT_FALSE(QFile::exists(archive)) << "nothing is written before WriteZipAndClose";
  ASSERT_TRUE(zip.WriteZipAndClose()) << zip.LastErrorText().toStdString();

  // Entries keep the order of the append calls, and within one call they are sorted as text, so
  // "docs/10" comes before "docs/2". The extension is matched without regard to case, as b.JPG is
  // stored like a.jpeg. Folder entries end in a slash.
  const std::vector<std::pair<std::string, int>> expected = {
      {"one.txt", ZIP_CM_DEFLATE},          {"pref.file", ZIP_CM_DEFLATE},
      {"docs/10/inner/old.zip", ZIP_CM_STORE}, {"docs/10/n.png", ZIP_CM_STORE},
      {"docs/10/notes.txt", ZIP_CM_DEFLATE},  {"docs/2/empty/", ZIP_CM_STORE},
      {"docs/2/z.pdf", ZIP_CM_STORE},         {"docs/3/holder/inner/", ZIP_CM_STORE},
      {"photos/a.jpeg", ZIP_CM_STORE},        {"photos/b.JPG", ZIP_CM_STORE},
  };
  EXPECT_EQ(listing(archive), expected);

  platform::Zip reader;
  ASSERT_TRUE(reader.OpenZip(archive));
  ASSERT_TRUE(reader.verifyEntries());
  const QString into = dir.filePath("unpacked");
  // Unzip counts files only: of the ten entries, the two folders are left out.
  EXPECT_EQ(reader.Unzip(into), 8) << reader.LastErrorText().toStdString();
  EXPECT_TRUE(QDir(into + "/docs/2/empty").isEmpty());
  EXPECT_TRUE(QFileInfo(into + "/docs/3/holder/inner").isDir());
  EXPECT_EQ(get(into + "/one.txt"), QByteArray(5000, 'x'));
  EXPECT_EQ(get(into + "/pref.file"), "prefs");
  EXPECT_EQ(get(into + "/docs/10/inner/old.zip"), "zip");
  EXPECT_EQ(get(into + "/docs/10/notes.txt"), QByteArray(3000, 'n'));
  EXPECT_EQ(get(into + "/photos/b.JPG"), "jpeg-b");
}

TEST(ZipWrite, AnEmptyArchiveOrAnUnsafeNameIsRefusedAndTheOldFileStays) {
  QTemporaryDir dir;
  const QString archive = dir.filePath("out.zip");
  // The old content is not a valid archive. NewZip must still succeed, and the bytes must stay as
  // they are after the refused write.
  put(archive, "an older archive");

  platform::Zip empty;
  ASSERT_TRUE(empty.NewZip(archive));
  EXPECT_FALSE(empty.WriteZipAndClose());
  EXPECT_FALSE(empty.LastErrorText().isEmpty());
  EXPECT_EQ(get(archive), "an older archive");

  // On Unix a backslash is an ordinary character in a file name, so such a file can really exist.
  // As an entry name it is refused, since other systems take it for a separator.
  put(dir.filePath("base/docs/bad\\name.txt"), "x");
  platform::Zip unsafe;
  ASSERT_TRUE(unsafe.NewZip(archive));
  unsafe.setAppendFromDir(dir.filePath("base"));
  EXPECT_FALSE(unsafe.AppendFiles("docs/*", true));
  EXPECT_TRUE(unsafe.LastErrorText().contains("backslash")) << unsafe.LastErrorText().toStdString();
  EXPECT_FALSE(unsafe.AppendOneFileOrDir("missing.txt", false));
  EXPECT_EQ(get(archive), "an older archive");
}

TEST(ZipRead, NoExistingFileIsReplacedAndNoLinkedFolderIsWrittenThrough) {
  QTemporaryDir dir;
  put(dir.filePath("src/a/file.txt"), "new");
  platform::Zip zip;
  const QString archive = dir.filePath("x.zip");
  ASSERT_TRUE(zip.NewZip(archive));
  zip.setAppendFromDir(dir.filePath("src"));
  ASSERT_TRUE(zip.AppendFiles("a/*", true));
  ASSERT_TRUE(zip.WriteZipAndClose());

  // A file already in place.
  put(dir.filePath("t1/a/file.txt"), "old");
  platform::Zip one;
  ASSERT_TRUE(one.OpenZip(archive));
  // Failure is -1 and not 0, which keeps it apart from a count of files.
  EXPECT_EQ(one.Unzip(dir.filePath("t1")), -1);
  EXPECT_EQ(get(dir.filePath("t1/a/file.txt")), "old");

  // A folder of the target that links elsewhere.
  QDir().mkpath(dir.filePath("t2"));
  QDir().mkpath(dir.filePath("outside"));
  // Through this link the entry "a/file.txt" would land in the outside folder, although its name
  // is a plain relative path. The check on names alone cannot catch that.
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("t2/a")));
  platform::Zip two;
  ASSERT_TRUE(two.OpenZip(archive));
  EXPECT_EQ(two.Unzip(dir.filePath("t2")), -1);
  EXPECT_TRUE(QDir(dir.filePath("outside")).isEmpty());
}

TEST(ZipRead, TheByteAndEntryLimitsStopAnArchiveBeforeAnythingIsWritten) {
  QTemporaryDir dir;
  // Zeros compress to very little, so the archive itself stays far below the limit of 100000
  // bytes. Only the unpacked size of 300000 goes over it.
  put(dir.filePath("src/big.bin"), QByteArray(300000, '\0'));
  put(dir.filePath("src/small.bin"), "s");
  platform::Zip zip;
  const QString archive = dir.filePath("x.zip");
  ASSERT_TRUE(zip.NewZip(archive));
  zip.setAppendFromDir(dir.filePath("src"));
  // The small file goes in first. If limits were checked only while unpacking, it would already be
  // on disk when the big one failed, and the checks for small.bin would show it.
  ASSERT_TRUE(zip.AppendOneFileOrDir("small.bin"));
  ASSERT_TRUE(zip.AppendOneFileOrDir("big.bin"));
  ASSERT_TRUE(zip.WriteZipAndClose());

  platform::Zip bytes;
  ASSERT_TRUE(bytes.OpenZip(archive));
  // Ten entries are allowed and the archive has two, so only the byte limit can stop this one.
  bytes.setUnzipLimits(100000, 10);
  EXPECT_EQ(bytes.Unzip(dir.filePath("t1")), -1);
  EXPECT_TRUE(bytes.LastErrorText().contains("more than 100 KB")) << bytes.LastErrorText().toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("t1/small.bin")));

  platform::Zip entries;
  ASSERT_TRUE(entries.OpenZip(archive));
  // The other way round: 1048576 bytes are enough for the 300001 in the archive, but two entries
  // exceed the limit of one.
  entries.setUnzipLimits(1 << 20, 1);
  EXPECT_EQ(entries.Unzip(dir.filePath("t2")), -1);
  EXPECT_FALSE(QFile::exists(dir.filePath("t2/small.bin")));

  platform::Zip missing;
  EXPECT_FALSE(missing.OpenZip(dir.filePath("nope.zip")));
  EXPECT_FALSE(missing.LastErrorText().isEmpty());
}

}  // namespace
