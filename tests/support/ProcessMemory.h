#pragma once
// The process's memory and processor time as the kernel counts them, for tests and benchmarks
// that bound what a call may add at its peak or spend.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace processmemory {

// A value of /proc/self/status in KiB, 0 when it is missing.
inline long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return 0;
}

// Peak memory of a run: the high-water mark is reset before it and read after it.
struct PeakMemory {
  long baseKb = 0;
  void start() {
    std::ofstream("/proc/self/clear_refs") << "5";
    baseKb = statusKb("VmRSS:");
  }
  double addedMb() const { return (statusKb("VmHWM:") - baseKb) / 1024.0; }
  static double peakMb() { return statusKb("VmHWM:") / 1024.0; }
};

// Processor time of the whole process (every thread) in ms: unlike the wall clock, other work
// on a loaded machine does not stretch it.
inline long long cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace processmemory
