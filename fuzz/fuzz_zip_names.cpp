// The archive name check against libzip's own list of names.
//
// The input is an archive file. It is opened as the restore opens it (Zip::OpenZip, which
// asks libzip for a consistent directory) and, beside it, by libzip directly. Findings:
// - the two opens disagree;
// - the check accepts an archive one of whose raw names (zip_get_name, ZIP_FL_ENC_RAW) is
//   unsafe by the rules below, or whose stored directory holds a name with a NUL byte that
//   libzip hands out with a blank in its place (a header libzip reads, not a stray copy);
// - the names Unzip writes are not exactly libzip's names, or anything lands outside the
//   folder it unpacks into.
#include "FuzzSupport.h"

#include "platform/ByteOrder.h"
#include "platform/Zip.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

QString gArchive;  // the input, written here for both to open
QString gBox;      // holds the folder Unzip writes into, and nothing else

// Unsafe to write below a folder, judged on bytes without the program's code: empty, a
// control byte (C0, DEL, or C1 in UTF-8), a backslash, an absolute path, a drive prefix,
// or an empty, "." or ".." component.
bool unsafe(const QByteArray& name) {
  if (name.isEmpty() || name.startsWith('/') || name.contains('\\')) return true;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uchar>(name[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < name.size() && static_cast<uchar>(name[i + 1]) >= 0x80 &&
        static_cast<uchar>(name[i + 1]) <= 0x9F)
      return true;
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<uchar>(name[0]))) return true;
  QByteArray path = name;
  if (path.endsWith('/')) path.chop(1);
  for (const QByteArray& part : path.split('/'))
    if (part.isEmpty() || part == "." || part == "..") return true;
  return false;
}

// libzip's raw names of the archive in bytes, opened as the target opens it; nothing when it
// does not open.
std::optional<QByteArrayList> libzipNames(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return std::nullopt;
  zip_error_init(&error);
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (z == nullptr) {
    zip_source_free(source);
    return std::nullopt;
  }
  QByteArrayList names;
  for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
    const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names << (raw == nullptr ? QByteArray() : QByteArray(raw));
  }
  zip_discard(z);
  return names;
}

// Every central directory header anywhere in the bytes that libzip's entry at some index
// could have come from (same name with NUL read as blank) and whose stored name holds a NUL.
// Found by scanning, so any directory libzip may read is covered; a header counts only when
// libzip reads it: with the NULs of its name made another byte, libzip's names change. (A
// stray copy of a directory that no end record points to, its name with a NUL, beside the
// directory libzip reads with a blank there, is no NUL libzip hands out as a blank.)
QByteArray nulNameBehind(const QByteArray& bytes, zip_t* z, zip_int64_t count) {
  std::optional<QByteArrayList> names;
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= bytes.size();
       at = bytes.indexOf("PK\x01\x02", at + 1)) {
    const qsizetype length = platform::le16(bytes, at + 28);
    if (at + 46 + length > bytes.size()) continue;
    const QByteArray stored = bytes.mid(at + 46, length);
    if (!stored.contains('\0')) continue;
    QByteArray blanked = stored;
    blanked.replace('\0', ' ');
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (raw == nullptr || blanked != raw) continue;
      if (!names) names = libzipNames(bytes);
      QByteArray changed = bytes;
      for (qsizetype k = 0; k < length; ++k)
        if (changed[at + 46 + k] == '\0') changed[at + 46 + k] = 'Q';
      if (!names || libzipNames(changed) != names) return stored;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::startQt();
  fuzzsupport::quietQt();
  gArchive = fuzzsupport::scratchFolder() + QStringLiteral("/input.zip");
  gBox = fuzzsupport::scratchFolder() + QStringLiteral("/box");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile f(gArchive);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) fuzzsupport::finding("scratch write");
  }
  platform::Zip zip;
  zip.setUnzipLimits(4 << 20, 4096);
  const bool opened = zip.OpenZip(gArchive);

  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(gArchive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  fuzzsupport::check(opened == (z != nullptr), "the program and libzip open the archive differently",
                     zip.LastErrorText().toUtf8());
  if (z == nullptr) return 0;
  const zip_int64_t count = zip_get_num_entries(z, 0);
  QSet<QByteArray> files, folders;
  bool listed = true;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
      listed = false;
      break;
    }
    const QByteArray name(raw);
    (name.endsWith('/') ? folders : files).insert(name);
  }
  const bool accepted = zip.declaredBytes() >= 0;
  if (accepted) {
    fuzzsupport::check(listed, "accepted an archive with a name libzip cannot give");
    for (const QByteArray& name : files + folders) fuzzsupport::check(!unsafe(name), "accepted an unsafe name", name.toPercentEncoding());
    const QByteArray nul = nulNameBehind(bytes, z, count);
    fuzzsupport::check(nul.isEmpty(), "accepted a name whose stored bytes hold a NUL", nul.toPercentEncoding());
  }

  // What Unzip writes: exactly libzip's names, all inside the folder.
  std::filesystem::remove_all(QFile::encodeName(gBox).toStdString());
  const QString into = gBox + QStringLiteral("/into");
  std::filesystem::create_directories(QFile::encodeName(into).toStdString());
  const int written = zip.Unzip(into);
  if (written >= 0) {
    fuzzsupport::check(accepted, "Unzip writes an archive the check refuses");
    QSet<QByteArray> onDisk, dirsOnDisk;
    const std::string root = QFile::encodeName(into).toStdString();
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
      const QByteArray relative = QByteArray::fromStdString(std::filesystem::relative(it->path(), root).native());
      fuzzsupport::check(!it->is_symlink(), "Unzip wrote a link", relative.toPercentEncoding());
      (it->is_directory() ? dirsOnDisk : onDisk).insert(relative);
    }
    fuzzsupport::check(onDisk == files && written == files.size(), "Unzip writes other files than libzip lists",
                       QByteArray::number(written) + " written, " + QByteArray::number(files.size()) + " listed");
    for (const QByteArray& folder : folders) {
      QByteArray f = folder;
      f.chop(1);
      fuzzsupport::check(dirsOnDisk.contains(f), "a folder entry was not made", folder.toPercentEncoding());
    }
  }
  // Nothing beside the folder it unpacks into.
  int beside = 0;
  for (const auto& e : std::filesystem::directory_iterator(QFile::encodeName(gBox).toStdString())) {
    (void)e;
    ++beside;
  }
  fuzzsupport::check(beside == 1, "Unzip wrote outside its folder");
  zip_discard(z);
  return 0;
}
