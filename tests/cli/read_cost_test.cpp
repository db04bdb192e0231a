// What the program reads of its input, counted by strace: an output that
// lies in the marker block costs the head of the file, the primary image
// the whole file, each byte once.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/digita_file.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/posix/strace.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;

// The bytes that the reads of `log` (strace -y) got from `file`.
std::uint64_t bytesReadFrom(const fs::path& log, const fs::path& file) {
  std::ifstream in(log);
  const std::string tag = '<' + file.string() + '>';
  std::uint64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    const auto result = line.rfind("= ");
    if (line.find(tag) == std::string::npos || result == std::string::npos) continue;
    total += std::stoull(line.substr(result + 2));
  }
  return total;
}

// The largest single read of `log` from `file` (read calls, not copies in the kernel).
std::uint64_t largestReadFrom(const fs::path& log, const fs::path& file) {
  std::ifstream in(log);
  const std::string tag = '<' + file.string() + '>';
  std::uint64_t largest = 0;
  for (std::string line; std::getline(in, line);) {
    const auto result = line.rfind("= ");
    if (line.find(tag) == std::string::npos || result == std::string::npos || line.starts_with("copy_file_range") ||
        line.starts_with("sendfile")) {
      continue;
    }
    largest = std::max<std::uint64_t>(largest, std::stoull(line.substr(result + 2)));
  }
  return largest;
}

TEST(ReadCost, AnOutputFromTheHeadReadsOnlyTheHeadAndThePrimaryImageEachByteOnce) {
  const std::optional<fs::path> strace = fx::findStrace();
  if (!strace) GTEST_SKIP() << "strace is not installed";
  fixtures::TempDir work;
  if (fixtures::runProgram(strace->string(), {"-o", "/dev/null", "true"}, work.path()).exitStatus != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }

  // A 10 MB photo whose marker block is a few KB.
  fx::DigitaFileRecipe recipe;
  recipe.primaryBody = fx::minimalJpegBody();
  recipe.primaryBody.insert(recipe.primaryBody.end() - 2, 10'000'000, 0x5A);
  const fx::DigitaFile photo = fx::buildDigitaFile(recipe);
  fixtures::writeFile(work.path() / "big.jpg", photo.bytes);
  const fs::path input = fs::canonical(work.path() / "big.jpg");
  const std::uint64_t size = photo.bytes.size();

  struct Case {
    std::vector<std::string> options;
    bool wholeFile;
  };
  const Case cases[] = {
      {{"-I"}, false}, {{"-S"}, false}, {{"-T"}, false}, {{"-A"}, false},
      {{"-I", "-S", "-T", "-A", "--json", "--thumbnail-png"}, false},
      {{}, true}, {{"-P"}, true}, {{"-P", "-I"}, true},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name.empty() ? "all outputs" : name);
    const fs::path out = work.path() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    const fs::path log = work.path() / "reads.log";
    // LeakSanitizer cannot run under ptrace: a sanitizer build leaves it off here.
    std::vector<std::string> args{"-y", "-qq", "-e", "trace=read,pread64,readv,preadv,preadv2",
                                  "-E", "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0",
                                  "-o", log.string(), LUMQUIST_BINARY, "-o", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("big.jpg");
    const fixtures::ProgramRun run = fixtures::runProgram(strace->string(), args, work.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::is_empty(out));
    const std::uint64_t read = bytesReadFrom(log, input);
    if (c.wholeFile) {
      EXPECT_EQ(read, size);
    } else {
      EXPECT_LT(read, 100u * 1024);
    }
  }
}

// Above the whole-file read limit the primary image is copied from the file
// (copy_file_range, or reads where the kernel cannot): the head is read
// once, the rest copied once, with the EXIF segment carried or not.
TEST(ReadCost, APrimaryImageAboveTheReadLimitIsCopiedOnceWithOrWithoutExif) {
  const std::optional<fs::path> strace = fx::findStrace();
  if (!strace) GTEST_SKIP() << "strace is not installed";
  fixtures::TempDir work;
  if (fixtures::runProgram(strace->string(), {"-o", "/dev/null", "true"}, work.path()).exitStatus != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }
  // The photo, then a hole up to 64 MiB and a bit.
  const fx::DigitaFile photo = fx::buildDigitaFile();
  fixtures::writeFile(work.path() / "big.jpg", photo.bytes);
  const std::uint64_t size = (std::uint64_t{64} << 20) + 1024;
  fs::resize_file(work.path() / "big.jpg", size);
  const fs::path input = fs::canonical(work.path() / "big.jpg");
  const std::uint64_t primary = size - photo.markerBlock.size();

  for (const bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "--exif" : "without --exif");
    const fs::path out = work.path() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    const fs::path log = work.path() / "reads.log";
    std::vector<std::string> args{"-y", "-qq", "-e", "trace=read,pread64,readv,preadv,preadv2,copy_file_range,sendfile",
                                  "-E", "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0",
                                  "-o", log.string(), LUMQUIST_BINARY, "-o", "out", "-P", "big.jpg"};
    if (exif) args.push_back("--exif");
    const fixtures::ProgramRun run = fixtures::runProgram(strace->string(), args, work.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(bytesReadFrom(log, input), size);
    // In pieces of at most a MiB: never the whole primary image into memory.
    EXPECT_LE(largestReadFrom(log, input), std::uint64_t{1} << 20);
    EXPECT_EQ(fs::file_size(out / "big_p.jpg"), primary + (exif ? photo.app1.size() : 0));
  }
}

}  // namespace
}  // namespace lumquist::cli
