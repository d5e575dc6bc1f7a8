#include "platform/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

constexpr std::int64_t kBlock = 256 * 1024;

QString libzipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  QString text = QString::fromUtf8(zip_error_strerror(&e));
  zip_error_fini(&e);
  return text;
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

}  // namespace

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
  return false;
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
  zip_register_progress_callback_with_state(
      writer_, 0.002,
      [](zip_t*, double done, void* self) {
        auto* z = static_cast<Zip*>(self);
        if (z->progress_) z->progress_(done);
      },
      nullptr, this);
  return true;
}

bool Zip::addPending(const QString& source, const QString& name) {
  if (writer_ == nullptr) return fail(QStringLiteral("No archive has been begun."));
  const QString reason = unsafeEntryNameReason(name);
  if (!reason.isEmpty())
    return fail(QStringLiteral("The file %1 cannot go into a backup: its name %2.").arg(printable(source), reason));
  zip_source_t* src = zip_source_file(writer_, QFile::encodeName(source).constData(), 0, -1);
  if (src == nullptr)
    return fail(QStringLiteral("Could not add %1: %2").arg(source, QString::fromUtf8(zip_strerror(writer_))));
  const QByteArray entry = name.toUtf8();
  const zip_int64_t index = zip_file_add(writer_, entry.constData(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    const QString why = QString::fromUtf8(zip_strerror(writer_));
    zip_source_free(src);
    return fail(QStringLiteral("Could not add %1: %2").arg(source, why));
  }
  // Level 6, as most zip tools use: libzip's own default is the slow level 9.
  const bool store = isPrecompressedFileName(name);
  if (zip_set_file_compression(writer_, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               store ? 0 : 6) != 0)
    return fail(QStringLiteral("Could not add %1: %2").arg(source, QString::fromUtf8(zip_strerror(writer_))));
  added_.append(name);
  return true;
}

bool Zip::appendFileAs(const QString& sourcePath, const QString& entryName) {
  const QFileInfo info(sourcePath);
  if (!info.isFile()) return fail(QStringLiteral("Could not add %1: it is not a file.").arg(sourcePath));
  return addPending(sourcePath, entryName);
}

bool Zip::AppendOneFileOrDir(const QString& fileOrDirPath, bool saveExtraPath) {
  const QString full = resolve(fileOrDirPath);
  if (full.isEmpty()) return fail(QStringLiteral("Could not add %1: no base folder is set.").arg(fileOrDirPath));
  const QFileInfo info(full);
  if (info.isDir()) return AppendFiles(full + QStringLiteral("/*"), true);
  if (!info.isFile()) return fail(QStringLiteral("Could not add %1: it is not a file.").arg(full));
  const QString name = saveExtraPath && !base_.isEmpty() ? QDir(base_).relativeFilePath(full) : info.fileName();
  return addPending(full, name);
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

  const QDir base(base_);
  QStringList names;
  QDirIterator it(full, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) names.append(base.relativeFilePath(it.next()));
  std::sort(names.begin(), names.end());
  for (const QString& name : names)
    if (!addPending(base.filePath(name), name)) return false;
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
    return fail(QStringLiteral("Could not write the archive %1: %2").arg(writePath_, why));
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
  int code = 0;
  reader_ = zip_open(QFile::encodeName(zipFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (reader_ == nullptr)
    return fail(QStringLiteral("Could not open %1: %2").arg(zipFileName, libzipError(code)));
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

bool Zip::checkEntries(std::int64_t& declaredTotal) {
  declaredTotal = 0;
  if (reader_ == nullptr) return fail(QStringLiteral("No archive is open."));
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  if (count > maxEntries_)
    return fail(QStringLiteral("The archive holds %1 entries, more than the %2 allowed.").arg(count).arg(maxEntries_));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // The raw bytes first: a name read as another code page could hide a control byte.
    const char* raw = zip_get_name(reader_, index, ZIP_FL_ENC_RAW);
    const char* guessed = zip_get_name(reader_, index, 0);
    if (raw == nullptr || guessed == nullptr)
      return fail(QStringLiteral("Entry %1 has no readable name: %2").arg(i).arg(QString::fromUtf8(zip_strerror(reader_))));
    const QString name = QString::fromUtf8(guessed);
    for (const char* p = raw; *p != '\0'; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      if (byte < 0x20 || byte == 0x7F || byte == '\\') {
        return fail(QStringLiteral("The entry \"%1\" %2.")
                        .arg(printable(name), byte == '\\' ? QStringLiteral("holds a backslash")
                                                           : QStringLiteral("holds a control character")));
      }
    }
    const QString reason = unsafeEntryNameReason(name);
    if (!reason.isEmpty()) return fail(QStringLiteral("The entry \"%1\" %2.").arg(printable(name), reason));

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(reader_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      const zip_uint32_t type = (attributes >> 16) & S_IFMT;
      if (type == S_IFLNK) return fail(QStringLiteral("The entry \"%1\" is a symbolic link.").arg(printable(name)));
      if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return fail(QStringLiteral("The entry \"%1\" is no plain file or folder.").arg(printable(name)));
    }

    zip_stat_t st;
    if (zip_stat_index(reader_, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
      return fail(QStringLiteral("The entry \"%1\" cannot be read: %2")
                      .arg(printable(name), QString::fromUtf8(zip_strerror(reader_))));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
      return fail(QStringLiteral("The entry \"%1\" is encrypted.").arg(printable(name)));
    if (st.size > static_cast<zip_uint64_t>(maxBytes_) ||
        declaredTotal > maxBytes_ - static_cast<std::int64_t>(st.size))
      return fail(QStringLiteral("The archive would expand to more than %1 bytes.").arg(maxBytes_));
    declaredTotal += static_cast<std::int64_t>(st.size);
  }
  return true;
}

bool Zip::readEntry(std::int64_t index, const std::function<bool(const char*, std::int64_t)>& sink,
                    std::int64_t& bytesRead) {
  bytesRead = 0;
  const auto i = static_cast<zip_uint64_t>(index);
  const QString name = printable(QString::fromUtf8(zip_get_name(reader_, i, 0)));
  zip_stat_t st;
  if (zip_stat_index(reader_, i, 0, &st) != 0)
    return fail(QStringLiteral("The entry \"%1\" cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(reader_))));
  zip_file_t* file = zip_fopen_index(reader_, i, 0);
  if (file == nullptr)
    return fail(QStringLiteral("The entry \"%1\" cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(reader_))));
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.get(), kBlock);
    if (n < 0) {
      ok = fail(QStringLiteral("The entry \"%1\" is damaged: %2")
                    .arg(name, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)))));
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
  if (ok && closed != 0) ok = fail(QStringLiteral("The entry \"%1\" is damaged: %2").arg(name, libzipError(closed)));
  if (ok && bytesRead != static_cast<std::int64_t>(st.size))
    ok = fail(QStringLiteral("The entry \"%1\" is shorter than it declares.").arg(name));
  return ok;
}

int Zip::Unzip(const QString& dirPath) {
  std::int64_t declared = 0;
  if (!checkEntries(declared)) return -1;
  if (dirPath.isEmpty()) {
    fail(QStringLiteral("No folder was given to extract into."));
    return -1;
  }
  const QString root = QDir::cleanPath(QDir(dirPath).absolutePath());
  if (!QDir().mkpath(root)) {
    fail(QStringLiteral("Could not create the folder %1.").arg(root));
    return -1;
  }

  // Folders made or checked so far; a folder that is a symbolic link is never written through.
  QSet<QString> safeFolders{root};
  auto ensureFolder = [&](const QString& relative) -> bool {
    QString path = root;
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
      path += u'/' + part;
      if (safeFolders.contains(path)) continue;
      const QFileInfo info(path);
      if (info.isSymLink() || (info.exists() && !info.isDir()))
        return fail(QStringLiteral("Could not create the folder %1: something else is in the way.").arg(path));
      if (!info.exists() && !QDir().mkdir(path)) return fail(QStringLiteral("Could not create the folder %1.").arg(path));
      safeFolders.insert(path);
    }
    return true;
  };

  std::int64_t total = 0;
  int files = 0;
  const zip_int64_t count = zip_get_num_entries(reader_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const QString name = QString::fromUtf8(zip_get_name(reader_, index, 0));
    if (name.endsWith(u'/')) {
      if (!ensureFolder(name)) return -1;
      continue;
    }
    const qsizetype cut = name.lastIndexOf(u'/');
    if (cut > 0 && !ensureFolder(name.left(cut))) return -1;
    const QString path = root + u'/' + name;
    QFile out(path);
    // NewOnly: an existing file, or a link in its place, is never replaced or followed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      fail(QStringLiteral("Could not create %1: %2").arg(path, out.errorString()));
      return -1;
    }
    std::int64_t read = 0;
    const bool ok = readEntry(i, [&](const char* data, std::int64_t n) {
      total += n;
      if (total > maxBytes_) return fail(QStringLiteral("The archive would expand to more than %1 bytes.").arg(maxBytes_));
      if (out.write(data, n) != n) return fail(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
      return true;
    }, read);
    if (!ok) return -1;
    if (!out.flush()) {
      fail(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
      return -1;
    }
    zip_stat_t st;
    if (zip_stat_index(reader_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) != 0)
      out.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
    out.close();
    if (out.error() != QFileDevice::NoError) {
      fail(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
      return -1;
    }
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
