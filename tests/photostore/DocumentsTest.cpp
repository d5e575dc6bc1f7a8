/*
 * Tests attaching, listing, opening and deleting the documents of one asset, on real files in a
 * temporary folder. A test typically writes a source file outside the data folder, attaches it for
 * asset 42, then checks the stored bytes, the listing and what the user was asked. Answers and
 * paths for dialogs are queued before the call that may need them, and the fake records what was
 * shown. Many checks concern what must not happen: no question, no folder, no change to a file
 * already there.
 */
#include "photostore/Documents.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWrite.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace photostore;
using namespace phototest;
using Kind = platform::FakeDialogs::Kind;

namespace {

class DocumentsTest : public ::testing::Test {
 protected:
  // Makes the data folder but not data/docs: the tests of a cancelled dialog and of refused ids
  // expect that folder to be absent afterwards.
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(data()));
    ASSERT_TRUE(QDir().mkpath(outside()));
  }
  QString data() const { return temp.filePath("data"); }
  QString outside() const { return temp.filePath("elsewhere"); }
  // Writing the same name again reuses the path, so a second call gives newer content to attach
  // under an old name. It uses EXPECT because a fatal ASSERT cannot stand in a function that
  // returns a value.
  QString source(const QString& name, const QByteArray& content) {
    const QString path = QDir(outside()).filePath(name);
    EXPECT_TRUE(writeFile(path, content));
    return path;
  }
  // Spells the layout out for asset 42 instead of calling assetDocsFolder, so a changed layout
  // fails here. An empty name gives the asset's folder itself.
  QString doc(const QString& name) const { return temp.filePath("data/docs/42/" + name); }
  QTemporaryDir temp;
  platform::FakeDialogs dialogs;
};

TEST_F(DocumentsTest, AttachCopiesIntoTheAssetsFolderAndLists) {
  const QString report = source("report.pdf", "PDF");
  EXPECT_TRUE(listDocuments(data(), 42).isEmpty());

  ASSERT_TRUE(attachDocument(data(), 42, report));
  EXPECT_EQ(readFile(doc("report.pdf")), "PDF");
  EXPECT_TRUE(QFileInfo::exists(report));
  EXPECT_EQ(listDocuments(data(), 42), QStringList{"report.pdf"});
  EXPECT_TRUE(listDocuments(data(), 7).isEmpty());
  // A data folder given with a trailing slash must not lead to a doubled one in the result.
  EXPECT_EQ(assetDocsFolder(data() + "/", 7), data() + "/docs/7");
  EXPECT_TRUE(dialogs.shown().empty());
}

// Documents bear the user's own names: one named like a temporary of another, attached in an
// earlier run, is a document too and stays when the other is attached. What a copy killed
// half way left (hidden, so never listed) goes with the next copy of that document.
TEST_F(DocumentsTest, ADocumentNamedLikeAnothersTemporaryStays) {
  ASSERT_TRUE(QDir().mkpath(doc("")));
  // The last name starts with a dot, so it must survive the attach but is missing from the listing
  // checked at the end.
  const QStringList mine = {"contract.pdf.backup", "contract.pdf.AbCdEf", ".contract.pdf.stowbook-partial-0123456789abcdef"};
  for (const QString& name : mine) ASSERT_TRUE(writeFile(doc(name), "mine"));
  const QString leftover = killedwrite::leftoverOf(doc("contract.pdf"));
  const bool marked = killedwrite::userAttributesWork(data());
  ASSERT_TRUE(attachDocument(data(), 42, source("contract.pdf", "PDF")));
  for (const QString& name : mine) EXPECT_EQ(readFile(doc(name)), "mine") << name.toStdString();
  EXPECT_EQ(readFile(doc("contract.pdf")), "PDF");
  // An empty path does not exist either, so without this check the expectation below would pass
  // with no leftover ever made.
  ASSERT_FALSE(leftover.isEmpty());
  if (marked) {
    EXPECT_FALSE(QFileInfo::exists(leftover));
  }
  QStringList listed = listDocuments(data(), 42);
  listed.sort();
  EXPECT_EQ(listed, QStringList({"contract.pdf", "contract.pdf.AbCdEf", "contract.pdf.backup"}));
}

TEST_F(DocumentsTest, ListShowsSubfoldersButNotHiddenItems) {
  ASSERT_TRUE(QDir().mkpath(doc("scans")));
  ASSERT_TRUE(writeFile(doc("a.txt"), "a"));
  ASSERT_TRUE(writeFile(doc(".hidden"), "h"));
  QStringList names = listDocuments(data(), 42);
  names.sort();
  EXPECT_EQ(names, QStringList({"a.txt", "scans"}));
}

TEST_F(DocumentsTest, ExistingNameIsReplacedOnlyAfterYes) {
  ASSERT_TRUE(attachDocument(data(), 42, source("report.pdf", "OLD")));
  const QString newer = source("report.pdf", "NEW");

  dialogs.queueAnswer(false);
  const Result no = attachDocument(data(), 42, newer);
  EXPECT_TRUE(no.declined);
  EXPECT_EQ(readFile(doc("report.pdf")), "OLD");
  EXPECT_EQ(dialogs.questions(), QStringList{replaceDocumentQuestion("report.pdf")});

  dialogs.queueAnswer(true);
  ASSERT_TRUE(attachDocument(data(), 42, newer));
  EXPECT_EQ(readFile(doc("report.pdf")), "NEW");
  EXPECT_EQ(listDocuments(data(), 42), QStringList{"report.pdf"});

  // The answer can come from the caller instead of the dialogs.
  bool asked = false;
  // The lambda both records the call and answers Yes, since the assignment yields true. No dialog
  // answer is queued for this replacement.
  ASSERT_TRUE(attachDocument(data(), 42, source("report.pdf", "THIRD"), [&](const QString&) { return asked = true; }));
  EXPECT_TRUE(asked);
  EXPECT_EQ(readFile(doc("report.pdf")), "THIRD");
}

TEST_F(DocumentsTest, AttachingTheAttachedFileItselfLeavesItAlone) {
  ASSERT_TRUE(attachDocument(data(), 42, source("notes.txt", "keep me")));
  // This Yes is meant to stay unused: the file is recognised as the attached one before any
  // question, so it is never copied over itself.
  dialogs.queueAnswer(true);
  ASSERT_TRUE(attachDocument(data(), 42, doc("notes.txt")));
  EXPECT_EQ(readFile(doc("notes.txt")), "keep me");
  EXPECT_TRUE(dialogs.questions().isEmpty());
}

TEST_F(DocumentsTest, ReplacingALinkNeverWritesThroughIt) {
  const QString precious = source("precious.txt", "PRECIOUS");
  // Attaching any file first creates the asset's folder, which the link below needs because
  // QFile::link makes no folders.
  ASSERT_TRUE(attachDocument(data(), 42, source("seed.txt", "S")));
  ASSERT_TRUE(QFile::link(precious, doc("notes.txt")));
  dialogs.queueAnswer(true);
  ASSERT_TRUE(attachDocument(data(), 42, source("notes.txt", "NEW")));
  // Opening the link for writing would have changed its target. The link itself must give way to a
  // regular file.
  EXPECT_EQ(readFile(precious), "PRECIOUS");
  EXPECT_EQ(readFile(doc("notes.txt")), "NEW");
  EXPECT_FALSE(QFileInfo(doc("notes.txt")).isSymLink());
}

TEST_F(DocumentsTest, AttachByDialogStartsInDocumentsAndCancelCreatesNothing) {
  // An empty path stands for a cancelled dialog.
  dialogs.queuePath("");
  EXPECT_TRUE(attachDocumentByDialog(data(), 42).declined);
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("data/docs")));
  const auto& request = dialogs.shown().back().request;
  EXPECT_EQ(request.title, kAttachDialogTitle);
  EXPECT_EQ(request.initialFolder, platform::documentsFolder());
  EXPECT_TRUE(request.filter.isEmpty());

  dialogs.queuePath(source("invoice.txt", "I"));
  ASSERT_TRUE(attachDocumentByDialog(data(), 42));
  EXPECT_EQ(listDocuments(data(), 42), QStringList{"invoice.txt"});
}

TEST_F(DocumentsTest, OpenGoesThroughTheSeam) {
  ASSERT_TRUE(attachDocument(data(), 42, source("manual.pdf", "M")));
  ASSERT_TRUE(openDocument(data(), 42, "manual.pdf"));
  ASSERT_EQ(dialogs.texts(Kind::OpenWithDefaultApp), QStringList{doc("manual.pdf")});

  EXPECT_FALSE(openDocument(data(), 42, "gone.pdf").ok);
  dialogs.setOpenWithResult(false);
  EXPECT_FALSE(openDocument(data(), 42, "manual.pdf").ok);
  // Two of the three calls reached the desktop: the first, and the one told to fail. The missing
  // gone.pdf was refused before that.
  EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp).size(), 2);
}

TEST_F(DocumentsTest, DeleteAsksAndRemovesRegularFilesOnly) {
  ASSERT_TRUE(attachDocument(data(), 42, source("old.doc", "D")));
  ASSERT_TRUE(QDir().mkpath(doc("scans")));

  dialogs.queueAnswer(false);
  EXPECT_TRUE(deleteDocument(data(), 42, "old.doc").declined);
  EXPECT_TRUE(QFileInfo::exists(doc("old.doc")));
  EXPECT_EQ(dialogs.questions(), QStringList{"Are you sure you want to delete the document named: old.doc"});

  dialogs.queueAnswer(true);
  ASSERT_TRUE(deleteDocument(data(), 42, "old.doc"));
  EXPECT_FALSE(QFileInfo::exists(doc("old.doc")));
  EXPECT_TRUE(QFileInfo(doc("")).isDir());

  // With Yes queued, the refusal cannot be put down to a declined question.
  dialogs.queueAnswer(true);
  EXPECT_FALSE(deleteDocument(data(), 42, "scans").ok);
  EXPECT_TRUE(QFileInfo(doc("scans")).isDir());
}

TEST_F(DocumentsTest, UnsafeNamesAreNeverOpenedOrDeleted) {
  ASSERT_TRUE(writeFile(temp.filePath("data/stowbook.sqlite"), "DB"));
  ASSERT_TRUE(attachDocument(data(), 42, source("a.txt", "A")));
  // From data/docs/42, "../../stowbook.sqlite" leads to data/stowbook.sqlite, the file written
  // above. The empty name and "." mean the asset's folder itself, and ".." its parent.
  const QString names[] = {"", ".", "..", "../../stowbook.sqlite", "sub/a.txt", "..\\a.txt", "/etc/passwd"};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    // If a delete got as far as asking, this Yes would let it go ahead and the checks after the
    // loop would fail.
    dialogs.queueAnswer(true);
    EXPECT_EQ(openDocument(data(), 42, name).error, kNotADocumentMessage);
    EXPECT_EQ(deleteDocument(data(), 42, name).error, kNotADocumentMessage);
    EXPECT_TRUE(documentPath(data(), 42, name).isEmpty());
  }
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_TRUE(QFileInfo::exists(temp.filePath("data/stowbook.sqlite")));
  EXPECT_TRUE(QFileInfo::exists(doc("a.txt")));
}

TEST_F(DocumentsTest, EveryOperationNeedsADataFolderAndAStoredAsset) {
  const QString file = source("x.txt", "x");
  // Ids 0 and -1 both count as no stored asset. No path is queued, as the refusal must come before
  // the file dialog opens.
  for (const auto& [folder, id] : {std::pair{QString(), qint64(42)}, std::pair{data(), qint64(-1)},
                                   std::pair{data(), qint64(0)}}) {
    EXPECT_FALSE(attachDocument(folder, id, file).ok);
    EXPECT_FALSE(attachDocumentByDialog(folder, id).ok);
    EXPECT_FALSE(openDocument(folder, id, "x.txt").ok);
    EXPECT_FALSE(deleteDocument(folder, id, "x.txt").ok);
    EXPECT_TRUE(listDocuments(folder, id).isEmpty());
  }
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("data/docs")));
}

TEST_F(DocumentsTest, FolderAndCopyFailuresAreReported) {
  ASSERT_TRUE(writeFile(temp.filePath("data/docs"), "a file where the folder should be"));
  Result r = attachDocument(data(), 42, source("a.txt", "A"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("folder could not be created")) << r.error.toStdString();

  // Clears the way so that the next attach gets past creating the folder and fails at the copy
  // instead.
  QFile::remove(temp.filePath("data/docs"));
  ASSERT_TRUE(QDir().mkpath(doc("a.txt")));  // a folder holds the name
  dialogs.queueAnswer(true);
  r = attachDocument(data(), 42, source("a.txt", "A"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());

  r = attachDocument(data(), 42, QDir(outside()).filePath("missing.txt"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
}

// A replacement copy that runs out of room (a file-size limit standing in for a full disk)
// leaves the attached document whole, however small the copy.
TEST_F(DocumentsTest, FullDiskKeepsTheAttachedDocument) {
  ASSERT_TRUE(attachDocument(data(), 42, source("notes.txt", "old notes")));
  // Written before the limit applies, or the source itself would be cut short. Its 3000 bytes
  // exceed the 1024 allowed, so the copy fails part way.
  const QString bigger = source("notes.txt", QByteArray(3000, 'n'));
  dialogs.queueAnswer(true);  // replace it

  const Result r = withFileSizeLimit(1024, [&] { return attachDocument(data(), 42, bigger); });

  EXPECT_FALSE(r.ok);
  // The system's own reason has to reach the message. EFBIG is the error of a write beyond the
  // file-size limit.
  EXPECT_TRUE(r.error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << r.error.toStdString();
  EXPECT_EQ(readFile(doc("notes.txt")), "old notes");
  EXPECT_EQ(listDocuments(data(), 42), QStringList{"notes.txt"});
}

}  // namespace
