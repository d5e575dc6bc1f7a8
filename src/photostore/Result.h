#pragma once
// The outcome of a photo or document operation: done, declined by the user, or failed
// with a message ready to show.
#include <QString>

namespace photostore {

struct Result {
  bool ok = false;
  bool declined = false;  // the user cancelled or answered No; nothing changed
  QString error;          // why it failed; empty on success and when declined
  QString note;           // what else was done that the user should know, to be shown

  static Result success() { return {true, false, {}, {}}; }
  static Result cancelled() { return {false, true, {}, {}}; }
  static Result failure(const QString& message) { return {false, false, message, {}}; }
  explicit operator bool() const { return ok; }
};

inline const QString kNoDataFolderMessage = QStringLiteral("No data folder is set.");
inline const QString kNoStoredAssetMessage = QStringLiteral("The asset has not been saved yet.");

}  // namespace photostore
