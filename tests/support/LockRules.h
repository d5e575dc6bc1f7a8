#pragma once
// Locks as a drive other than a local disk keeps them, imitated in the test program itself:
// every flock the program (or a test) calls goes through the test program's own flock, which
// passes it on to the kernel unless a rule says otherwise. The rule starts from
// STOWBOOK_TEST_LOCKS ("nfs" or "none"), so a whole test program can be run under it, and a
// test may set it for a scope; a forked child keeps the rule of its parent.
namespace testlocks {

enum class Rule {
  Local,                  // as the kernel gives them
  ExclusiveNeedsWriting,  // as an NFS client emulates them with byte-range locks: an exclusive
                          // lock on a descriptor not open for writing (a folder, a file opened
                          // for reading) fails EBADF, a shared one on one not open for reading too
  None,                   // a drive that keeps no locks: every lock fails ENOLCK
};

Rule rule();
void setRule(Rule rule);

class ScopedRule {
 public:
  explicit ScopedRule(Rule rule) : previous_(testlocks::rule()) { setRule(rule); }
  ~ScopedRule() { setRule(previous_); }
  ScopedRule(const ScopedRule&) = delete;
  ScopedRule& operator=(const ScopedRule&) = delete;

 private:
  Rule previous_;
};

inline const char* ruleName(Rule rule) {
  switch (rule) {
    case Rule::Local: return "local";
    case Rule::ExclusiveNeedsWriting: return "nfs";
    case Rule::None: return "none";
  }
  return "?";
}

}  // namespace testlocks
