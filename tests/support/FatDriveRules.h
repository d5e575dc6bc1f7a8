#pragma once
// The rules of a FAT drive mounted through FUSE, imitated in a child process (a seccomp filter,
// for the child's life): it holds no modes (chmod says ENOSYS; the kernel's FAT driver says
// EPERM, others EOPNOTSUPP: modeError), its rename cannot refuse a taken name (renameat2 says
// EINVAL), it has no links (EPERM), no unnamed files (EOPNOTSUPP) and no user attributes.
#include <sys/syscall.h>
#include <fcntl.h>

#include <cerrno>

#include "support/SyscallKill.h"

namespace testfs {

inline void refuseModes(int modeError) {
  for (const long call : {SYS_chmod, SYS_fchmod, SYS_fchmodat}) testchild::failCalls(call, modeError);
#ifdef SYS_fchmodat2
  testchild::failCalls(SYS_fchmodat2, modeError);
#endif
}

inline void followFatDriveRules(int modeError = ENOSYS) {
  refuseModes(modeError);
  testchild::failCalls(SYS_renameat2, EINVAL);
  testchild::failCalls(SYS_link, EPERM);
  testchild::failCalls(SYS_linkat, EPERM);
  testchild::failCalls(SYS_open, EOPNOTSUPP, 1, O_TMPFILE);
  testchild::failCalls(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE);
  for (const long call : {SYS_setxattr, SYS_lsetxattr, SYS_fsetxattr}) testchild::failCalls(call, ENOTSUP);
}

}  // namespace testfs
