#pragma once
// Work of many independent items spread over a few threads, the calling one among them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Runs worker(take) on min(threads, n) threads, the calling thread among them, and returns
// when all are done. take() hands out 0 .. n - 1, each once, then n or more: a worker keeps
// what it needs for many items (a database connection, a reader) for all it takes. The first
// exception a worker throws is thrown here once every thread has ended.
template <class Worker>
void shareOut(size_t n, unsigned threads, const Worker& worker) {
  std::atomic<size_t> next{0};
  const auto take = [&next] { return next.fetch_add(1); };
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto run = [&] {
    try {
      worker(take);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const size_t count = std::min<size_t>(std::max(1u, threads), n);
  std::vector<std::thread> others;
  for (size_t t = 1; t < count; ++t) others.emplace_back(run);
  if (count > 0) run();
  for (std::thread& t : others) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
