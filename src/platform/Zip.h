#pragma once
// Zip archives on libzip. One object writes one archive (NewZip, the Append calls,
// WriteZipAndClose) or reads one (OpenZip, then Unzip or the entry readers). Every
// failure leaves its reason in LastErrorText.
//
// Writing streams each file from disk when the archive is written, so memory does not grow
// with the archive. Files that are compressed already (.jpg, .jpeg, .png, .zip, .pdf) are
// stored as they are; deflating them again costs time and saves nothing.
//
// Reading refuses the whole archive before anything is written when any entry could land
// outside the target folder or is no plain file or folder, and stops at a byte limit that
// the declared sizes and the bytes really inflated must both stay under.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

struct zip;
struct zip_error;

namespace platform {

// Why an entry name is refused for extraction, or empty text when it is safe: a relative
// path of plain components separated by "/" (a final "/" marks a folder), no "." or ".."
// component, no empty component, no drive prefix, no backslash, no control character.
QString unsafeEntryNameReason(const QString& name);
// The same for a name as raw bytes. A name that is not UTF-8 (a file name copied from old
// media) is kept as its bytes: only its structure and its control bytes are judged.
QString unsafeEntryBytesReason(const QByteArray& name);
// Sizes as people read them: "512 bytes", "3.4 MB", "1.2 GB".
QString humanSize(std::int64_t bytes);
// Two sizes the same way, with more digits where needed so that sizes that differ never
// read the same ("33.16 MB" and "33.15 MB", not "33 MB" twice).
std::pair<QString, QString> humanSizes(std::int64_t first, std::int64_t second);

class Zip {
 public:
  Zip();
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  // ---- writing

  // Begins a new, empty archive that WriteZipAndClose stores at zipFilePath; nothing is
  // written there before that call.
  bool NewZip(const QString& zipFilePath);
  // The archive's name in messages, when it is written somewhere else first (default: the
  // path given to NewZip).
  void setShownPath(const QString& path) { shownPath_ = path; }
  // The folder that relative paths are taken from and entry names are made relative to.
  void setAppendFromDir(const QString& basePath) { base_ = basePath; }
  QString AppendFromDir() const { return base_; }
  // Adds one file, given relative to the base folder or by its full path, under its bare
  // name (saveExtraPath false) or under its path relative to the base folder (true).
  bool AppendOneFileOrDir(const QString& fileOrDirPath, bool saveExtraPath = false);
  // Adds the file at sourcePath under entryName.
  bool appendFileAs(const QString& sourcePath, const QString& entryName);
  // filePattern is a folder (relative to the base folder or full), "/" and "*": every file
  // in it (and, with recurse, in every folder below it) under its path relative to the
  // base folder, sorted by that path so equal folders give equal archives; with recurse, a
  // folder with nothing below it goes in as a folder entry. Folders reached through a
  // symbolic link are not entered. Folders are read by the bytes of their names,
  // so a name that is not UTF-8 goes into the archive as it is; a folder that cannot be
  // read fails the call.
  bool AppendFiles(const QString& filePattern, bool recurse);
  // The entry names added so far, in order.
  const QStringList& addedNames() const { return added_; }
  // Called while the archive is written with the share done, 0 to 1.
  void setWriteProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }
  // Writes the archive with everything added and closes it. An archive with no entry is
  // refused: libzip would write no file at all.
  bool WriteZipAndClose();

  // ---- reading

  // Opens an existing archive read-only; its directory is checked for consistency.
  bool OpenZip(const QString& zipFileName);
  int entryCount() const;
  // What the entries declare they expand to, in all; -1 when an entry is refused (reason in
  // LastErrorText), as Unzip would refuse it.
  std::int64_t declaredBytes();
  // Unzip stops when the entries would expand to more than maxBytes in all, or when the
  // archive holds more than maxEntries entries.
  void setUnzipLimits(std::int64_t maxBytes, std::int64_t maxEntries);
  // Writes every entry below dirPath (created when missing) under its path in the archive.
  // Returns the number of files written, or -1 on failure; what was written before a
  // failure stays below dirPath for the caller to discard. An existing file is never
  // replaced. Every entry is read to its end, so a damaged entry fails its checksum. Files
  // are written under the raw bytes of their names; messages name entries, not dirPath.
  // watch, when given, sees each file's bytes as they are written: once with its name below
  // dirPath and no data when the file is made, then with each block written to it, in order.
  using UnzipWatch = std::function<void(const QByteArray& name, const char* data, std::int64_t size)>;
  int Unzip(const QString& dirPath, const UnzipWatch& watch = {});
  // Reads every entry to its end (checksums, sizes, names as Unzip checks them) without
  // writing anything; progress gets the share read, 0 to 1.
  bool verifyEntries(const std::function<void(double)>& progress = {});
  // Whether the file at path (a regular file, not a link) holds exactly the bytes of the
  // entry of that name; nullopt when the entry is missing or unreadable (LastErrorText says
  // why).
  std::optional<bool> entryMatchesFile(const QString& name, const QString& path);
  // The same for every file entry but those skip takes, at its path below folder.
  std::optional<bool> filesMatch(const QString& folder, const std::function<bool(const QByteArray& name)>& skip);
  // The number of file entries (folders left out).
  int fileEntryCount() const;
  // Writes the entry of that name to destPath (a new file).
  bool extractEntryTo(const QString& name, const QString& destPath);
  void closeArchive();

  QString LastErrorText() const { return error_; }
  // The last failure lies in the archive's own bytes (damaged, or no zip archive at all),
  // not in reading them.
  bool lastErrorIsDamage() const { return damaged_; }
  // The last failure's reason alone ("it is damaged", "it is encrypted", a system error),
  // where a reason was given; else the whole text.
  QString lastErrorReason() const { return reason_.isEmpty() ? error_ : reason_; }

 private:
  bool fail(const QString& text);
  // Fails with "what: reason.", keeping the reason and whether the archive is at fault.
  bool failFor(const QString& what, const QString& reason, bool damaged);
  bool failReading(const QString& what, zip_error* error);
  bool addPending(const QByteArray& source, const QByteArray& name);
  bool addFolder(const QByteArray& source, const QByteArray& name);
  QString resolve(const QString& path) const;
  // Names, kinds and sizes of every entry; false with the reason for the first bad one.
  bool checkEntries(std::int64_t& declaredTotal);
  // Reads entry index to its end, handing each block to sink (when given).
  std::optional<bool> entryMatches(std::int64_t index, const QByteArray& path);
  bool readEntry(std::int64_t index, const std::function<bool(const char*, std::int64_t)>& sink,
                 std::int64_t& bytesRead);

  zip* writer_ = nullptr;
  zip* reader_ = nullptr;
  QString writePath_;
  QString shownPath_;
  QString readPath_;
  QString base_;
  QStringList added_;
  std::function<void(double)> progress_;
  std::int64_t maxBytes_ = std::int64_t(64) << 30;
  std::int64_t maxEntries_ = 1'000'000;
  QString error_;
  bool damaged_ = false;
  QString reason_;
};

}  // namespace platform
