#include "platform/Zip.h"

#include "platform/ByteOrder.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {

namespace {

constexpr std::int64_t kBlock = 256 * 1024;

// What a libzip failure means, told so a user can act on it: the system's reason where the
// file could not be read; otherwise the archive's own bytes are at fault. libzip's texts for
// the latter mislead: a zip64 field missing from a record reads "No such file".
struct ZipReason {
  QString text;
  bool damaged = false;
};

ZipReason zipReason(zip_error_t* e) {
  const int code = zip_error_code_zip(e);
  const int sys = zip_error_code_system(e);
  switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_CLOSE:
      return {sys != 0 ? systemError(sys) : QStringLiteral("it could not be read"), false};
    case ZIP_ER_MEMORY:
      return {QStringLiteral("there was not enough memory to read it"), false};
    case ZIP_ER_NOZIP:
      return {QStringLiteral("it is not a zip archive"), true};
    case ZIP_ER_MULTIDISK:
      return {QStringLiteral("it is one part of an archive split over several files"), true};
    case ZIP_ER_COMPNOTSUPP:
      return {QStringLiteral("it is compressed in a way this program cannot read"), true};
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return {QStringLiteral("it is encrypted"), true};
    case ZIP_ER_CRC:
      return {QStringLiteral("it is damaged (its checksum does not match)"), true};
    case ZIP_ER_EOF:
      return {QStringLiteral("it is damaged (it ends too early)"), true};
    default:
      return {QStringLiteral("it is damaged"), true};
  }
}

QString libzipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  QString text = QString::fromUtf8(zip_error_strerror(&e));
  zip_error_fini(&e);
  return text;
}

ZipReason zipReason(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  ZipReason reason = zipReason(&e);
  zip_error_fini(&e);
  return reason;
}

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The name as it can be shown in a message: control characters become "?".
QString printable(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (isControl(c.unicode())) c = u'?';
  return out;
}

// True for the file names whose contents are compressed already (stored, not deflated).
bool isPrecompressedFileName(const QString& name) {
  static const QStringList kinds = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                    QStringLiteral(".zip"), QStringLiteral(".pdf")};
  return std::any_of(kinds.begin(), kinds.end(),
                     [&](const QString& k) { return name.endsWith(k, Qt::CaseInsensitive); });
}

bool isUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(bytes);
  return !decoder.hasError();
}

// A name for messages: UTF-8 as it is, other bytes as the system decodes file names.
QString shownName(const QByteArray& raw) {
  return printable(isUtf8(raw) ? QString::fromUtf8(raw) : QFile::decodeName(raw));
}

// One central directory as stored: each entry's name, and the name of its Unicode path
// field when it has one (libzip may take either).
struct StoredName {
  QByteArray name;
  QByteArray unicodePath;
};
using StoredDirectory = std::vector<StoredName>;

// The directory of size bytes at offset, entry by entry to its end; nothing when it does
// not parse whole or holds more than maxEntries entries. Read an entry at a time: a forged
// size must not cost the memory it names.
std::optional<StoredDirectory> readStoredDirectory(QFile& file, quint64 offset, quint64 size, size_t maxEntries) {
  if (offset > quint64(file.size()) || size > quint64(file.size()) - offset || !file.seek(qint64(offset)))
    return std::nullopt;
  StoredDirectory entries;
  for (quint64 left = size; left > 0;) {
    const QByteArray header = file.read(46);
    if (entries.size() == maxEntries || left < 46 || header.size() != 46 || !header.startsWith(QByteArray("PK\x01\x02", 4)))
      return std::nullopt;
    const qint64 nameLength = le16(header, 28), extraLength = le16(header, 30), commentLength = le16(header, 32);
    const quint64 length = 46 + quint64(nameLength + extraLength + commentLength);
    if (left < length) return std::nullopt;
    const QByteArray name = file.read(nameLength);
    const QByteArray extra = file.read(extraLength);
    if (name.size() != nameLength || extra.size() != extraLength || !file.seek(file.pos() + commentLength))
      return std::nullopt;
    StoredName entry{name, {}};
    for (qsizetype field = 0; field + 4 <= extra.size();) {
      const qsizetype fieldLength = le16(extra, field + 2);
      if (field + 4 + fieldLength > extra.size()) break;
      // Info-ZIP's Unicode path: version 1, the CRC of the plain name, then the name.
      if (le16(extra, field) == 0x7075 && fieldLength >= 5 && extra[field + 4] == 1)
        entry.unicodePath = extra.mid(field + 9, fieldLength - 5);
      field += 4 + fieldLength;
    }
    entries.push_back(std::move(entry));
    left -= length;
  }
  return entries;
}

// Every directory an end record near the end of the file points to, read either way when a
// zip64 locator stands before it: libzip picks one of these, so together they hold its own.
// Either way the directory ends before the end record, as libzip requires; no nearer bound
// is taken: libzip may read a directory that lies after the zip64 record naming it (it ends
// the directory where that record's offset lands counted from the start of the file's last
// 64 KiB and 42 bytes).
std::vector<StoredDirectory> storedDirectories(const QString& path, size_t maxEntries) {
  std::vector<StoredDirectory> found;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return found;
  const qint64 size = file.size();
  // The longest comment, the end record and a zip64 locator before it.
  const qint64 tailSize = std::min<qint64>(size, 0xFFFF + 22 + 20);
  const qint64 tailStart = size - tailSize;
  if (!file.seek(tailStart)) return found;
  const QByteArray tail = file.read(tailSize);
  const QByteArray endMagic("PK\x05\x06", 4);
  QSet<QPair<quint64, quint64>> seen;
  auto add = [&](quint64 offset, quint64 cdSize, quint64 recordAt) {
    if (offset > recordAt || cdSize > recordAt - offset || seen.contains({offset, cdSize})) return;
    seen.insert({offset, cdSize});
    if (std::optional<StoredDirectory> d = readStoredDirectory(file, offset, cdSize, maxEntries)) found.push_back(std::move(*d));
  };
  for (qsizetype end = tail.indexOf(endMagic); end >= 0 && end + 22 <= tail.size(); end = tail.indexOf(endMagic, end + 1)) {
    const quint64 endAt = quint64(tailStart + end);
    add(le32(tail, end + 16), le32(tail, end + 12), endAt);
    const qsizetype locator = end - 20;
    if (locator < 0 || tail.mid(locator, 4) != QByteArray("PK\x06\x07", 4)) continue;
    const quint64 record = le64(tail, locator + 8);
    if (record > quint64(size) || !file.seek(qint64(record))) continue;
    const QByteArray z64 = file.read(56);
    if (z64.size() == 56 && z64.left(4) == QByteArray("PK\x06\x06", 4)) add(le64(z64, 48), le64(z64, 40), endAt);
  }
  return found;
}

// libzip hands names out as C strings with each NUL turned into a blank, so a NUL can only
// be seen in the stored directory. The directories that match libzip's names (a blank
// standing for a blank or a NUL) are the one libzip reads; the name holding a NUL in any of
// them (its Unicode path too, whichever of the two libzip took) comes back in offending.
// False too when libzip's names have a blank and no directory matches them, as then the
// names cannot be checked.
bool storedNamesFreeOfNul(const QString& path, const std::vector<QByteArray>& libzipNames, QByteArray* offending) {
  const bool blanks =
      std::any_of(libzipNames.begin(), libzipNames.end(), [](const QByteArray& n) { return n.contains(' '); });
  auto blanked = [](QByteArray name) { return name.replace('\0', ' '); };
  bool matched = false;
  for (const StoredDirectory& directory : storedDirectories(path, libzipNames.size())) {
    if (directory.size() != libzipNames.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < directory.size(); ++i)
      same = blanked(directory[i].name) == libzipNames[i] ||
             (!directory[i].unicodePath.isEmpty() && blanked(directory[i].unicodePath) == libzipNames[i]);
    if (!same) continue;
    matched = true;
    for (const StoredName& entry : directory) {
      for (const QByteArray& name : {entry.name, entry.unicodePath}) {
        if (name.contains('\0')) {
          *offending = name;
          return false;
        }
      }
    }
  }
  return matched || !blanks;
}

}  // namespace

namespace {

// humanSize with extraDigits more decimals than usual.
QString sizeText(std::int64_t bytes, int extraDigits) {
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 999.5 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  const int decimals = (value < 10.0 ? 1 : 0) + extraDigits;
  return QStringLiteral("%1 %2").arg(QLocale::c().toString(value, 'f', decimals), QLatin1String(units[unit]));
}

}  // namespace

QString humanSize(std::int64_t bytes) { return sizeText(bytes, 0); }

std::pair<QString, QString> humanSizes(std::int64_t first, std::int64_t second) {
  // Fifteen more decimals reach single bytes in every unit.
  for (int extra = 0;; ++extra) {
    std::pair<QString, QString> texts{sizeText(first, extra), sizeText(second, extra)};
    if (first == second || texts.first != texts.second || extra == 15) return texts;
  }
}

QString unsafeEntryBytesReason(const QByteArray& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return QStringLiteral("holds a control character");
  }
  if (isUtf8(name)) return unsafeEntryNameReason(QString::fromUtf8(name));
  // Not UTF-8: the structure is all in ASCII, so the other bytes stand in as plain letters.
  QString structure(name.size(), u'_');
  for (qsizetype i = 0; i < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) < 0x80) structure[i] = QLatin1Char(name[i]);
  return unsafeEntryNameReason(structure);
}

QString unsafeEntryNameReason(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("has an empty name");
  for (const QChar c : name)
    if (isControl(c.unicode())) return QStringLiteral("holds a control character");
  if (name.contains(u'\\')) return QStringLiteral("holds a backslash");
  if (name.startsWith(u'/')) return QStringLiteral("is an absolute path");
  if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter())
    return QStringLiteral("has a drive prefix");
  QString path = name;
  if (path.endsWith(u'/')) path.chop(1);  // a folder entry
  const QStringList parts = path.split(u'/');
  for (const QString& part : parts) {
    if (part.isEmpty()) return QStringLiteral("has an empty path component");
    if (part == u"." || part == u"..") return QStringLiteral("has a \".\" or \"..\" component");
  }
  return {};
}

Zip::Zip() = default;

Zip::~Zip() {
  if (writer_ != nullptr) zip_discard(writer_);
  closeArchive();
}

bool Zip::fail(const QString& text) {
  error_ = text;
  damaged_ = false;
  reason_.clear();
  return false;
}

bool Zip::failFor(const QString& what, const QString& reason, bool damaged) {
  fail(what + QStringLiteral(": ") + reason + u'.');
  damaged_ = damaged;
  reason_ = reason;
  return false;
}

bool Zip::failReading(const QString& what, zip_error_t* error) {
  const ZipReason reason = zipReason(error);
  return failFor(what, reason.text, reason.damaged);
}

QString Zip::resolve(const QString& path) const {
  if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
  if (base_.isEmpty()) return {};
  return QDir::cleanPath(QDir(base_).filePath(path));
}

// ---------------------------------------------------------------------------------------
// writing

bool Zip::NewZip(const QString& zipFilePath) {
  if (writer_ != nullptr) {
    zip_discard(writer_);
    writer_ = nullptr;
  }
  added_.clear();
  if (zipFilePath.isEmpty()) return fail(QStringLiteral("No archive path was given."));
  int code = 0;
  // ZIP_TRUNCATE: whatever is at the path now is only replaced by the final write.
  writer_ = zip_open(QFile::encodeName(zipFilePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (writer_ == nullptr)
    return fail(QStringLiteral("Could not create the archive %1: %2").arg(zipFilePath, libzipError(code)));
  writePath_ = zipFilePath;
  shownPath_ = zipFilePath;
  zip_register_progress_callback_with_state(
      writer_, 0.002,
      [](zip_t*, double done, void* self) {
        auto* z = static_cast<Zip*>(self);
        if (z->progress_) z->progress_(done);
      },
      nullptr, this);
  return true;
}

bool Zip::addPending(const QByteArray& source, const QByteArray& name) {
  if (writer_ == nullptr) return fail(QStringLiteral("No archive has been begun."));
  const QString reason = unsafeEntryBytesReason(name);
  if (!reason.isEmpty())
    return fail(QStringLiteral("The file %1 cannot go into a backup: its name %2.").arg(shownName(source), reason));
  zip_source_t* src = zip_source_file(writer_, source.constData(), 0, -1);
  if (src == nullptr)
    return fail(QStringLiteral("Could not add %1: %2").arg(shownName(source), QString::fromUtf8(zip_strerror(writer_))));
  // A UTF-8 name is marked as such; any other name is stored as its bytes, which the
  // restore writes back unchanged.
  const zip_flags_t encoding = isUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
  const zip_int64_t index = zip_file_add(writer_, name.constData(), src, encoding);
  if (index < 0) {
    const bool twice = zip_error_code_zip(zip_get_error(writer_)) == ZIP_ER_EXISTS;
    const QString why = QString::fromUtf8(zip_strerror(writer_));
    zip_source_free(src);
    if (twice)
      return fail(QStringLiteral("Two files would go into the archive under the same name \"%1\": %2 and an earlier one.")
                      .arg(shownName(name), shownName(source)));
    return fail(QStringLiteral("Could not add %1: %2").arg(shownName(source), why));
  }
  // Level 6, as most zip tools use: libzip's own default is the slow level 9.
  const bool store = isPrecompressedFileName(QString::fromLatin1(name));
  if (zip_set_file_compression(writer_, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               store ? 0 : 6) != 0)
    return fail(QStringLiteral("Could not add %1: %2").arg(shownName(source), QString::fromUtf8(zip_strerror(writer_))));
  added_.append(shownName(name));
  return true;
}

bool Zip::appendFileAs(const QString& sourcePath, const QString& entryName) {
  const QFileInfo info(sourcePath);
  if (!info.isFile()) return fail(QStringLiteral("Could not add %1: it is not a file.").arg(sourcePath));
  return addPending(QFile::encodeName(sourcePath), entryName.toUtf8());
}

bool Zip::AppendOneFileOrDir(const QString& fileOrDirPath, bool saveExtraPath) {
  const QString full = resolve(fileOrDirPath);
  if (full.isEmpty()) return fail(QStringLiteral("Could not add %1: no base folder is set.").arg(fileOrDirPath));
  const QFileInfo info(full);
  if (info.isDir()) return AppendFiles(full + QStringLiteral("/*"), true);
  if (!info.isFile()) return fail(QStringLiteral("Could not add %1: it is not a file.").arg(full));
  const QString name = saveExtraPath && !base_.isEmpty() ? QDir(base_).relativeFilePath(full) : info.fileName();
  return addPending(QFile::encodeName(full), QFile::encodeName(name));
}

bool Zip::AppendFiles(const QString& filePattern, bool recurse) {
  QString folder = QDir::fromNativeSeparators(filePattern);
  if (!folder.endsWith(u'*'))
    return fail(QStringLiteral("Could not add %1: the pattern must end in \"*\".").arg(filePattern));
  folder.chop(1);
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  const QString full = resolve(folder);
  if (full.isEmpty() || base_.isEmpty())
    return fail(QStringLiteral("Could not add %1: no base folder is set.").arg(filePattern));
  if (!QFileInfo(full).isDir()) return fail(QStringLiteral("Could not add %1: it is not a folder.").arg(full));

  // By bytes: a name that does not decode must not drop out of the backup in silence.
  namespace fs = std::filesystem;
  const fs::path root(QFile::encodeName(full).toStdString());
  QByteArray prefix = QFile::encodeName(QDir(base_).relativeFilePath(full));
  prefix = prefix == "." ? QByteArray() : prefix + '/';
  std::vector<QByteArray> names;
  std::error_code ec;
  auto unreadable = [&](const fs::path& where) {
    return fail(QStringLiteral("Could not read the folder %1: %2")
                    .arg(shownName(QByteArray::fromStdString(where.native())), QString::fromStdString(ec.message())));
  };
  auto addIfFile = [&](const fs::directory_entry& entry) {
    std::error_code kind;
    const QByteArray name = prefix + QByteArray::fromStdString(entry.path().lexically_relative(root).native());
    // A link to a file counts as that file, as before; a link to a folder is not entered.
    if (entry.is_regular_file(kind))
      names.push_back(name);
    else if (recurse && !entry.is_symlink(kind) && entry.is_directory(kind))
      names.push_back(name + '/');
  };
  if (recurse) {
    if (!prefix.isEmpty()) names.push_back(prefix);
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return unreadable(root);
    fs::path last = root;
    while (it != fs::recursive_directory_iterator()) {
      last = it->path();
      addIfFile(*it);
      it.increment(ec);
      if (ec) return unreadable(last);
    }
  } else {
    fs::directory_iterator it(root, ec);
    if (ec) return unreadable(root);
    while (it != fs::directory_iterator()) {
      addIfFile(*it);
      it.increment(ec);
      if (ec) return unreadable(root);
    }
  }
  std::sort(names.begin(), names.end());
  const QByteArray base = QFile::encodeName(base_) + '/';
  for (size_t i = 0; i < names.size(); ++i) {
    const QByteArray& name = names[i];
    if (!name.endsWith('/')) {
      if (!addPending(base + name, name)) return false;
      continue;
    }
    // A folder goes in only when nothing is below it: an empty folder must come back too.
    // Whatever is below a folder sorts right after it.
    if ((i + 1 == names.size() || !names[i + 1].startsWith(name)) && !addFolder(base + name, name)) return false;
  }
  return true;
}

bool Zip::addFolder(const QByteArray& source, const QByteArray& name) {
  if (writer_ == nullptr) return fail(QStringLiteral("No archive has been begun."));
  const QString reason = unsafeEntryBytesReason(name);
  if (!reason.isEmpty())
    return fail(QStringLiteral("The folder %1 cannot go into a backup: its name %2.").arg(shownName(source), reason));
  const zip_flags_t encoding = isUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
  const zip_int64_t index = zip_dir_add(writer_, name.constData(), encoding);
  if (index < 0)
    return fail(QStringLiteral("Could not add %1: %2").arg(shownName(source), QString::fromUtf8(zip_strerror(writer_))));
  // The folder's own time, not the time of writing: equal folders give equal archives.
  struct stat st {};
  if (::stat(source.constData(), &st) == 0) zip_file_set_mtime(writer_, static_cast<zip_uint64_t>(index), st.st_mtime, 0);
  added_.append(shownName(name));
  return true;
}

bool Zip::WriteZipAndClose() {
  if (writer_ == nullptr) return fail(QStringLiteral("No archive has been begun."));
  if (added_.isEmpty()) {
    zip_discard(writer_);
    writer_ = nullptr;
    return fail(QStringLiteral("Nothing was added to the archive, so none was written."));
  }
  if (zip_close(writer_) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(writer_));
    zip_discard(writer_);
    writer_ = nullptr;
    return fail(QStringLiteral("Could not write the archive %1: %2").arg(QDir::toNativeSeparators(shownPath_), why));
  }
  writer_ = nullptr;
  return true;
}

// ---------------------------------------------------------------------------------------
// reading

bool Zip::OpenZip(const QString& zipFileName) {
  closeArchive();
  if (zipFileName.isEmpty()) return fail(QStringLiteral("No archive was given."));
  if (!QFileInfo(zipFileName).isFile())
    return fail(QStringLiteral("Could not open %1: there is no such file.").arg(zipFileName));
  // Opened through a source, so a failure keeps the system's error number with libzip's code.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(QFile::encodeName(zipFileName).constData(), 0, -1, &error);
  if (source != nullptr) {
    reader_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (reader_ == nullptr) zip_source_free(source);
  }
  if (reader_ == nullptr) {
    const bool twice = zip_error_code_zip(&error) == ZIP_ER_EXISTS;
    const ZipReason reason = zipReason(&error);
    zip_error_fini(&error);
    const QString what = QStringLiteral("Could not open %1").arg(zipFileName);
    if (twice) return failFor(what, QStringLiteral("it holds two entries under the same name"), true);
    return failFor(what, reason.text, reason.damaged);
  }
  zip_error_fini(&error);
  readPath_ = zipFileName;
  return true;
}

void Zip::closeArchive() {
  if (reader_ != nullptr) {
    zip_discard(reader_);
    reader_ = nullptr;
  }
}

int Zip::entryCount() const {
  return reader_ == nullptr ? 0 : static_cast<int>(zip_get_num_entries(reader_, 0));
}

void Zip::setUnzipLimits(std::int64_t maxBytes, std::int64_t maxEntries) {
  maxBytes_ = maxBytes;
  maxEntries_ = maxEntries;
}

std::int64_t Zip::declaredBytes() {
  std::int64_t declared = 0;
  return checkEntries(declared) ? declared : -1;
}

bool Zip::checkEntries(std::int64_t& declaredTotal) {
  declaredTotal = 0;
  if (reader_ == nullptr) return fail(QStringLiteral("No archive is open."));
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  if (count > maxEntries_)
    return fail(QStringLiteral("The archive holds %1 entries, more than the %2 allowed.").arg(count).arg(maxEntries_));
  // The raw bytes: they are what lands on disk, and a name read as another code page
  // could hide a control byte.
  std::vector<QByteArray> rawNames;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(reader_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (rawName == nullptr)
      return failReading(QStringLiteral("Entry %1 has no readable name").arg(i), zip_get_error(reader_));
    rawNames.emplace_back(rawName);
  }
  QByteArray withNul;
  if (!storedNamesFreeOfNul(readPath_, rawNames, &withNul)) {
    if (withNul.isEmpty()) return fail(QStringLiteral("The names in the archive's directory cannot be checked."));
    return fail(QStringLiteral("The entry \"%1\" holds a control character.").arg(shownName(withNul.replace('\0', '?'))));
  }
  QSet<QByteArray> files;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const QByteArray& raw = rawNames[static_cast<size_t>(i)];
    const QString name = shownName(raw);
    const QString reason = unsafeEntryBytesReason(raw);
    if (!reason.isEmpty()) return fail(QStringLiteral("The entry \"%1\" %2.").arg(name, reason));
    if (!raw.endsWith('/')) {
      if (files.contains(raw)) return fail(QStringLiteral("The archive holds the entry \"%1\" twice.").arg(name));
      files.insert(raw);
    }

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(reader_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      const zip_uint32_t type = (attributes >> 16) & S_IFMT;
      if (type == S_IFLNK) return fail(QStringLiteral("The entry \"%1\" is a symbolic link.").arg(name));
      // No type bits at all (only permissions, as some writers make) means a plain entry.
      if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return fail(QStringLiteral("The entry \"%1\" is no plain file or folder.").arg(name));
    }

    zip_stat_t st;
    if (zip_stat_index(reader_, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
      return failReading(QStringLiteral("The entry \"%1\" cannot be read").arg(name), zip_get_error(reader_));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
      return fail(QStringLiteral("The entry \"%1\" is encrypted.").arg(name));
    if (st.size > static_cast<zip_uint64_t>(maxBytes_) || declaredTotal > maxBytes_ - static_cast<std::int64_t>(st.size))
      return fail(QStringLiteral("The archive would expand to more than %1.").arg(humanSize(maxBytes_)));
    declaredTotal += static_cast<std::int64_t>(st.size);
  }
  return true;
}

bool Zip::readEntry(std::int64_t index, const std::function<bool(const char*, std::int64_t)>& sink,
                    std::int64_t& bytesRead) {
  bytesRead = 0;
  const auto i = static_cast<zip_uint64_t>(index);
  const QString name = shownName(QByteArray(zip_get_name(reader_, i, ZIP_FL_ENC_RAW)));
  zip_stat_t st;
  if (zip_stat_index(reader_, i, 0, &st) != 0)
    return failReading(QStringLiteral("The entry \"%1\" cannot be read").arg(name), zip_get_error(reader_));
  zip_file_t* file = zip_fopen_index(reader_, i, 0);
  if (file == nullptr)
    return failReading(QStringLiteral("The entry \"%1\" cannot be read").arg(name), zip_get_error(reader_));
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.get(), kBlock);
    if (n < 0) {
      ok = failReading(QStringLiteral("The entry \"%1\" cannot be read").arg(name), zip_file_get_error(file));
      break;
    }
    if (n == 0) break;
    bytesRead += n;
    if (bytesRead > static_cast<std::int64_t>(st.size)) {
      ok = fail(QStringLiteral("The entry \"%1\" holds more data than it declares.").arg(name));
      break;
    }
    if (sink && !sink(buffer.get(), n)) {
      ok = false;
      break;
    }
  }
  const int closed = zip_fclose(file);
  if (ok && closed != 0) {
    const ZipReason reason = zipReason(closed);
    ok = failFor(QStringLiteral("The entry \"%1\" cannot be read").arg(name), reason.text, reason.damaged);
  }
  if (ok && bytesRead != static_cast<std::int64_t>(st.size))
    ok = fail(QStringLiteral("The entry \"%1\" is shorter than it declares.").arg(name));
  return ok;
}

int Zip::Unzip(const QString& dirPath, const UnzipWatch& watch) {
  std::int64_t declared = 0;
  if (!checkEntries(declared)) return -1;
  if (dirPath.isEmpty()) {
    fail(QStringLiteral("No folder was given to extract into."));
    return -1;
  }
  const QString rootPath = QDir::cleanPath(QDir(dirPath).absolutePath());
  if (!QDir().mkpath(rootPath)) {
    fail(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(rootPath)));
    return -1;
  }
  // Names are the entries' raw bytes below root: what was backed up comes back byte for byte.
  const QByteArray root = QFile::encodeName(rootPath);

  // Folders made or checked so far; a folder that is a symbolic link is never written through.
  QSet<QByteArray> safeFolders;
  auto ensureFolder = [&](const QByteArray& relative) -> bool {
    QByteArray sub;
    for (const QByteArray& part : relative.split('/')) {
      if (part.isEmpty()) continue;
      sub += sub.isEmpty() ? part : '/' + part;
      if (safeFolders.contains(sub)) continue;
      const QByteArray path = root + '/' + sub;
      struct stat st {};
      if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
          return fail(QStringLiteral("Could not create the folder \"%1\": something else is in the way.").arg(shownName(sub)));
      } else if (::mkdir(path.constData(), 0777) != 0) {
        return fail(QStringLiteral("Could not create the folder \"%1\": %2").arg(shownName(sub), systemError(errno)));
      }
      safeFolders.insert(sub);
    }
    return true;
  };

  std::int64_t total = 0;
  int files = 0;
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const QByteArray name(zip_get_name(reader_, index, ZIP_FL_ENC_RAW));
    if (name.endsWith('/')) {
      if (!ensureFolder(name)) return -1;
      continue;
    }
    const qsizetype cut = name.lastIndexOf('/');
    if (cut > 0 && !ensureFolder(name.left(cut))) return -1;
    const QByteArray path = root + '/' + name;
    const QString shown = shownName(name);
    // O_EXCL and O_NOFOLLOW: an existing file, or a link in its place, is never replaced or followed.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      fail(QStringLiteral("Could not create \"%1\": %2").arg(shown, systemError(errno)));
      return -1;
    }
    if (watch) watch(name, nullptr, 0);
    std::int64_t read = 0;
    bool ok = readEntry(i, [&](const char* data, std::int64_t n) {
      total += n;
      if (total > maxBytes_)
        return fail(QStringLiteral("The archive would expand to more than %1.").arg(humanSize(maxBytes_)));
      for (std::int64_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail(QStringLiteral("Could not write \"%1\": %2").arg(shown, systemError(w < 0 ? errno : ENOSPC)));
        done += w;
      }
      if (watch) watch(name, data, n);
      return true;
    }, read);
    if (ok) {
      zip_stat_t st;
      if (zip_stat_index(reader_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) != 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(st.mtime), 0}};
        ::futimens(fd, times);
      }
    }
    // Start putting the file on disk now, so that the caller's final sync finds little left.
    if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0 && ok) ok = fail(QStringLiteral("Could not write \"%1\": %2").arg(shown, systemError(errno)));
    if (!ok) return -1;
    ++files;
  }
  return files;
}

bool Zip::verifyEntries(const std::function<void(double)>& progress) {
  std::int64_t declared = 0;
  if (!checkEntries(declared)) return false;
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  std::int64_t done = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    std::int64_t read = 0;
    if (!readEntry(i, {}, read)) return false;
    done += read;
    if (progress) progress(declared > 0 ? static_cast<double>(done) / static_cast<double>(declared) : 1.0);
  }
  return true;
}

std::optional<bool> Zip::entryMatchesFile(const QString& name, const QString& path) {
  if (reader_ == nullptr) {
    fail(QStringLiteral("No archive is open."));
    return std::nullopt;
  }
  const zip_int64_t index = zip_name_locate(reader_, name.toUtf8().constData(), 0);
  if (index < 0) {
    fail(QStringLiteral("The archive holds no entry \"%1\".").arg(name));
    return std::nullopt;
  }
  return entryMatches(index, QFile::encodeName(path));
}

std::optional<bool> Zip::filesMatch(const QString& folder, const std::function<bool(const QByteArray&)>& skip) {
  std::int64_t declared = 0;
  if (!checkEntries(declared)) return std::nullopt;
  const QByteArray root = QFile::encodeName(folder) + '/';
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const QByteArray name(zip_get_name(reader_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    if (name.endsWith('/') || (skip && skip(name))) continue;
    const std::optional<bool> same = entryMatches(i, root + name);
    if (!same || !*same) return same;
  }
  return true;
}

std::optional<bool> Zip::entryMatches(std::int64_t index, const QByteArray& path) {
  zip_stat_t st;
  if (zip_stat_index(reader_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    failReading(QStringLiteral("Entry %1 cannot be read").arg(index), zip_get_error(reader_));
    return std::nullopt;
  }
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat file {};
  bool same = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && static_cast<zip_uint64_t>(file.st_size) == st.size;
  std::int64_t read = 0;
  std::unique_ptr<char[]> mine(new char[kBlock]);
  bool ok = true;
  if (same)
    ok = readEntry(index, [&](const char* data, std::int64_t n) {
      for (std::int64_t done = 0; same && done < n;) {
        const ssize_t got = ::read(fd, mine.get(), static_cast<size_t>(std::min(n - done, kBlock)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(mine.get(), data + done, static_cast<size_t>(got)) != 0) same = false;
        done += got > 0 ? got : 0;
      }
      return same;
    }, read);
  ::close(fd);
  if (!same) return false;
  if (!ok) return std::nullopt;
  return true;
}

int Zip::fileEntryCount() const {
  if (reader_ == nullptr) return 0;
  int files = 0;
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(reader_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name != nullptr && !QByteArray(name).endsWith('/')) ++files;
  }
  return files;
}

bool Zip::extractEntryTo(const QString& name, const QString& destPath) {
  if (reader_ == nullptr) return fail(QStringLiteral("No archive is open."));
  const zip_int64_t index = zip_name_locate(reader_, name.toUtf8().constData(), 0);
  if (index < 0) return fail(QStringLiteral("The archive holds no entry \"%1\".").arg(name));
  QFile out(destPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return fail(QStringLiteral("Could not create %1: %2").arg(destPath, out.errorString()));
  std::int64_t read = 0;
  const bool ok = readEntry(index, [&](const char* data, std::int64_t n) {
    if (out.write(data, n) != n) return fail(QStringLiteral("Could not write %1: %2").arg(destPath, out.errorString()));
    return true;
  }, read);
  out.close();
  if (!ok) return false;
  if (out.error() != QFileDevice::NoError)
    return fail(QStringLiteral("Could not write %1: %2").arg(destPath, out.errorString()));
  return true;
}

}  // namespace platform
