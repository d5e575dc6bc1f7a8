#pragma once
// Runs a call under a file-size limit, as a stand-in for a full disk: a write past the limit
// fails with EFBIG instead of raising SIGXFSZ. The limit and the signal's handling are put
// back afterwards.
#include <sys/resource.h>

#include <csignal>
#include <utility>

template <class Call>
auto withFileSizeLimit(rlim_t bytes, Call&& call) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limited);
  auto result = std::forward<Call>(call)();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  return result;
}
