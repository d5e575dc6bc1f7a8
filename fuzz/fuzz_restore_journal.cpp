// The restore journal: what a restore cut short left in its staging folder, read back by the
// next restore into that target to finish or undo it.
//
// The input is a journal file, of today's form (each moved entry known by its content: a
// file's size and SHA-256, a link's text, a folder's digest of everything below it) or of
// the earlier one (device, inode and perhaps a state). It is read in a small world made afresh
// for each input: the box holding the target (B), the target (T) holding a file (K), a
// database already moved in (D), a folder of photos (P), a link (L) and a preferences file
// (R); a file outside the target (O); the staging folder (S), its folder of unpacked files (F)
// holding a file (X) and a folder (Y). Before the journal is read, "#" and a letter becomes
// that part's content proof as the restore records it, "@" and a letter its "<device> <inode>",
// "$" and a letter the state an earlier version recorded, so that mutations name real things.
// Findings:
// - the reader accepts a journal one of whose moves names anything but one plain name inside
//   the target (empty, ".", "..", a "/" or a NUL), or a proof of no known kind;
// - writing what it read and reading that again gives a journal of another meaning (any field
//   the reader holds: form, target, archive, entries with their proofs, inodes and states) or
//   other bytes the second time;
// - the recovery the journal drives changes anything outside the target, takes the target
//   away, or throws;
// - it takes from its name an entry of the target that the journal does not prove the restore
//   moved there: today's form by the entry's content, the earlier one by its inode and state;
//   or it changes an entry it leaves at its name. Any crash.
//
// The journal, its reader and the recovery it drives live in datatools/RestoreJournal.cpp,
// linked from the fuzzed sources without the rest of the restore.
#include "datatools/RestoreJournal.h"

#include "app/Module1.h"
#include "datatools/RestoreArchive.h"

#include "FuzzSupport.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using datatools::RestoreJournal;
using datatools::StagedEntry;

QString gBox;

bool sameEntry(const StagedEntry& a, const StagedEntry& b) {
  return a.name == b.name && a.proof == b.proof && a.device == b.device && a.inode == b.inode && a.state == b.state;
}

// Every field the reader holds. Moves count only once the journal says moving began (its
// "files" line): before that none is written, and the recovery reads none.
bool sameMeaning(const RestoreJournal& a, const RestoreJournal& b) {
  if (a.earlier != b.earlier || a.target != b.target || a.madeTarget != b.madeTarget || a.archive != b.archive ||
      a.before != b.before || a.moving != b.moving)
    return false;
  if (!a.moving) return true;
  return a.files == b.files && std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(), sameEntry);
}

bool plainName(const QByteArray& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool knownProof(const QByteArray& proof) {
  return proof.startsWith("file.") || proof.startsWith("link.") || proof.startsWith("dir.");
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
// file, its bytes; for a link, its text.
std::map<std::string, QByteArray> snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, QByteArray> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == skip) it.disable_recursion_pending();  // the folder itself counts, not what it holds
    QByteArray what = identity(it->path().native());
    if (it->is_symlink()) {
      what += " -> " + QByteArray::fromStdString(fs::read_symlink(it->path(), ec).native());
    } else if (it->is_regular_file()) {
      QFile f(QString::fromStdString(it->path().native()));
      if (f.open(QIODevice::ReadOnly)) what += ' ' + f.readAll();
    }
    out[it->path().lexically_relative(root).native()] = what;  // fs::relative would follow a link
  }
  return out;
}

QByteArray describe(const std::map<std::string, QByteArray>& contents) {
  QByteArray out;
  for (const auto& [path, what] : contents) out += QByteArray::fromStdString(path) + ' ' + what.left(100) + "; ";
  return out;
}

// What the target holds at each of its names (its staging folders aside): what it is, and how
// a journal could prove it the restore's.
struct TargetEntry {
  std::map<std::string, QByteArray> contents;  // the entry and everything below it
  QByteArray proof;                            // today's journal
  ino_t inode = 0;                             // the earlier one's
  QByteArray state;
};

std::map<QByteArray, TargetEntry> targetEntries(const fs::path& target) {
  std::map<QByteArray, TargetEntry> out;
  const std::map<std::string, QByteArray> all = snapshot(target, {});
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
    const std::string name = entry.path().filename().native();
    if (QByteArray::fromStdString(name).startsWith(QFile::encodeName(datatools::kRestoreStagingPrefix))) continue;
    const QByteArray path = QByteArray::fromStdString(entry.path().native());
    TargetEntry e;
    for (auto it = all.lower_bound(name); it != all.end() && it->first.rfind(name, 0) == 0; ++it)
      if (it->first == name || it->first[name.size()] == '/') e.contents.insert(*it);
    e.proof = datatools::entryProof(path);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) e.inode = st.st_ino;
    e.state = datatools::entryState(path);
    out[QByteArray::fromStdString(name)] = std::move(e);
  }
  return out;
}

// The journal proves the entry at name the one the restore moved there: by its content, or in
// an earlier version's journal by its inode and its state (without a state, an earlier journal
// proves nothing; the preferences file it moved, born while it ran, is set aside by its birth,
// which this world never gives one).
bool proves(const RestoreJournal& j, const QByteArray& name, const TargetEntry& now) {
  for (const StagedEntry& e : j.entries) {
    if (e.name != name) continue;
    if (!j.earlier && !now.proof.isEmpty() && e.proof == now.proof) return true;
    if (j.earlier && e.inode == now.inode && !e.state.isEmpty() && e.state == now.state) return true;
  }
  return false;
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
  const fs::path database = target / QFile::encodeName(Module1::gDbFileName).toStdString();
  const fs::path prefs = target / QFile::encodeName(Module1::gPrefsFileName).toStdString();
  // The target's own entries come into being before its staging folder, as a user's do.
  fs::create_directories(box / "outside");
  writeFile(box / "outside" / "other", "other");
  fs::create_directories(target / "photos");
  writeFile(target / "kept", "kept");
  writeFile(database, "db");
  writeFile(target / "photos" / "1.jpg", "photo");
  fs::create_symlink("kept", target / "link");
  writeFile(prefs, "/somewhere/else\n0\n");
  fs::create_directories(files / "y");
  ::chmod(staging.c_str(), 0700);
  writeFile(files / "x", "x");
  writeFile(files / "y" / "2.jpg", "staged photo");

  QByteArray journal(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::pair<char, fs::path> parts[] = {
      {'B', box},      {'T', target},   {'K', target / "kept"}, {'D', database},   {'P', target / "photos"},
      {'L', target / "link"}, {'R', prefs}, {'O', box / "outside" / "other"}, {'S', staging},
      {'F', files},    {'X', files / "x"}, {'Y', files / "y"}};
  for (const auto& [letter, path] : parts) {
    const QByteArray at = QByteArray::fromStdString(path.native());
    journal.replace(QByteArray("#") + letter, datatools::entryProof(at));
    journal.replace(QByteArray("$") + letter, datatools::entryState(at));
    journal.replace(QByteArray("@") + letter, identity(path.native()));
  }

  // The reader alone.
  const std::optional<RestoreJournal> read = datatools::parseJournal(journal);
  if (read) {
    for (const StagedEntry& e : read->entries) {
      fuzzsupport::check(plainName(e.name), "the journal names a move outside the target", e.name.toPercentEncoding());
      fuzzsupport::check(read->earlier || knownProof(e.proof), "the journal holds a move with no proof", e.proof.left(200));
    }
    const QByteArray again = datatools::journalBytes(*read);
    const std::optional<RestoreJournal> reread = datatools::parseJournal(again);
    fuzzsupport::check(reread.has_value(), "a journal written from one read is refused", again.left(1000));
    fuzzsupport::check(sameMeaning(*read, *reread), "a journal written from one read means something else",
                       again.left(1000));
    fuzzsupport::check(datatools::journalBytes(*reread) == again, "writing a journal twice gives other bytes");
  }

  // The recovery it drives, inside a world of its own: nothing outside the target may change,
  // and nothing in it leave its name or change unless the journal proves it the restore's.
  writeFile(staging / "journal", journal);
  const std::map<std::string, QByteArray> before = snapshot(box, target);
  const std::map<QByteArray, TargetEntry> held = targetEntries(target);
  try {
    // A retry with the journal's archive, so that a finished restore is also adopted.
    datatools::Retry retry{"123:abcd", [](const QString&) { return true; }, {}};
    (void)datatools::recoverInterruptedRestores(QString::fromStdString(target.native()), retry);
  } catch (...) {
    fuzzsupport::finding("the recovery throws");
  }
  fuzzsupport::check(fs::is_directory(target), "the recovery took the target away");
  fuzzsupport::check(snapshot(box, target) == before, "the recovery changed something outside the target");
  const std::map<QByteArray, TargetEntry> after = targetEntries(target);
  for (const auto& [name, was] : held) {
    const auto now = after.find(name);
    if (now != after.end() && now->second.contents == was.contents) continue;
    fuzzsupport::check(read && proves(*read, name, was),
                       now == after.end() ? "the recovery took an entry the journal does not prove"
                                          : "the recovery changed an entry the journal does not prove",
                       name + (now == after.end() ? QByteArray() : ": " + describe(was.contents) + " / now " + describe(now->second.contents)));
  }
  return 0;
}
