/*
 * Builds each document path from the data folder, asset id and file name, and keeps no record of
 * its own: the folder's contents are the list of attachments. Attaching, opening and deleting
 * first check that there is a data folder and a stored asset, then derive the path, then touch the
 * disk. Questions and dialogs come before a document is replaced or removed, so a cancelled call
 * leaves the documents as they were. Failures go back to the caller as a Result with a message;
 * nothing here shows them.
 */
#include "photostore/Documents.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace photostore {
namespace {

// An empty std::function tests false, so callers that pass no askFn get the dialog.
bool ask(const AskYesNo& askFn, const QString& question) {
  return askFn ? askFn(question) : platform::dialogs().askYesNo(question);
}

// An id of 0 or less means the asset has no stored row yet, so there is no folder to name after
// it.
Result checkPlace(const QString& dataFolder, qint64 assetId) {
  if (dataFolder.isEmpty()) return Result::failure(kNoDataFolderMessage);
  if (assetId <= 0) return Result::failure(kNoStoredAssetMessage);
  return Result::success();
}

// Makes one level only, since mkdir does not create missing parents: parent must exist already. A
// plain file standing at the path fails the isDir test and then mkdir, and so ends in the error.
bool ensureFolder(const QString& parent, const QString& name, QString* error) {
  const QString path = platform::child(parent, name);
  if (QFileInfo(path).isDir()) return true;
  if (QDir(parent).mkdir(name)) return true;
  *error = QStringLiteral("The folder could not be created: ") + path;
  return false;
}

// The source is opened before the target is touched, so an unreadable file leaves an attached
// document of that name intact.
bool copyAtomically(const QString& from, const QString& to, QString* error) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) {
    *error = source.errorString();
    return false;
  }
  // A document keeps the name of the user's file, among the user's other documents.
  return platform::copyWholeFile(source, to, error);
}

}  // namespace

QString replaceDocumentQuestion(const QString& name) {
  return QStringLiteral("A document named \"%1\" is already attached. Do you want to replace it?").arg(name);
}

QString docsFolder(const QString& dataFolder) {
  return platform::child(dataFolder, QStringLiteral("docs"));
}

QString assetDocsFolder(const QString& dataFolder, qint64 assetId) {
  if (dataFolder.isEmpty() || assetId <= 0) return {};
  return platform::child(docsFolder(dataFolder), QString::number(assetId));
}

// Asset 12 and "report.pdf" give docs/12/report.pdf under the data folder. Open and delete take
// the empty result for a refused name and stop there.
QString documentPath(const QString& dataFolder, qint64 assetId, const QString& name) {
  const QString folder = assetDocsFolder(dataFolder, assetId);
  if (folder.isEmpty() || !platform::isPlainFileName(name)) return {};
  return platform::child(folder, name);
}

QStringList listDocuments(const QString& dataFolder, qint64 assetId) {
  const QString folder = assetDocsFolder(dataFolder, assetId);
  if (folder.isEmpty()) return {};
  const QDir dir(folder);
  if (!dir.exists()) return {};
  // System adds what Files and Dirs pass over, such as links whose target is gone.
  return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
}

Result attachDocument(const QString& dataFolder, qint64 assetId, const QString& sourcePath,
                      const AskYesNo& askFn) {
  if (Result r = checkPlace(dataFolder, assetId); !r) return r;
  const QFileInfo source(sourcePath);
  if (sourcePath.isEmpty() || !source.exists())
    return Result::failure(QStringLiteral("The file could not be found: ") + sourcePath);
  if (!source.isFile()) return Result::failure(QStringLiteral("Only files can be attached: ") + sourcePath);
  // For a link this is the link's own name, while the copy holds the content of the file it points
  // to.
  const QString name = source.fileName();
  if (!platform::isPlainFileName(name)) return Result::failure(kNotADocumentMessage);

  QString error;
  // The data folder itself is never created here, only the two levels below it, outer one first.
  if (!QFileInfo(dataFolder).isDir())
    return Result::failure(QStringLiteral("The data folder does not exist: ") + dataFolder);
  if (!ensureFolder(dataFolder, QStringLiteral("docs"), &error) ||
      !ensureFolder(docsFolder(dataFolder), QString::number(assetId), &error))
    return Result::failure(error);

  const QString target = documentPath(dataFolder, assetId, name);
  const QFileInfo existing(target);
  // exists() follows links and is false for one whose target is gone; isSymLink() still finds it,
  // so that name counts as taken too.
  if (existing.exists() || existing.isSymLink()) {
    // Choosing the attached copy itself: it is already there, and copying a file onto
    // itself would only risk losing it.
    if (existing.exists() && existing.canonicalFilePath() == source.canonicalFilePath())
      return Result::success();
    if (existing.isDir() && !existing.isSymLink())
      return Result::failure(QStringLiteral("A folder of that name is in the way: ") + target);
    if (!ask(askFn, replaceDocumentQuestion(name))) return Result::cancelled();
    // A link is replaced itself; writing through it could land outside the folder.
    if (existing.isSymLink() && !QFile::remove(target))
      return Result::failure(QStringLiteral("The document could not be replaced: ") + target);
  }
  if (!copyAtomically(sourcePath, target, &error))
    return Result::failure(QStringLiteral("The document could not be copied: ") + error);
  return Result::success();
}

Result attachDocumentByDialog(const QString& dataFolder, qint64 assetId, const AskYesNo& askFn) {
  // Checked before the dialog, so nobody picks a file that has nowhere to go.
  if (Result r = checkPlace(dataFolder, assetId); !r) return r;
  platform::FileDialogRequest request;
  request.title = kAttachDialogTitle;
  request.initialFolder = platform::documentsFolder();
  const QString path = platform::dialogs().openFile(request);
  if (path.isEmpty()) return Result::cancelled();
  return attachDocument(dataFolder, assetId, path, askFn);
}

Result openDocument(const QString& dataFolder, qint64 assetId, const QString& name) {
  if (Result r = checkPlace(dataFolder, assetId); !r) return r;
  const QString path = documentPath(dataFolder, assetId, name);
  if (path.isEmpty()) return Result::failure(kNotADocumentMessage);
  if (!QFileInfo::exists(path)) return Result::failure(QStringLiteral("The document could not be found: ") + name);
  switch (platform::dialogs().openWithDefaultApp(path)) {
    case platform::OpenResult::Opened: return Result::success();
    case platform::OpenResult::NoProgram:
      return Result::failure(QStringLiteral("No program on this desktop opens this kind of document: ") + name);
    case platform::OpenResult::Failed: break;
  }
  return Result::failure(QStringLiteral("The document could not be opened: ") + name);
}

Result deleteDocument(const QString& dataFolder, qint64 assetId, const QString& name,
                      const AskYesNo& askFn) {
  if (Result r = checkPlace(dataFolder, assetId); !r) return r;
  const QString path = documentPath(dataFolder, assetId, name);
  if (path.isEmpty()) return Result::failure(kNotADocumentMessage);
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink())
    return Result::failure(QStringLiteral("The document could not be found: ") + name);
  // isFile() follows links, so a link to a file passes, and remove() then takes the link and
  // leaves its target.
  if (!info.isFile()) return Result::failure(QStringLiteral("Only files can be deleted: ") + name);
  if (!ask(askFn, kDeleteDocumentQuestion + name)) return Result::cancelled();
  QFile file(path);
  if (!file.remove())
    return Result::failure(QStringLiteral("The document could not be deleted: ") + file.errorString());
  return Result::success();
}

}  // namespace photostore
