// The restore journal: what a restore cut short left in its staging folder, read back by the
// next restore into that target to finish or undo it.
//
// The input is a journal file. Before it is read, "@B", "@T", "@K", "@D", "@O", "@S", "@F"
// and "@X" in it become "<device> <inode>" of the folders and files of a small world made
// afresh for each input (the box holding the target, the target, a file kept in it, a
// database already moved into it, a file outside it, the staging folder, its folder of
// unpacked files and one unpacked file), so that its move lines can name real things;
// "$K" and the like become the state an undo compares of the same things. Findings:
// - the reader accepts a journal one of whose moves names anything but one plain name
//   inside the target (empty, ".", "..", a "/" or a NUL);
// - writing what it read and reading that again gives a journal of another meaning;
// - the recovery it drives changes anything outside the target, or throws; any crash.
//
// The journal's reader lives in the restore's own source file, so it is compiled in here.
#include "../src/datatools/RestoreArchive.cpp"

#include "FuzzSupport.h"

#include <QFile>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using datatools::RestoreJournal;

QString gBox;

// Moves count only once the journal says moving began (its "files" line); before that the
// recovery reads none of them.
bool sameMeaning(const RestoreJournal& a, const RestoreJournal& b) {
  if (a.target != b.target || a.madeTarget != b.madeTarget || a.archive != b.archive || a.before != b.before ||
      a.moving != b.moving)
    return false;
  if (!a.moving) return true;
  if (a.files != b.files || a.entries.size() != b.entries.size()) return false;
  for (size_t k = 0; k < a.entries.size(); ++k)
    if (a.entries[k].name != b.entries[k].name || a.entries[k].device != b.entries[k].device ||
        a.entries[k].inode != b.entries[k].inode || a.entries[k].state != b.entries[k].state)
      return false;
  return true;
}

bool plainName(const QByteArray& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

QByteArray identity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "0 0";
  return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

void writeFile(const fs::path& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path.native()));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    fuzzsupport::finding("scratch write", QByteArray::fromStdString(path.native()));
}

// Everything below root except what lies in skip, by relative path: its identity and, for a
// file, its bytes.
std::map<std::string, QByteArray> snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, QByteArray> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == skip) it.disable_recursion_pending();  // the folder itself counts, not what it holds
    QByteArray what = identity(it->path().native());
    if (it->is_regular_file()) {
      QFile f(QString::fromStdString(it->path().native()));
      if (f.open(QIODevice::ReadOnly)) what += ' ' + f.readAll();
    }
    out[fs::relative(it->path(), root).native()] = what;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::startQt();
  fuzzsupport::quietQt();
  gBox = fuzzsupport::scratchFolder() + QStringLiteral("/box");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path box = QFile::encodeName(gBox).toStdString();
  fs::remove_all(box);
  const fs::path target = box / "target", staging = target / ".stowbook-restore-fuzz01", files = staging / "files";
  fs::create_directories(files);
  fs::create_directories(box / "outside");
  fs::create_directories(target / "photos");
  writeFile(target / "kept", "kept");
  const fs::path database = target / QFile::encodeName(Module1::gDbFileName).toStdString();
  writeFile(database, "db");
  writeFile(box / "outside" / "other", "other");
  writeFile(files / "x", "x");

  QByteArray journal(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::pair<const char*, fs::path> tokens[] = {{"@B", box},     {"@T", target},  {"@K", target / "kept"}, {"@D", database},
                                                     {"@O", box / "outside" / "other"}, {"@S", staging},
                                                     {"@F", files}, {"@X", files / "x"}};
  for (const auto& [token, path] : tokens) {
    // "$K" and so on: the state an undo compares, as the restore recorded it.
    journal.replace(QByteArray(token).replace('@', '$'), datatools::entryState(QByteArray::fromStdString(path.native())));
    journal.replace(token, identity(path.native()));
  }

  // The reader alone.
  const std::optional<RestoreJournal> read = datatools::parseJournal(journal);
  if (read) {
    for (const datatools::StagedEntry& e : read->entries)
      fuzzsupport::check(plainName(e.name), "the journal names a move outside the target", e.name.toPercentEncoding());
    const QByteArray again = datatools::journalBytes(*read);
    const std::optional<RestoreJournal> reread = datatools::parseJournal(again);
    fuzzsupport::check(reread.has_value(), "a journal written from one read is refused", again.left(1000));
    fuzzsupport::check(sameMeaning(*read, *reread), "a journal written from one read means something else",
                       again.left(1000));
    fuzzsupport::check(datatools::journalBytes(*reread) == again, "writing a journal twice gives other bytes");
  }

  // The recovery it drives, inside a world of its own: nothing outside the target may change.
  writeFile(staging / "journal", journal);
  const std::map<std::string, QByteArray> before = snapshot(box, target);
  try {
    // A retry with the journal's archive, so that a finished restore is also adopted.
    datatools::Retry retry{"123:abcd", [](const QString&) { return true; }};
    (void)datatools::recoverInterruptedRestores(QString::fromStdString(target.native()), retry);
  } catch (...) {
    fuzzsupport::finding("the recovery throws");
  }
  fuzzsupport::check(fs::is_directory(target), "the recovery took the target away");
  fuzzsupport::check(snapshot(box, target) == before, "the recovery changed something outside the target");
  return 0;
}
