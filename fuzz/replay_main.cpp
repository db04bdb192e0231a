// A plain program around a fuzz target: runs every file named on the command
// line, or found (recursively) in a directory named there, through
// LLVMFuzzerTestOneInput once, after LLVMFuzzerInitialize where the target
// has one. Built with the ordinary compiler, it replays the seed corpus and
// the regression files in the test suite. Each file's name goes to standard
// error before it runs, so that a fault names its input.
//
// Exit status: 0 when every input ran; 1 when an argument could not be read
// or a directory named held no input (an empty corpus would otherwise pass
// unnoticed). A fault in the target ends the process as
// it would under the fuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fixtures/exact_copies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool runFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // A heap copy of exactly the input's size, so that a read past its end is
  // caught by AddressSanitizer as it would be under the fuzzer.
  const lumquist::fixtures::ExactCopy copy(
      lumquist::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  LLVMFuzzerTestOneInput(copy.view().data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        std::fprintf(stderr, "no input in %s\n", arg.c_str());
        ok = false;
      }
    } else {
      files.push_back(arg);
    }
    for (const auto& file : files) {
      std::fprintf(stderr, "%s\n", file.c_str());
      if (!runFile(file)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        ok = false;
        continue;
      }
      ++ran;
    }
  }
  std::printf("%zu inputs replayed\n", ran);
  if (ran == 0) {
    std::fprintf(stderr, "no input found\n");
    return 1;
  }
  return ok ? 0 : 1;
}
