/*
 * Exercises text file reading and writing, path handling and picture coding of the platform layer
 * against real files in temporary folders. Expected contents are mostly put down or read back as
 * raw bytes through putBytes and bytesOf, so an error in the library's writer cannot be hidden by
 * a matching error in its reader. The tests share no files. One of them changes the file-size
 * limit and a signal handler, which belong to the whole process, and puts both back before it
 * checks its results.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"

namespace {

// The ASSERT ends only this helper, not the calling test, and needs a void return type. A caller
// goes on after a failed open, with the failure already recorded.
void putBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The "<missing>" marker keeps an absent file apart from an empty one, which gives an empty array.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---- text files

TEST(TextFiles, SplitsOnCrLfLfAndCr) {
  struct Case {
    const char* text;
    QStringList lines;
  };
  // A line ending closes a line rather than separating two: "a\n" is one line, "a\n\n" is "a" and
  // an empty line, and empty text has no lines at all.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},  // a lone CR, then CR LF
      {"\r\n\r\n", {"", ""}},
      {"a\n\n", {"a", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::splitLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST(TextFiles, ReadsUtf8LinesAndTreatsMissingAsAbsent) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.txt");
  // A UTF-8 byte order mark, an e-acute as two bytes, and CR LF endings. The expected lines below
  // hold neither the mark nor a CR.
  putBytes(path, "\xEF\xBB\xBF/data/Caf\xC3\xA9\r\n1\r\n");
  auto lines = platform::readLines(path);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, QStringList({QString::fromUtf8("/data/Caf\xC3\xA9"), "1"}));

  EXPECT_FALSE(platform::readLines(dir.filePath("nope.txt")).has_value());
  EXPECT_FALSE(platform::readText(dir.path()).has_value());  // a folder is no file
  EXPECT_FALSE(platform::readText(QString()).has_value());

  putBytes(path, "");
  auto empty = platform::readLines(path);
  ASSERT_TRUE(empty.has_value());  // present but empty differs from absent
  EXPECT_TRUE(empty->isEmpty());
}

TEST(TextFiles, WritesEachLineWithItsEndingAndReadsBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  // The empty last element still gets its own ending, so three lines give three line feeds and the
  // file ends in two of them.
  ASSERT_TRUE(platform::writeLines(path, {"one", QString::fromUtf8("\xC3\xA9t\xC3\xA9"), ""}));
  EXPECT_EQ(bytesOf(path), QByteArray("one\n\xC3\xA9t\xC3\xA9\n\n"));
  // The new content takes 6 bytes where the old took 11, so the exact comparison also shows that
  // no tail of the old file remains.
  ASSERT_TRUE(platform::writeLines(path, {"a", "b"}, "\r\n"));  // replaces
  EXPECT_EQ(bytesOf(path), QByteArray("a\r\nb\r\n"));
  EXPECT_EQ(*platform::readLines(path), QStringList({"a", "b"}));
}

TEST(TextFiles, FailedWriteReportsAndLeavesTheOldFile) {
  QTemporaryDir dir;
  // The parent folders do not exist, and writeText must report that instead of creating them.
  auto missing = platform::writeText(dir.filePath("no/such/folder/x.txt"), "x");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.isEmpty());
  EXPECT_FALSE(platform::writeText(QString(), "x").ok);

  // Fail half way by a file-size limit (which holds for every user): the old content stays.
  const QString path = dir.filePath("keep.txt");
  putBytes(path, "old content\n");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call fails with an error that writeText can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit goes down. A process without privileges can raise that again up to the
  // hard limit, but could not restore a lowered hard limit.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto big = platform::writeText(path, QString(200000, QChar('x')));
  // Smaller than a write buffer: the failure shows only when the bytes reach the disk.
  const auto small8k = platform::writeText(path, QString(8000, QChar('y')));
  // Limit and handler are restored before the first expectation, so no failed check can leave the
  // test early with the limit still in force. Keep assertions out of the lines between.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(big.ok);
  EXPECT_FALSE(big.error.isEmpty());
  EXPECT_FALSE(small8k.ok);
  EXPECT_FALSE(small8k.error.isEmpty());
  EXPECT_EQ(bytesOf(path), QByteArray("old content\n"));
  // QDir::Hidden makes a leftover temporary file count even if its name starts with a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.txt"}));  // no leftovers
}

// ---- paths

TEST(Paths, PlainFileNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Dots matter only when they are the whole name: ".hidden" and "a..b" pass, "." and ".." do not.
  // A backslash is refused although Unix allows it in a file name.
  const Case cases[] = {
      {"report.html", true}, {"12-1.jpg", true},  {".hidden", true},  {"a..b", true},
      {"", false},           {".", false},        {"..", false},      {"a/b", false},
      {"/abs", false},       {"a\\b", false},     {"../x", false},    {"x/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::isPlainFileName(c.name), c.plain) << c.name;
}

TEST(Paths, SlashAndChildNeverBuildFromNoFolder) {
  EXPECT_EQ(platform::withSlash("/data"), "/data/");
  EXPECT_EQ(platform::withSlash("/data/"), "/data/");
  EXPECT_EQ(platform::withSlash("/"), "/");
  EXPECT_EQ(platform::withSlash(""), "");  // not "/": no folder is no folder
  EXPECT_EQ(platform::child("/data", "photos"), "/data/photos");
  EXPECT_EQ(platform::child("/data/", "photos"), "/data/photos");
  // Simple joining would give "/stowbook.sqlite", a file in the root folder. The empty result
  // passes the missing folder on to the caller.
  EXPECT_EQ(platform::child("", "stowbook.sqlite"), "");
  EXPECT_EQ(platform::parentFolder("/data/photos/1-1.jpg"), "/data/photos");
  // The trailing slash is dropped before the last part is cut off: "/data/" counts as "/data",
  // whose parent is "/".
  EXPECT_EQ(platform::parentFolder("/data/"), "/");
  EXPECT_EQ(platform::fileName("/data/photos/1-1.jpg"), "1-1.jpg");
  EXPECT_EQ(platform::fileName("/data/photos/"), "photos");
}

TEST(Paths, SpecialFoldersAreAbsoluteWithoutTrailingSlash) {
  const QString folders[] = {platform::currentWorkingFolder(), platform::documentsFolder(),
                             platform::applicationDataFolder(), platform::desktopFolder(),
                             platform::temporaryFolder(), platform::applicationFolder()};
  for (const QString& f : folders) {
    EXPECT_TRUE(QFileInfo(f).isAbsolute()) << f.toStdString();
    EXPECT_TRUE(f == "/" || !f.endsWith('/')) << f.toStdString();
  }
  EXPECT_TRUE(QFileInfo(platform::applicationFolder()).isDir());
  EXPECT_EQ(platform::currentWorkingFolder(), QDir::currentPath());
}

// ---- pictures

// A JPEG carrying an orientation tag, as cameras write for a portrait shot.
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
  QByteArray jpeg = platform::encodeJpeg(image);
  // The explicit lengths are needed here and below because the bytes contain zeros, at which a
  // plain C string would end.
  QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);      // big-endian header, IFD at 8
  tiff += QByteArray("\x00\x01", 2);                      // one entry
  tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, 1
  // The value is big-endian like the header, and a SHORT fills only the first two bytes of the
  // four-byte value field. The two zeros that follow pad it.
  tiff += char(orientation >> 8);
  tiff += char(orientation & 0xFF);
  tiff += QByteArray("\x00\x00", 2);
  tiff += QByteArray("\x00\x00\x00\x00", 4);  // no next IFD
  QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
  // A JPEG segment length counts its own two bytes but not the marker: 6 bytes of Exif prefix and
  // 26 of TIFF data make 32, so 34 is written.
  const int len = app1.size() + 2;
  QByteArray segment("\xFF\xE1", 2);
  segment += char(len >> 8);
  segment += char(len & 0xFF);
  segment += app1;
  // The segment goes directly behind the two-byte start-of-image marker.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(Pictures, OpenAppliesOrientationAndSetsTheSizeLimit) {
  QTemporaryDir dir;
  QImage wide(40, 20, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const QString path = dir.filePath("portrait.jpg");
  putBytes(path, jpegWithOrientation(wide, 6));  // rotate 90 degrees when shown

  const QImage opened = platform::openPicture(path);
  ASSERT_FALSE(opened.isNull());
  EXPECT_EQ(opened.size(), QSize(20, 40));
  // The decoder takes every picture the stated limit does, at four bytes a pixel.
  EXPECT_GE(qint64(QImageReader::allocationLimit()) * 1024 * 1024, platform::kMaxPicturePixels * 4);

  const QImage decoded = platform::decodePicture(jpegWithOrientation(wide, 6));
  EXPECT_EQ(decoded.size(), QSize(20, 40));
}

TEST(Pictures, MissingOrBrokenFilesGiveNoPicture) {
  QTemporaryDir dir;
  const QString notPicture = dir.filePath("notes.jpg");
  putBytes(notPicture, "this is text, not a picture");
  const QString truncated = dir.filePath("half.png");
  QImage img(30, 30, QImage::Format_ARGB32);
  img.fill(Qt::blue);
  // Twenty bytes keep the PNG signature but break off inside the header chunk, just after the
  // width, so the file is recognised and then fails to decode.
  putBytes(truncated, platform::encodePng(img).left(20));

  const QString cases[] = {dir.filePath("absent.jpg"), notPicture, truncated, dir.path(),
                           QString()};
  for (const QString& c : cases) EXPECT_TRUE(platform::openPicture(c).isNull()) << c.toStdString();
  EXPECT_TRUE(platform::decodePicture(QByteArray()).isNull());
  EXPECT_TRUE(platform::decodePicture("garbage").isNull());
}

TEST(Pictures, EncodeAndSaveRoundTrip) {
  QImage img(16, 8, QImage::Format_ARGB32);
  img.fill(QColor(10, 200, 30));
  const QByteArray png = platform::encodePng(img);
  const QByteArray jpeg = platform::encodeJpeg(img);
  ASSERT_TRUE(png.startsWith("\x89PNG"));
  ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
  // PNG is lossless, so a pixel can be compared exactly. JPEG may shift colours, so only its size
  // is checked.
  EXPECT_EQ(platform::decodePicture(png).pixelColor(3, 3), QColor(10, 200, 30));
  EXPECT_EQ(platform::decodePicture(jpeg).size(), QSize(16, 8));
  EXPECT_TRUE(platform::encodePng(QImage()).isEmpty());

  QTemporaryDir dir;
  QString error;
  EXPECT_TRUE(platform::savePicture(img, dir.filePath("a.png"), "PNG", &error));
  EXPECT_EQ(platform::openPicture(dir.filePath("a.png")).size(), QSize(16, 8));
  EXPECT_FALSE(platform::savePicture(img, dir.filePath("none/a.png"), "PNG", &error));
  EXPECT_FALSE(error.isEmpty());
  // A null picture must fail without leaving an empty file behind, which the last check confirms.
  EXPECT_FALSE(platform::savePicture(QImage(), dir.filePath("b.png"), "PNG", &error));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.png")));
}

}  // namespace
