// What a folder named like a staging folder proves to be, told by what lies in it: the
// program's journal and its temporary files, or anything of the user's.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <vector>

#include "BackupTestSupport.h"
#include "datatools/StagingFolder.h"

namespace {

using datatools::StagingMark;

// Runs a table of folder contents through stagingMark and checks both the mark and the journal
// bytes it hands back. Each case lays out one folder, with its mode and entries, in a temporary
// directory of its own. A case also picks the test for a whole journal: the title line alone,
// whole lines, or none given. Neighbouring rows differ by little, so one changed entry or flag
// shows what tips a folder from Unstarted or Journaled to NotOurs.
TEST(StagingMark, TheJournalAndItsTemporariesAreTheProgramsOnlyWhileTheyHoldAJournal) {
  const QByteArray title = "Stowbook test journal 1";
  const QByteArray line = title + '\n';
  // Equality, not a prefix test: the title followed by "my line\n" must fail here, which is why
  // those rows expect NotOurs.
  const std::function<bool(const QByteArray&)> onlyTheTitle = [&](const QByteArray& bytes) { return bytes == line; };
  // A journal of line + "mo" starts with the title but lacks the last newline, so it fails; line +
  // "more\n" passes.
  const std::function<bool(const QByteArray&)> wholeLines = [&](const QByteArray& bytes) {
    return bytes.startsWith(line) && bytes.endsWith('\n');
  };
  const QByteArray temporary = ".journal.stowbook-partial-0123456789abcdef";
  struct Case {
    const char* what;
    std::map<QString, QByteArray> holds;  // a name with its bytes, or "/" for a folder
    StagingMark mark;
    // Rows are filled by position, so the fields from here on keep their defaults when a row stops
    // after its mark. A new field belongs at the end, or the later values shift.
    bool wholeIsTitle = false;  // the journal may hold its title line only
    bool wholeIsLines = false;  // a journal is whole when it ends its last line
    // Must be a key of holds in a row that expects Journaled, since the expected bytes are looked
    // up under it.
    QString journalIn = "journal";  // where the journal Journaled gives lies
    bool openToAll = false;         // the folder shows 0777, as on a drive that keeps no modes
    // Decides between two rows for a folder open to all: the same journal and files folder is
    // NotOurs without it and Journaled with it.
    bool journalAlone = false;      // its journal alone may prove it
  };
  const std::vector<Case> cases = {
      {"nothing yet", {}, StagingMark::Unstarted},
      {"an empty temporary", {{"journal.aBcDeF", ""}}, StagingMark::Unstarted},
      {"the title's start in a temporary", {{"journal.aBcDeF", "Stowbook te"}}, StagingMark::Unstarted},
      {"the user's text in a temporary", {{"journal.aBcDeF", "my notes"}}, StagingMark::NotOurs},
      {"a whole journal in a temporary alone", {{"journal.aBcDeF", line + "more\n"}}, StagingMark::NotOurs},
      {"a temporary with digits", {{"journal.a1B2c3", "Stow"}}, StagingMark::NotOurs},
      {"a temporary of five letters", {{"journal.aBcDe", "Stow"}}, StagingMark::NotOurs},
      {"a temporary that is a folder", {{"journal.aBcDeF", "/"}}, StagingMark::NotOurs},
      {"the title's start in this writer's temporary", {{".journal.stowbook-partial-0123456789abcdef", "Stowbook"}},
       StagingMark::Unstarted},
      {"the user's text in this writer's temporary", {{".journal.stowbook-partial-0123456789abcdef", "my notes"}},
       StagingMark::NotOurs},
      {"a journal and its rewrite in this writer's temporary",
       {{"journal", line}, {".journal.stowbook-partial-0123456789abcdef", line + "more\n"}}, StagingMark::Journaled},
      {"a temporary of another file", {{".notes.stowbook-partial-0123456789abcdef", "Stow"}}, StagingMark::NotOurs},
      {"a journal", {{"journal", line + "more\n"}, {"files", "/"}}, StagingMark::Journaled},
      {"a journal of someone else's", {{"journal", "my own journal"}}, StagingMark::NotOurs},
      {"a journal and the start of its rewrite", {{"journal", line}, {"journal.aBcDeF", "Stow"}}, StagingMark::Journaled},
      {"a journal and its rewrite, whole", {{"journal", line}, {"journal.aBcDeF", line + "more\n"}},
       StagingMark::Journaled},
      {"a journal and the user's text in a temporary", {{"journal", line}, {"journal.aBcDeF", "my notes"}, {"files", "/"}},
       StagingMark::NotOurs},
      {"a journal and something it never holds", {{"journal", line}, {"letter.txt", "letter"}}, StagingMark::NotOurs},
      {"the title line alone, as asked", {{"journal", line}}, StagingMark::Journaled, true},
      {"the title and the user's lines", {{"journal", line + "my line\n"}}, StagingMark::NotOurs, true},
      {"the title and the user's lines in a temporary", {{"journal", line}, {"journal.aBcDeF", line + "my line\n"}},
       StagingMark::NotOurs, true},
      // A run killed as its first journal took its name.
      {"a whole journal in this writer's temporary alone", {{temporary, line + "more\n"}}, StagingMark::Journaled, false,
       true, temporary},
      {"a whole journal in a temporary alone", {{"journal.aBcDeF", line + "more\n"}}, StagingMark::Journaled, false,
       true, "journal.aBcDeF"},
      {"a whole journal in a temporary, and the start of another", {{temporary, line + "more\n"}, {"journal.aBcDeF", "Stow"}},
       StagingMark::Journaled, false, true, temporary},
      {"a journal cut short in this writer's temporary alone", {{temporary, line + "mo"}}, StagingMark::NotOurs, false,
       true},
      {"a whole journal in a temporary beside what it never comes before", {{temporary, line + "more\n"}, {"files", "/"}},
       StagingMark::NotOurs, false, true},
      // A drive that keeps no modes.
      {"a journal in a folder open to all", {{"journal", line + "more\n"}, {"files", "/"}}, StagingMark::NotOurs,
       false, true, "journal", true},
      {"a journal in a folder open to all, proving it alone", {{"journal", line + "more\n"}, {"files", "/"}},
       StagingMark::Journaled, false, true, "journal", true, true},
      {"a whole first journal in a temporary, open to all, proving it alone", {{temporary, line + "more\n"}},
       StagingMark::Journaled, false, true, temporary, true, true},
      {"nothing in a folder open to all", {}, StagingMark::NotOurs, false, true, "journal", true, true},
      {"the title's start in a folder open to all", {{temporary, "Stow"}}, StagingMark::NotOurs, false, true, "journal",
       true, true},
      {"two whole journals in temporaries", {{temporary, line + "more\n"}, {"journal.aBcDeF", line + "more\n"}}, StagingMark::NotOurs, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/.stowbook-test-Ab12Cd";
    ASSERT_TRUE(QDir().mkpath(folder));
    // chmod sets the mode exactly, whereas the mode mkpath leaves depends on the process's umask,
    // and the mode is part of what a case sets up.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.openToAll ? 0777 : 0700), 0);
    for (const auto& [name, bytes] : c.holds) {
      // A file holding just a slash cannot be given in a row, since that value stands for a
      // folder.
      if (bytes == "/") {
        ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
      } else {
        backuptest::writeFile(folder + "/" + name, bytes);
      }
    }
    QByteArray journal;
    // The lambda admits one extra entry, a folder named files, so letter.txt makes its row
    // NotOurs. With neither flag set the last function is empty, and a whole journal lying only in
    // journal.aBcDeF is NotOurs; with wholeLines the same entry is Journaled. If both flags were
    // set, wholeIsTitle would win.
    EXPECT_EQ(datatools::stagingMark(
                  folder, title, [](const QByteArray& name, mode_t type) { return name == "files" && type == S_IFDIR; },
                  &journal,
                  c.wholeIsTitle ? onlyTheTitle : c.wholeIsLines ? wholeLines : std::function<bool(const QByteArray&)>(),
                  c.journalAlone),
              c.mark);
    // For the other marks the bytes in journal are left unchecked. Where the journal lies in
    // journal.aBcDeF, this expects line + "more\n" back.
    if (c.mark == StagingMark::Journaled) {
      EXPECT_EQ(journal, c.holds.at(c.journalIn));
    }
  }
}

}  // namespace
