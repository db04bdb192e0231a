// --keep-time run as a user runs it: every output of a photo carries the
// photo's capture time read in the zone of the run, or the input's own time
// to the nanosecond; the time is there before the name is.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/digita_file.h"
#include "fixtures/posix/strace.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;

// Zones as POSIX TZ rules, so that no zone database is needed.
constexpr const char* kUtc = "TZ=UTC0";
constexpr const char* kTokyo = "TZ=JST-9";
constexpr const char* kNewYork = "TZ=EST5EDT,M3.2.0,M11.1.0";

// Every output of a photo with a sound note, --thumbnail-png included.
const std::vector<std::string> kSuffixes = {"_p.jpg", ".txt", "_s.jpg", "_t.rgb", "_t.png", ".wav"};

struct Stamp {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

void PrintTo(const Stamp& s, std::ostream* os) { *os << s.seconds << "." << s.nanoseconds; }

struct Times {
  Stamp modified;
  Stamp accessed;
};

std::optional<Times> timesOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Times{{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, {st.st_atim.tv_sec, st.st_atim.tv_nsec}};
}

void setTimes(const fs::path& path, Stamp time) {
  const timespec both[2] = {{static_cast<time_t>(time.seconds), time.nanoseconds},
                            {static_cast<time_t>(time.seconds), time.nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, 0), 0) << path;
}

// A photo (with every part) whose EXIF holds `original` as DateTimeOriginal, or none.
fx::Bytes photo(const std::optional<std::string>& original) {
  fx::DigitaFileRecipe recipe;
  const fx::CameraTags tags{"Acme Imaging", "Acme DC-4200 Zoom", 1, "1999:01:27 12:13:14", original};
  recipe.adjustExif = [tags](fx::ExifBuilder& exif) { exif.cameraTags(tags); };
  return fx::buildDigitaFile(recipe).bytes;
}

// Every output of `stem` in `folder` has `expected` as both its times.
void expectOutputTimes(const fs::path& folder, const std::string& stem, Stamp expected) {
  for (const std::string& suffix : kSuffixes) {
    const std::optional<Times> t = timesOf(folder / (stem + suffix));
    ASSERT_TRUE(t) << stem << suffix << " was not written";
    EXPECT_EQ(t->modified, expected) << stem << suffix;
    EXPECT_EQ(t->accessed, expected) << stem << suffix;
  }
}

fx::ProgramRun run(const fs::path& work, std::vector<std::string> args, const char* zone) {
  args.insert(args.begin(), {"--keep-time", "--thumbnail-png"});
  return fx::runProgram(LUMQUIST_BINARY, args, work, {.env = {zone}});
}

TEST(KeepTime, TheCaptureTimeReadInTheZoneOfTheRun) {
  struct Case {
    const char* original;
    const char* zone;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"1999:01:27 12:13:14", kUtc, 917439194},
      {"1999:01:27 12:13:14", kTokyo, 917439194 - 9 * 3600},
      {"1999:01:27 12:13:14", kNewYork, 917439194 + 5 * 3600},
      {"2003:07:04 09:08:07", kNewYork, 1057309687 + 4 * 3600},  // summer time
      // A time the clock skipped is read as standard time (03:30 summer time),
      {"2021:03:14 02:30:00", kNewYork, 1615707000},
      // and one it showed twice is the first of the two, summer time.
      {"2021:11:07 01:30:00", kNewYork, 1636263000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.original) + " " + c.zone);
    fx::TempDir work;
    fx::writeFile(work.path() / "photo.jpg", photo(c.original));
    fs::create_directory(work.path() / "out");
    const fx::ProgramRun done = run(work.path(), {"-q", "-o", "out", "photo.jpg"}, c.zone);
    ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;
    expectOutputTimes(work.path() / "out", "photo", {c.expected, 0});
  }
}

// A time the clock showed twice gives the same file time whatever photo was
// read before it (a C library's guess from its last call must not show).
TEST(KeepTime, ATimeShownTwiceWhateverCameBefore) {
  fx::TempDir work;
  const std::vector<std::pair<std::string, const char*>> photos = {
      {"1.jpg", "2021:01:15 12:00:00"}, {"2.jpg", "2021:11:07 01:30:00"},
      {"3.jpg", "2021:07:15 12:00:00"}, {"4.jpg", "2021:11:07 01:30:00"}};
  std::vector<std::string> args{"-q", "-o", "out"};
  for (const auto& [name, original] : photos) {
    fx::writeFile(work.path() / name, photo(original));
    args.push_back(name);
  }
  fs::create_directory(work.path() / "out");
  const fx::ProgramRun done = run(work.path(), args, kNewYork);
  ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;
  expectOutputTimes(work.path() / "out", "2", {1636263000, 0});
  expectOutputTimes(work.path() / "out", "4", {1636263000, 0});
}

// No capture time, or one that is no time (a clock never set): the input's
// own time, nanoseconds and all, whatever the zone.
TEST(KeepTime, WithoutACaptureTimeTheInputsOwnTime) {
  const Stamp input{1234567890, 123456789};
  for (const std::optional<std::string>& original :
       {std::optional<std::string>(), std::optional<std::string>("0000:00:00 00:00:00")}) {
    for (const char* zone : {kUtc, kTokyo}) {
      SCOPED_TRACE(original.value_or("none") + " " + zone);
      fx::TempDir work;
      fx::writeFile(work.path() / "photo.jpg", photo(original));
      setTimes(work.path() / "photo.jpg", input);
      fs::create_directory(work.path() / "out");
      const fx::ProgramRun done = run(work.path(), {"-q", "-o", "out", "photo.jpg"}, zone);
      ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;
      expectOutputTimes(work.path() / "out", "photo", input);
      // The input is read, never touched.
      EXPECT_EQ(timesOf(work.path() / "photo.jpg")->modified, input);
    }
  }
}

// The same times through a replacing run, a walked tree on four jobs,
// --sync and --exif; a tree's photos each their own.
TEST(KeepTime, ThroughOverwriteJobsRecursionAndSync) {
  const Stamp noCapture{1400000000, 987654321};
  struct Case {
    std::vector<std::string> options;
    bool tree;
  };
  const Case cases[] = {{{"-w"}, false},
                        {{"-r", "-J", "4"}, true},
                        {{"--sync"}, false},
                        {{"-r", "-w", "--sync", "-J", "4"}, true},
                        {{"--exif", "-w"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    fx::TempDir work;
    const fs::path& root = work.path();
    fs::create_directories(root / "card" / "sub");
    fs::create_directory(root / "out");
    fx::writeFile(root / "card" / "a.jpg", photo("1999:01:27 12:13:14"));
    fx::writeFile(root / "card" / "sub" / "b.jpg", photo("2003:07:04 09:08:07"));
    fx::writeFile(root / "card" / "sub" / "c.jpg", photo(std::nullopt));
    setTimes(root / "card" / "sub" / "c.jpg", noCapture);
    const bool overwrite = std::find(c.options.begin(), c.options.end(), "-w") != c.options.end();
    const fs::path outA = root / "out";
    const fs::path outSub = c.tree ? root / "out" / "sub" : root / "out";
    if (overwrite) {
      // Outputs of an earlier run, with other bytes and another time.
      fs::create_directories(outSub);
      for (const std::string& suffix : kSuffixes) {
        fx::writeFile(outA / ("a" + suffix), fx::Bytes{'o', 'l', 'd'});
        fx::writeFile(outSub / ("b" + suffix), fx::Bytes{'o', 'l', 'd'});
        setTimes(outA / ("a" + suffix), {1000000000, 0});
      }
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "-o", "out"});
    if (c.tree) {
      args.push_back("card");
    } else {
      args.insert(args.end(), {"card/a.jpg", "card/sub/b.jpg", "card/sub/c.jpg"});
    }
    const fx::ProgramRun done = run(root, args, kUtc);
    ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;
    expectOutputTimes(outA, "a", {917439194, 0});
    expectOutputTimes(outSub, "b", {1057309687, 0});
    expectOutputTimes(outSub, "c", noCapture);
    if (overwrite) {
      EXPECT_NE(fx::readFile(outA / "a_p.jpg"), (fx::Bytes{'o', 'l', 'd'}));
    }
  }
}

// Without --keep-time the outputs have the time of the run; with it, an
// output skipped as existing keeps its own, and the gallery page, the
// folder's, the run's.
TEST(KeepTime, TheRunsTimeWithoutItAndForWhatIsNotThePhotos) {
  fx::TempDir work;
  const fs::path& root = work.path();
  fx::writeFile(root / "photo.jpg", photo("1999:01:27 12:13:14"));
  fs::create_directories(root / "plain");
  fs::create_directories(root / "kept");
  const Stamp old{1000000000, 5};
  fx::writeFile(root / "kept" / "photo_s.jpg", fx::Bytes{'o', 'l', 'd'});
  setTimes(root / "kept" / "photo_s.jpg", old);

  const std::int64_t before = ::time(nullptr);
  const fx::ProgramRun plain =
      fx::runProgram(LUMQUIST_BINARY, {"-q", "--thumbnail-png", "-o", "plain", "photo.jpg"}, root, {.env = {kUtc}});
  ASSERT_EQ(plain.exitStatus, 0) << plain.out << plain.err;
  const fx::ProgramRun kept = run(root, {"-q", "--gallery", "-o", "kept", "photo.jpg"}, kUtc);
  ASSERT_EQ(kept.exitStatus, 0) << kept.out << kept.err;
  const std::int64_t after = ::time(nullptr);

  const auto ofTheRun = [&](const fs::path& path) {
    const std::optional<Times> t = timesOf(path);
    ASSERT_TRUE(t) << path;
    EXPECT_GE(t->modified.seconds, before) << path;
    EXPECT_LE(t->modified.seconds, after) << path;
  };
  for (const std::string& suffix : kSuffixes) ofTheRun(root / "plain" / ("photo" + suffix));
  ofTheRun(root / "kept" / "index.html");
  EXPECT_EQ(timesOf(root / "kept" / "photo_s.jpg")->modified, old);
  EXPECT_EQ(fx::readFile(root / "kept" / "photo_s.jpg"), (fx::Bytes{'o', 'l', 'd'}));
  for (const std::string& suffix : kSuffixes) {
    if (suffix != "_s.jpg") {
      EXPECT_EQ(timesOf(root / "kept" / ("photo" + suffix))->modified, (Stamp{917439194, 0}));
    }
  }
}

// The first argument of an strace -y line, the descriptor with its path:
// "3</work/out/#1234>(deleted)" in "utimensat(3</work/out/#1234>(deleted), NULL, ..." and in
// "fsync(3</work/out/#1234>(deleted)) = 0".
std::string firstArgument(const std::string& line) {
  const std::size_t open = line.find('(');
  const std::size_t end = std::min(line.find(", ", open), line.find(") = ", open));  // fsync has one argument
  return open == std::string::npos || end == std::string::npos ? std::string() : line.substr(open + 1, end - open - 1);
}

// The quoted string arguments of a line, in order.
std::vector<std::string> quotedArguments(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t at = line.find('"'); at != std::string::npos;) {
    const std::size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(line.substr(at + 1, end - at - 1));
    at = line.find('"', end + 1);
  }
  return out;
}

// That the time is set before the name appears: in the system calls of the
// run, each output's temporary gets its time (futimens, the utimensat of a
// descriptor) before the call that publishes it, a link of the unnamed file
// or the rename of its hidden name, and with --sync before its fsync.
TEST(KeepTime, TheTimeIsSetBeforeTheNameAppears) {
  const std::optional<fs::path> strace = fx::findStrace();
  if (!strace) GTEST_SKIP() << "strace is not installed";
  fx::TempDir work;
  if (fx::runProgram(strace->string(), {"-o", "/dev/null", "true"}, work.path()).exitStatus != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }
  fx::writeFile(work.path() / "photo.jpg", photo("1999:01:27 12:13:14"));
  fs::create_directory(work.path() / "out");
  const std::string time = "tv_sec=917439194, tv_nsec=0";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-w"}, std::vector<std::string>{"-w", "--sync"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    // LeakSanitizer cannot run under ptrace: a sanitizer build leaves it off here.
    std::vector<std::string> args{"-f", "-y", "-o", "trace.log", "-e",
                                  "trace=utimensat,fsync,linkat,link,rename,renameat,renameat2", "-E",
                                  "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0", LUMQUIST_BINARY,
                                  "-q", "--keep-time", "--thumbnail-png", "-o", "out", "photo.jpg"};
    args.insert(args.end() - 1, options.begin(), options.end());
    const fx::ProgramRun done = fx::runProgram(strace->string(), args, work.path(), {.env = {kUtc}});
    ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;

    std::ifstream log(work.path() / "trace.log");
    std::map<std::string, std::string> hiddenOf;  // hidden name -> the descriptor linked to it
    std::map<std::string, bool> timed;            // descriptor -> its time set
    std::vector<std::string> published;
    const bool sync = options.size() == 2;
    std::size_t syncedAfterTime = 0;
    for (std::string line; std::getline(log, line);) {
      const bool ok = line.ends_with(") = 0");
      const std::string fd = firstArgument(line);
      const std::vector<std::string> names = quotedArguments(line);
      if (line.find("utimensat(") != std::string::npos && ok && line.find(time) != std::string::npos) {
        timed[fd] = true;
      } else if (line.find("fsync(") != std::string::npos && line.find("(deleted)") != std::string::npos) {
        EXPECT_TRUE(timed[fd]) << "synced before its time was set: " << line;
        ++syncedAfterTime;
      } else if (line.find("linkat(") != std::string::npos && ok && names.size() == 2) {
        const std::string& name = names[1];
        if (name.find("/.lumquist-") != std::string::npos) {
          hiddenOf[name] = fd;
        } else {
          EXPECT_TRUE(timed[fd]) << "published before its time was set: " << line;
          published.push_back(name);
        }
      } else if (line.find("rename") != std::string::npos && ok && names.size() == 2) {
        EXPECT_TRUE(hiddenOf.contains(names[0]) && timed[hiddenOf[names[0]]])
            << "published before its time was set: " << line;
        published.push_back(names[1]);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& suffix : kSuffixes) expected.push_back("out/photo" + suffix);
    std::sort(published.begin(), published.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(published, expected);
    if (sync) {
      EXPECT_EQ(syncedAfterTime, kSuffixes.size());
    }
  }
}

}  // namespace
}  // namespace lumquist::cli
