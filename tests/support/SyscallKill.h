#pragma once
// Kill tests that stop a child dead at every moment a run changes something on disk, without
// a hook in the program: the child runs traced by the test, and is killed (SIGKILL) as it
// enters its n-th call that writes to a file, creates, renames, links, removes, truncates or
// syncs one (a run of writes to the same file counts once). Running it again with n = 1, 2,
// ... until it ends on its own visits every step.
//
// The same tracer also lets a test watch a child's changes call by call (tracedChanges), and
// act at the entry of one of them while the child waits there, as another program would
// meanwhile; failCalls makes a call fail as a file system or kernel without it would.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testchild {

namespace detail {

// The calls that may change the disk; the tracer looks closer at each.
inline constexpr long kChangingCalls[] = {
    SYS_write,  SYS_pwrite64, SYS_writev,    SYS_pwritev,     SYS_pwritev2, SYS_ftruncate, SYS_fallocate,
    SYS_fsync,  SYS_fdatasync, SYS_sync_file_range, SYS_open, SYS_openat,   SYS_creat,     SYS_rename,
    SYS_renameat, SYS_renameat2, SYS_link,   SYS_linkat,      SYS_unlink,   SYS_unlinkat,  SYS_symlink,
    SYS_symlinkat, SYS_mkdir,  SYS_mkdirat,  SYS_rmdir,       SYS_truncate, SYS_syncfs};

}  // namespace detail

// Called by the body in the child: the calls counted start here. Only the calls that may
// change the disk stop the child from now on (a seccomp filter hands them to the tracer), so
// the run costs little more than untraced.
inline void startCounting() {
  std::vector<sock_filter> code;
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const long nr : detail::kChangingCalls) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) ::_exit(97);
}

namespace detail {

// Where descriptor fd of pid leads: empty for a pipe, an event or a socket.
inline std::string fdPath(pid_t pid, long long fd) {
  if (fd < 0 || fd > INT_MAX) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%lld", static_cast<int>(pid), fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return {};
  return std::string(target, static_cast<size_t>(n));
}

// The path a call names by the string at address, relative to dirfd as the *at calls take it.
inline std::string pathArg(pid_t pid, long long dirfd, unsigned long long address) {
  char mem[64];
  std::snprintf(mem, sizeof mem, "/proc/%d/mem", static_cast<int>(pid));
  const int fd = ::open(mem, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[4096] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, static_cast<off_t>(address));
  ::close(fd);
  if (n <= 0) return {};
  const std::string path(buffer, ::strnlen(buffer, static_cast<size_t>(n)));
  if (!path.empty() && path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[64];
    std::snprintf(cwd, sizeof cwd, "/proc/%d/cwd", static_cast<int>(pid));
    char target[4096];
    const ssize_t m = ::readlink(cwd, target, sizeof target - 1);
    if (m > 0) base.assign(target, static_cast<size_t>(m));
  } else {
    base = fdPath(pid, dirfd);
  }
  return base + "/" + path;
}

inline bool isWrite(const user_regs_struct& r) {
  const auto nr = static_cast<long long>(r.orig_rax);
  return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev || nr == SYS_pwritev2;
}

// The call at this stop changes something below folder (everywhere when it is empty): a
// write, sync or truncation of a file there, an open for writing, a new or removed name.
inline bool changesDisk(pid_t pid, const user_regs_struct& r, const std::string& folder) {
  const auto nr = static_cast<long long>(r.orig_rax);
  const auto below = [&](const std::string& path) {
    return !path.empty() && path.rfind("/dev/", 0) != 0 && path.rfind("/proc/", 0) != 0 &&
           (folder.empty() || path.rfind(folder + "/", 0) == 0);
  };
  const auto at = [&](unsigned long long dirfd, unsigned long long address) {
    return below(pathArg(pid, static_cast<long long>(static_cast<int>(dirfd)), address));
  };
  const auto plain = [&](unsigned long long address) { return below(pathArg(pid, AT_FDCWD, address)); };
  const auto writes = [](unsigned long long flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; };
  switch (nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
    case SYS_syncfs:
      return below(fdPath(pid, static_cast<long long>(r.rdi)));
    case SYS_open:
      return writes(r.rsi) && plain(r.rdi);
    case SYS_openat:
      return writes(r.rdx) && at(r.rdi, r.rsi);
    case SYS_creat:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_truncate:
      return plain(r.rdi);
    case SYS_rename:
    case SYS_link:
      return plain(r.rdi) || plain(r.rsi);
    case SYS_symlink:
      return plain(r.rsi);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      return at(r.rdi, r.rsi) || at(r.rdx, r.r10);
    case SYS_unlinkat:
    case SYS_mkdirat:
      return at(r.rdi, r.rsi);
    case SYS_symlinkat:
      return at(r.rsi, r.rdx);
    default:
      return false;
  }
}

}  // namespace detail

namespace detail {

// Runs body in a forked child traced from its start, and calls atCall in the parent at the
// entry of each call that may change the disk (the filter startCounting sets up), while the
// child (or one of its threads, t) waits there; atCall says whether the child is killed there.
// Gives the child's wait status; -1 when it could not be traced.
inline int traceChild(const std::function<int()>& body,
                      const std::function<bool(pid_t t, const user_regs_struct&)>& atCall) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    ::alarm(120);  // a child that hangs is ended, never waited for
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL)));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    const pid_t t = ::waitpid(-1, &status, __WALL);
    if (t < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (t == pid) return status;
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    if (event == PTRACE_EVENT_SECCOMP) {
      user_regs_struct regs{};
      ::ptrace(PTRACE_GETREGS, t, nullptr, &regs);
      if (atCall(t, regs)) {
        ::kill(pid, SIGKILL);
        continue;
      }
    } else if (event != 0 || (sig == SIGSTOP && t != pid)) {
      // a new thread, traced from its first stop
    } else {
      deliver = sig;
    }
    ::ptrace(PTRACE_CONT, t, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
}

}  // namespace detail

// Runs body in a forked child and stops it as it enters its n-th call (from 1) that changes
// the disk below folder (anywhere when it is empty) after it called startCounting; atStop runs
// in the test while the child stands there, holding whatever it holds (a second run of the
// program at that moment), and says whether the child is killed (true) or goes on. True when
// the child was stopped there; false when the body ended first (or the child could not be
// traced: a failed test then says so). *exitCode gets what a child that went on returned.
inline bool stoppedAtChange(int n, const std::function<int()>& body, const std::string& folder,
                            const std::function<bool()>& atStop, int* exitCode = nullptr) {
  bool stopped = false;
  int count = 0;
  std::string lastWritten;
  const int status = detail::traceChild(body, [&](pid_t t, const user_regs_struct& regs) {
    // A run of writes to one file (a database's pages) is one moment: stopped at its first.
    const bool changes = !stopped && detail::changesDisk(t, regs, folder);
    const bool write = detail::isWrite(regs);
    const std::string written = write ? detail::fdPath(t, static_cast<long long>(regs.rdi)) : std::string();
    const bool sameRun = changes && write && written == lastWritten;
    if (changes) lastWritten = written;
    if (!changes || sameRun || ++count != n) return false;
    stopped = true;
    return atStop();
  });
  if (exitCode != nullptr) *exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return stopped;
}

// Runs body in a forked child and kills it at its n-th call (from 1) that changes the disk
// below folder (anywhere when it is empty) after it called startCounting. True when it was
// killed there; false when the body ended first (or the child could not be traced: a failed
// test then says so).
inline bool killedAtChange(int n, const std::function<int()>& body, const std::string& folder = {}) {
  return stoppedAtChange(n, body, folder, [] { return true; });
}

// A call that may change the disk, as the tracer sees it at its entry: the call, the path it
// names (for writes and syncs, where its descriptor leads), the new name of a rename or a link,
// and an open's flags.
struct Change {
  long long call = 0;
  std::string path;
  std::string target;
  unsigned long long flags = 0;
};

inline const char* callName(long long call) {
  switch (call) {
    case SYS_write: return "write";
    case SYS_pwrite64: return "pwrite64";
    case SYS_writev: return "writev";
    case SYS_fsync: return "fsync";
    case SYS_fdatasync: return "fdatasync";
    case SYS_ftruncate: return "ftruncate";
    case SYS_open: return "open";
    case SYS_openat: return "openat";
    case SYS_rename: return "rename";
    case SYS_renameat: return "renameat";
    case SYS_renameat2: return "renameat2";
    case SYS_link: return "link";
    case SYS_linkat: return "linkat";
    case SYS_unlink: return "unlink";
    case SYS_unlinkat: return "unlinkat";
    case SYS_mkdir: return "mkdir";
    case SYS_mkdirat: return "mkdirat";
    case SYS_symlink: return "symlink";
    case SYS_symlinkat: return "symlinkat";
    default: return "other";
  }
}

namespace detail {

// What the call stopped at is, or nothing for an open that only reads.
inline std::optional<Change> describe(pid_t pid, const user_regs_struct& r) {
  Change c;
  c.call = static_cast<long long>(r.orig_rax);
  const auto at = [&](unsigned long long dirfd, unsigned long long address) {
    return pathArg(pid, static_cast<long long>(static_cast<int>(dirfd)), address);
  };
  const auto plain = [&](unsigned long long address) { return pathArg(pid, AT_FDCWD, address); };
  switch (c.call) {
    case SYS_open:
      c.path = plain(r.rdi);
      c.flags = r.rsi;
      break;
    case SYS_openat:
      c.path = at(r.rdi, r.rsi);
      c.flags = r.rdx;
      break;
    case SYS_creat:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_truncate:
      c.path = plain(r.rdi);
      break;
    case SYS_rename:
    case SYS_link:
      c.path = plain(r.rdi);
      c.target = plain(r.rsi);
      break;
    case SYS_symlink:
      c.target = plain(r.rsi);
      break;
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      c.path = at(r.rdi, r.rsi);
      c.target = at(r.rdx, r.r10);
      break;
    case SYS_unlinkat:
    case SYS_mkdirat:
      c.path = at(r.rdi, r.rsi);
      break;
    case SYS_symlinkat:
      c.target = at(r.rsi, r.rdx);
      break;
    default:  // the calls that take a descriptor
      c.path = fdPath(pid, static_cast<long long>(r.rdi));
      break;
  }
  if ((c.call == SYS_open || c.call == SYS_openat) && (c.flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) == 0)
    return std::nullopt;
  return c;
}

}  // namespace detail

// Runs body in a forked child, traced as killedAtChange does, and calls seen in the parent at
// the entry of each call that may change the disk after the body called startCounting, while
// the child waits there. Gives the child's exit code, or 128 and the signal that ended it; -1
// when the child could not be traced.
inline int tracedChanges(const std::function<int()>& body, const std::function<void(const Change&)>& seen) {
  const int status = detail::traceChild(body, [&](pid_t t, const user_regs_struct& regs) {
    if (const std::optional<Change> change = detail::describe(t, regs)) seen(*change);
    return false;
  });
  if (status < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Called in a child: from now on its call nr fails with error, as where the kernel or the file
// system lacks it; with a mask, only when argument argument has every bit of it (an open's
// flags, say). The filter stays for the child's life and adds to any other.
inline void failCalls(long nr, int error, int argument = -1, unsigned mask = 0) {
  std::vector<sock_filter> code;
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, static_cast<__u8>(mask != 0 ? 4 : 1)));
  if (mask != 0) {
    // The low half of the argument: flags fit in it.
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                            static_cast<__u32>(offsetof(seccomp_data, args) + sizeof(__u64) * static_cast<unsigned>(argument))));
    code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mask, 0, 1));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) ::_exit(96);
}

}  // namespace testchild
