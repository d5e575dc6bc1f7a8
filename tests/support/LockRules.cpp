/*
 * Each flock call loads the current rule and either fails with that rule's errno or goes on to the
 * kernel. The rule is one atomic value for the process, taken from the environment at first use
 * and replaced by setRule.
 */
#include "support/LockRules.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testlocks {

namespace {

Rule fromEnvironment() {
  const char* given = std::getenv("STOWBOOK_TEST_LOCKS");
  if (given != nullptr && std::strcmp(given, "nfs") == 0) return Rule::ExclusiveNeedsWriting;
  if (given != nullptr && std::strcmp(given, "none") == 0) return Rule::None;
  return Rule::Local;
}

std::atomic<Rule>& current() {
  static std::atomic<Rule> rule{fromEnvironment()};
  return rule;
}

}  // namespace

Rule rule() { return current().load(); }
void setRule(Rule rule) { current().store(rule); }

}  // namespace testlocks

// The test program's own flock, found before the C library's by every caller in it.
extern "C" int flock(int fd, int operation) noexcept {
  // Drops LOCK_NB, so LOCK_EX | LOCK_NB still compares equal to LOCK_EX below.
  const int kind = operation & (LOCK_SH | LOCK_EX | LOCK_UN);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;  // EBADF, as the call itself says
  switch (testlocks::rule()) {
    case testlocks::Rule::Local:
      break;
    case testlocks::Rule::ExclusiveNeedsWriting: {
      // O_RDONLY is 0, so an O_PATH descriptor would pass for readable; -1 makes it neither
      // readable nor writable.
      const int access = (flags & O_PATH) != 0 ? -1 : flags & O_ACCMODE;
      const bool writes = access == O_WRONLY || access == O_RDWR;
      const bool reads = access == O_RDONLY || access == O_RDWR;
      if ((kind == LOCK_EX && !writes) || (kind == LOCK_SH && !reads)) {
        errno = EBADF;
        return -1;
      }
      break;
    }
    case testlocks::Rule::None:
      if (kind != LOCK_UN) {
        errno = ENOLCK;
        return -1;
      }
      break;
  }
  // The raw system call, since calling flock here would enter this function again.
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}
