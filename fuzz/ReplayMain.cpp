// A fuzz target as a plain program: every input named on the command line, or held in a folder
// named there, goes once through LLVMFuzzerTestOneInput, after LLVMFuzzerInitialize. The tests
// build each target so, with the project's compiler and sanitizers, and replay its committed
// seeds and past findings (fuzz/CMakeLists.txt): a target that no longer builds or links, or
// an input that breaks its oracle again, fails the test run. A finding aborts, and the last
// "replaying" line names its input.
//
// CPU time is not measured here (STOWBOOK_FUZZ_TIME=0, see fuzz/FuzzSupport.h) unless the
// environment says otherwise: a loaded machine must not fail the tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// A note beside the inputs (a README) or a dot file is no input.
bool isInput(const fs::path& path) {
  const std::string name = path.filename().native();
  return !name.empty() && name[0] != '.' && name.rfind("README", 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER-OR-FILE...\n", argv[0]);
    return 2;
  }
  ::setenv("STOWBOOK_FUZZ_TIME", "0", 0);
  std::vector<fs::path> inputs;
  for (int k = 1; k < argc; ++k) {
    const fs::path given(argv[k]);
    std::error_code ec;
    if (fs::is_directory(given, ec)) {
      std::vector<fs::path> here;
      for (const fs::directory_entry& entry : fs::directory_iterator(given, ec))
        if (entry.is_regular_file() && isInput(entry.path())) here.push_back(entry.path());
      if (ec) {
        std::fprintf(stderr, "cannot list %s: %s\n", argv[k], ec.message().c_str());
        return 2;
      }
      std::sort(here.begin(), here.end());
      inputs.insert(inputs.end(), here.begin(), here.end());
    } else if (fs::is_regular_file(given, ec)) {
      inputs.push_back(given);
    } else {
      // A folder renamed or moved must not pass as one with nothing to replay.
      std::fprintf(stderr, "no such folder or file: %s\n", argv[k]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "nothing to replay\n");
    return 2;
  }

  LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    std::fprintf(stderr, "replaying %s\n", input.c_str());
    std::fflush(stderr);
    std::ifstream in(input, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 2;
    }
    // A copy of its own, as libFuzzer gives, so a read past the end shows.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
