#include "platform/SafeWrite.h"

#include <QIODevice>
#include <QSaveFile>

namespace platform {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

}  // namespace

WholeFileWriter::WholeFileWriter(const QString& path) : file_(std::make_unique<QSaveFile>(path)) {}

WholeFileWriter::~WholeFileWriter() { discard(); }

bool WholeFileWriter::open() {
  if (failed_) return false;
  if (file_->fileName().isEmpty()) {
    error_ = QStringLiteral("No file name given.");
    failed_ = true;
    return false;
  }
  // Unbuffered: with a buffer, a write that fits in it "succeeds" and the failure of the
  // final flush is lost, so QSaveFile would commit a truncated file.
  if (file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
  error_ = file_->errorString();
  failed_ = true;
  return false;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
  if (failed_ || !file_->isOpen()) {
    if (!failed_) error_ = QStringLiteral("The file is not open.");
    failed_ = true;
    return false;
  }
  // A short write says nothing about why; writing the rest brings out the system's error.
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file_->write(bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      error_ = file_->errorString();
      failed_ = true;
      file_->cancelWriting();
      return false;
    }
    done += n;
  }
  return true;
}

bool WholeFileWriter::commit() {
  if (failed_ || !file_->isOpen()) {
    if (!failed_) error_ = QStringLiteral("The file is not open.");
    failed_ = true;
    discard();
    return false;
  }
  if (!file_->flush()) {
    error_ = file_->errorString();
    failed_ = true;
    file_->cancelWriting();
    file_->commit();  // with writing cancelled this only removes the temporary file
    return false;
  }
  if (!file_->commit()) {
    error_ = file_->errorString();
    failed_ = true;
    return false;
  }
  return true;
}

void WholeFileWriter::discard() {
  if (!file_->isOpen()) return;
  file_->cancelWriting();
  file_->commit();  // removes the temporary file and closes
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  WholeFileWriter file(path);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error != nullptr) *error = file.error();
  return false;
}

bool copyWholeFile(QIODevice& source, const QString& path, QString* error) {
  WholeFileWriter file(path);
  const auto fail = [&](const QString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!file.open()) return fail(file.error());
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(chunk.data(), kCopyChunk);
    if (n < 0) return fail(source.errorString());  // the writer's destructor drops the temporary file
    if (n == 0) break;
    if (!file.write(QByteArrayView(chunk.constData(), n))) return fail(file.error());
  }
  if (!file.commit()) return fail(file.error());
  return true;
}

}  // namespace platform
