#include "platform/SafeWrite.h"

#include <QIODevice>
#include <QSaveFile>

namespace platform {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

// Unbuffered: with a buffer, a write that fits in it "succeeds" and the failure of the
// final flush is lost, so QSaveFile would commit a truncated file.
bool openTarget(QSaveFile& file, QString* error) {
  if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
  *error = file.errorString();
  return false;
}

// A short write says nothing about why; writing the rest brings out the system's error.
bool writeAll(QSaveFile& file, const char* data, qint64 size, QString* error) {
  qint64 done = 0;
  while (done < size) {
    const qint64 n = file.write(data + done, size - done);
    if (n <= 0) {
      *error = file.errorString();
      return false;
    }
    done += n;
  }
  return true;
}

bool finish(QSaveFile& file, QString* error) {
  if (!file.flush()) {
    *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QString why;
  if (error == nullptr) error = &why;
  if (path.isEmpty()) {
    *error = QStringLiteral("No file name given.");
    return false;
  }
  QSaveFile file(path);
  if (!openTarget(file, error)) return false;
  if (!writeAll(file, bytes.constData(), bytes.size(), error)) {
    file.cancelWriting();
    return false;
  }
  return finish(file, error);
}

bool copyWholeFile(QIODevice& source, const QString& path, QString* error) {
  QString why;
  if (error == nullptr) error = &why;
  if (path.isEmpty()) {
    *error = QStringLiteral("No file name given.");
    return false;
  }
  QSaveFile file(path);
  if (!openTarget(file, error)) return false;
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(chunk.data(), kCopyChunk);
    if (n < 0) {
      *error = source.errorString();
      file.cancelWriting();
      return false;
    }
    if (n == 0) break;
    if (!writeAll(file, chunk.constData(), n, error)) {
      file.cancelWriting();
      return false;
    }
  }
  return finish(file, error);
}

}  // namespace platform
