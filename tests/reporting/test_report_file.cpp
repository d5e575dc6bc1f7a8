// The report file writer: the reports folder, the logo written once, the report text with
// one line end, atomic replacement, and refusals that write nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Resources.h"
#include "assets/QtPrinters.h"
#include "platform/TextFiles.h"
#include "reporting/ReportFile.h"

using reporting::writeReportFile;

namespace {

QByteArray bytesOf(const QString& path) { return platform::readBytes(path).value_or(QByteArray("<missing>")); }

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override {
    Module1::setResourceLoaderForTests(nullptr);
    Module1::clearResourceCache();
  }
  QString reports() const { return dir.filePath("reports"); }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(ReportFileTest, FirstReportMakesFolderAndLogoLaterOnesOnlyTheirFile) {
  const auto first = writeReportFile(dir.path(), "<html>one</html>", "assets.html");
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_EQ(first.path, reports() + "/assets.html");
  EXPECT_EQ(bytesOf(first.path), QByteArray("<html>one</html>\n"));
  const QImage logo(reports() + "/report_logo.png");
  EXPECT_EQ(logo.size(), Module1::report_logo().size());

  // A logo the user replaced, even by an empty file, is left alone.
  ASSERT_TRUE(platform::writeBytes(reports() + "/report_logo.png", QByteArray()));
  const auto second = writeReportFile(dir.path() + "/", "", "asset.html");  // trailing slash: same folder
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.path, reports() + "/asset.html");
  EXPECT_EQ(bytesOf(second.path), QByteArray("\n"));
  EXPECT_EQ(QFileInfo(reports() + "/report_logo.png").size(), 0);

  // The same name again holds only the new text.
  ASSERT_TRUE(writeReportFile(dir.path(), "two", "assets.html").ok);
  EXPECT_EQ(bytesOf(first.path), QByteArray("two\n"));
  EXPECT_EQ(QDir(reports()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary left behind
}

TEST_F(ReportFileTest, DeletedFolderOrLogoIsWrittenAgain) {
  ASSERT_TRUE(writeReportFile(dir.path(), "a", "assets.html").ok);
  ASSERT_TRUE(QFile::remove(reports() + "/report_logo.png"));
  ASSERT_TRUE(writeReportFile(dir.path(), "b", "assets.html").ok);
  EXPECT_TRUE(QFileInfo(reports() + "/report_logo.png").size() > 0);
  ASSERT_TRUE(QDir(reports()).removeRecursively());
  ASSERT_TRUE(writeReportFile(dir.path(), "c", "asset.html").ok);
  EXPECT_TRUE(QFileInfo::exists(reports() + "/report_logo.png"));
  EXPECT_EQ(bytesOf(reports() + "/asset.html"), QByteArray("c\n"));
}

TEST_F(ReportFileTest, MissingLogoNeverStopsTheReport) {
  Module1::clearResourceCache();
  Module1::setResourceLoaderForTests([](const QString&) { return QImage(); });
  const auto result = writeReportFile(dir.path(), "page", "asset.html");
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.logoError.isEmpty());
  EXPECT_EQ(bytesOf(result.path), QByteArray("page\n"));
  EXPECT_FALSE(QFileInfo::exists(reports() + "/report_logo.png"));
}

TEST_F(ReportFileTest, RefusalsAndFailuresWriteNothingAndNeverThrow) {
  // No data folder: nothing is written, not even relative to the working folder.
  const auto none = writeReportFile(QString(), "x", "assets.html");
  EXPECT_FALSE(none.ok);
  EXPECT_FALSE(none.error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists("reports/assets.html"));
  EXPECT_FALSE(QFileInfo::exists("/reports"));

  // A name with a folder part is refused.
  EXPECT_FALSE(writeReportFile(dir.path(), "x", "../assets.html").ok);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("assets.html")));

  // "reports" is a file: the folder cannot be made and the message names the report file.
  ASSERT_TRUE(platform::writeBytes(reports(), "in the way"));
  const auto blocked = writeReportFile(dir.path(), "x", "assets.html");
  EXPECT_FALSE(blocked.ok);
  const QString message = reporting::reportWriteFailureMessage(blocked, "assets.html");
  EXPECT_TRUE(message.startsWith("Sorry...")) << message.toStdString();
  EXPECT_TRUE(message.contains(QDir::toNativeSeparators(reports() + "/assets.html"))) << message.toStdString();
  ASSERT_TRUE(QFile::remove(reports()));

  // A report that cannot be written (a folder holds its name) fails and changes nothing.
  ASSERT_TRUE(QDir().mkpath(reports() + "/assets.html"));
  const auto failed = writeReportFile(dir.path(), "new", "assets.html");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.error.isEmpty());
  EXPECT_TRUE(QFileInfo(reports() + "/assets.html").isDir());
}

TEST_F(ReportFileTest, ModuleRoutineWritesIntoTheCurrentDataFolder) {
  Module1::initModule();
  Module1::gDataFolder = dir.path();
  const auto result = Module1::writeReportFile("page", "assets.html");
  Module1::initModule();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.path, reports() + "/assets.html");
}
