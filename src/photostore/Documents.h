#pragma once
// Documents attached to an asset: copies of files in "docs/<asset id>" of the data folder.
// Only a plain file name inside that folder is ever opened or deleted.
#include "photostore/Result.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace photostore {

inline const QString kAttachDialogTitle = QStringLiteral("Select a file to attach to this item");
inline const QString kDeleteDocumentQuestion = QStringLiteral("Are you sure you want to delete the document named: ");
inline const QString kNotADocumentMessage = QStringLiteral("That is not a document of this asset.");

// A Yes/No question; the default goes through platform::dialogs().
using AskYesNo = std::function<bool(const QString&)>;

// The question asked before an attached document of the same name is replaced.
QString replaceDocumentQuestion(const QString& name);

// "docs" of the data folder; empty when the data folder is empty.
QString docsFolder(const QString& dataFolder);
// "docs/<assetId>"; empty when there is no data folder or the asset is not stored.
QString assetDocsFolder(const QString& dataFolder, qint64 assetId);
// A document's path; empty when the name is not a plain file name or the folder is unknown.
QString documentPath(const QString& dataFolder, qint64 assetId, const QString& name);

// The names in the asset's document folder in the order the file system gives them (hidden
// items left out); empty when the folder is missing.
QStringList listDocuments(const QString& dataFolder, qint64 assetId);

// Copies sourcePath into the asset's document folder under its own name, creating the
// folders as needed. When that name is taken, ask decides whether to replace it; the
// replacement is written atomically. A file is never replaced with itself.
Result attachDocument(const QString& dataFolder, qint64 assetId, const QString& sourcePath,
                      const AskYesNo& ask = {});
// Shows the open-file dialog (any file, starting in Documents) and attaches the choice.
Result attachDocumentByDialog(const QString& dataFolder, qint64 assetId, const AskYesNo& ask = {});

// Opens the document with its default application through the dialogs seam.
Result openDocument(const QString& dataFolder, qint64 assetId, const QString& name);

// Asks "Are you sure you want to delete the document named: <name>" and on Yes removes the
// file. Folders are never removed.
Result deleteDocument(const QString& dataFolder, qint64 assetId, const QString& name,
                      const AskYesNo& ask = {});

}  // namespace photostore
