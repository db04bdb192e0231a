// What lumquist promises an archive, one row per way an earlier build broke
// a promise: no input is ever replaced (a photo named like its own report, a
// later argument named like an earlier one's output, a link to an input at
// an output path); a save replaces what is at its path only whole, and never
// opens or writes through it (a link, a FIFO); a failed save leaves the
// earlier output; a bad output folder is reported once, before any file is
// read; an output sub-folder that cannot be made is reported once, with its
// reason; a failed write to standard output shows in the exit status.
//
// Each row runs the real program in a fresh directory and checks standard
// output, standard error, the exit status and every entry of the directory
// afterwards, on three systems: with O_TMPFILE and linkat(AT_EMPTY_PATH),
// without AT_EMPTY_PATH (links through /proc), and without O_TMPFILE
// (named temporaries). No row may leave a temporary behind.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_common.h"
#include "fixtures/posix/syscall_faults.h"

namespace lumquist::hostile {
namespace {

struct SafetyRow {
  std::string name;
  std::vector<std::string> photos = {};               // good photos made before the run
  std::function<void(const fs::path&)> prepare = {};  // further entries
  std::vector<std::string> args = {};
  std::string out = "";
  std::string err = "";
  int status = 0;
  std::map<std::string, Bytes> written = {};  // entries the run adds or replaces
  fixtures::RunOptions limits = {};
};

std::string refused(const std::string& path, const std::string& progress = "") {
  const std::string verbose = progress.empty() ? "" : progress + path + "...error!\n";
  return verbose + "Error while saving " + path + "\nThe output would replace an input file.\n";
}

// What -r -o out over tree/sub/a.jpg and tree/sub/b.jpg says when out/sub
// cannot be made: the folder's line once, with the system's message for
// mkdir's error, then every output's failure.
std::string subFolderFailure(const std::string& reason, bool verbose) {
  std::string out = "Can't make the output folder out/sub: " + reason + "\n";
  const std::pair<const char*, const char*> outputs[] = {
      {"primary image", "_p.jpg"}, {"image info", ".txt"}, {"screen nail", "_s.jpg"}, {"thumb nail", "_t.rgb"},
      {"audio", ".wav"}};
  for (const char* stem : {"a", "b"}) {
    for (const auto& [label, suffix] : outputs) {
      const std::string path = std::string("out/sub/") + stem + suffix;
      if (verbose) out += std::string("Saving ") + label + " " + path + "...error!\n";
      out += "Error while saving " + path + "\nCan't open the file.\n";
    }
  }
  return out;
}

const std::string kFullDevice = "lumquist: standard output: No space left on device\n";

std::vector<SafetyRow> safetyRows() {
  const Outputs& ref = referenceOutputs();
  const Bytes earlier = bytesOf("an earlier run's output\n");
  const auto fileInTheWay = [earlier](const fs::path& dir) {
    fs::create_directory(dir / "out");
    fixtures::writeFile(dir / "out/sub", earlier);
  };
  const std::string tenFailed =
      "lumquist: 2 files taken apart, 0 not loaded; 0 outputs written, 0 skipped as existing, 10 failed\n";
  std::map<std::string, Bytes> all;
  for (const auto& [suffix, bytes] : ref.bySuffix) all["photo" + suffix] = bytes;

  return {
      // ---- no input is replaced
      {.name = "-w -I on a photo named like its report", .photos = {"pic.txt"}, .args = {"-w", "-I", "pic.txt"},
       .out = refused("./pic.txt"), .status = 1},
      {.name = "-w -A on a photo named like its sound note", .photos = {"pic.wav"},
       .args = {"-w", "-v", "-A", "pic.wav"}, .out = refused("./pic.wav", "Saving audio "), .status = 1},
      {.name = "-w -P x.jpg x_p.jpg: the second input is not replaced before it is read",
       .photos = {"x.jpg", "x_p.jpg"}, .args = {"-w", "-v", "-P", "x.jpg", "x_p.jpg"},
       .out = refused("./x_p.jpg", "Saving primary image ") + "Saving primary image ./x_p_p.jpg...done.\n",
       .err = "lumquist: 2 files taken apart, 0 not loaded; 1 output written, 0 skipped as existing, 1 failed\n",
       .status = 1, .written = {{"x_p_p.jpg", ref.bySuffix.at("_p.jpg")}}},
      {.name = "-w: a hard link to an input at an output path", .photos = {"in/photo.jpg"},
       .prepare =
           [](const fs::path& dir) {
             fs::create_directory(dir / "out");
             fs::create_hard_link(dir / "in/photo.jpg", dir / "out/photo_p.jpg");
           },
       .args = {"-w", "-P", "-o", "out", "in/photo.jpg"}, .out = refused("out/photo_p.jpg"), .status = 1},
      {.name = "-w: a symbolic link to an input at an output path", .photos = {"photo.jpg"},
       .prepare = [](const fs::path& dir) { fs::create_symlink("photo.jpg", dir / "photo_p.jpg"); },
       .args = {"-w", "-P", "photo.jpg"}, .out = refused("./photo_p.jpg"), .status = 1},
      {.name = "without -w an input at an output path is skipped as existing", .photos = {"pic.txt"},
       .args = {"-v", "-I", "pic.txt"}, .out = "./pic.txt already exists, not overwriting\n"},

      // ---- a save replaces whole, and only the entry at its path
      {.name = "-w: a failed save keeps the earlier output", .photos = {"photo.jpg"},
       .prepare = [earlier](const fs::path& dir) { fixtures::writeFile(dir / "photo_p.jpg", earlier); },
       .args = {"-w", "-P", "photo.jpg"}, .out = "Error while saving ./photo_p.jpg\nBad write to the file.\n",
       .status = 1, .limits = {.fileSize = 1}},
      {.name = "-w: a FIFO at an output path is replaced, not opened", .photos = {"photo.jpg"},
       .prepare = [](const fs::path& dir) { mkfifo((dir / "photo_p.jpg").c_str(), 0644); },
       .args = {"-w", "-P", "photo.jpg"}, .out = "", .written = {{"photo_p.jpg", ref.bySuffix.at("_p.jpg")}}},
      {.name = "-w: a symbolic link at an output path is replaced, its target left alone", .photos = {"photo.jpg"},
       .prepare =
           [earlier](const fs::path& dir) {
             fixtures::writeFile(dir / "theirs.jpg", earlier);
             fs::create_symlink("theirs.jpg", dir / "photo_p.jpg");
           },
       .args = {"-w", "-P", "photo.jpg"}, .out = "", .written = {{"photo_p.jpg", ref.bySuffix.at("_p.jpg")}}},

      // ---- the output folder, checked once before any file is read
      // As nobody, so that a build that took "" for "/" cannot write there.
      {.name = "-o '' is refused", .photos = {"photo.jpg"}, .args = {"-o", "", "photo.jpg"}, .out = "",
       .err = "lumquist: output folder '': No such file or directory\n", .status = 1,
       .limits = {.dropPrivileges = true}},
      {.name = "a missing -o folder is reported once", .photos = {"photo.jpg"},
       .args = {"-o", "missing", "photo.jpg", "photo.jpg"}, .out = "",
       .err = "lumquist: output folder 'missing': No such file or directory\n", .status = 1},
      {.name = "-o naming a file", .photos = {"photo.jpg"},
       .prepare = [earlier](const fs::path& dir) { fixtures::writeFile(dir / "notes", earlier); },
       .args = {"-o", "notes", "photo.jpg"}, .out = "", .err = "lumquist: output folder 'notes': Not a directory\n",
       .status = 1},

      // ---- an output sub-folder that cannot be made
      {.name = "-r: a file in the way of an output sub-folder", .photos = {"tree/sub/a.jpg", "tree/sub/b.jpg"},
       .prepare = fileInTheWay, .args = {"-r", "-o", "out", "tree"}, .out = subFolderFailure(std::strerror(EEXIST), false),
       .err = tenFailed, .status = 1},
      {.name = "-r -v -J 8: a file in the way of an output sub-folder is named once",
       .photos = {"tree/sub/a.jpg", "tree/sub/b.jpg"}, .prepare = fileInTheWay,
       .args = {"-r", "-v", "-J", "8", "-o", "out", "tree"}, .out = subFolderFailure(std::strerror(EEXIST), true),
       .err = tenFailed, .status = 1},
      {.name = "-r: an output sub-folder in a read-only folder", .photos = {"tree/sub/a.jpg", "tree/sub/b.jpg"},
       .prepare =
           [](const fs::path& dir) {
             fs::create_directory(dir / "out");
             fs::permissions(dir / "out", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
           },
       .args = {"-r", "-o", "out", "tree"}, .out = subFolderFailure(std::strerror(EACCES), false), .err = tenFailed,
       .status = 1, .limits = {.dropPrivileges = true}},

      // ---- standard output on a full device
      {.name = "--version on a full device", .args = {"--version"}, .out = "", .err = kFullDevice, .status = 1,
       .limits = {.stdoutPath = "/dev/full"}},
      {.name = "-h on a full device", .args = {"-h"}, .out = "", .err = kFullDevice, .status = 1,
       .limits = {.stdoutPath = "/dev/full"}},
      {.name = "-v on a full device: the outputs are written all the same", .photos = {"photo.jpg"},
       .args = {"-v", "photo.jpg"}, .out = "", .err = kFullDevice, .status = 1, .written = all,
       .limits = {.stdoutPath = "/dev/full"}},
  };
}

struct System {
  const char* name;
  unsigned faults;
};

constexpr System kSystems[] = {
    {"O_TMPFILE", 0},
    {"O_TMPFILE, linked through /proc", fixtures::kNoEmptyPathLink},
    {"named temporaries", fixtures::kNoTmpfile},
};

void checkRows(const System& system) {
  if (system.faults != 0 && !syscallFaultsWork()) GTEST_SKIP() << "seccomp filters are not available";
  const Bytes photo = referenceOutputs().photo;
  for (const SafetyRow& row : safetyRows()) {
    SCOPED_TRACE(std::string(system.name) + ": " + row.name);
    fixtures::TempDir scratch{fixtures::TempDir::Access::everyone};  // the rows that drop root enter it
    const fs::path& dir = scratch.path();
    for (const std::string& name : row.photos) {
      fs::create_directories((dir / name).parent_path());
      fixtures::writeFile(dir / name, photo);
      fs::permissions(dir / name, fs::perms::others_read, fs::perm_options::add);
    }
    if (row.prepare) row.prepare(dir);
    fs::permissions(dir, fs::perms::others_all, fs::perm_options::add);
    std::map<std::string, fixtures::Snapshot> inputs;
    for (const std::string& name : row.photos) inputs[name] = fixtures::snapshot(dir / name);
    Tree expected = readTree(dir);
    for (const auto& [name, bytes] : row.written) expected[name] = bytes;

    fixtures::RunOptions limits = row.limits;
    limits.faults = system.faults;
    limits.timeoutSeconds = 20;
    const fixtures::ProgramRun run = fixtures::runProgram(LUMQUIST_BINARY, row.args, dir, limits);

    EXPECT_FALSE(run.timedOut) << "the program hung";
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.exitStatus, row.status);
    expectTree(readTree(dir), expected);
    for (const auto& [name, was] : inputs) EXPECT_TRUE(fixtures::snapshot(dir / name) == was) << name << " changed";
  }
}

TEST(ArchiveSafety, EachRowKeepsThePromise) { checkRows(kSystems[0]); }
TEST(ArchiveSafety, EachRowKeepsThePromiseLinkingThroughProc) { checkRows(kSystems[1]); }
TEST(ArchiveSafety, EachRowKeepsThePromiseWithNamedTemporaries) { checkRows(kSystems[2]); }

// With --sync each output is fsynced before it takes its name and its
// folder after; without it nothing is synced. Seen in the system calls: the
// fsyncs, and the links and renames that gave an output its name.
std::vector<std::string> syncAndNaming(const std::string& trace) {
  std::vector<std::string> events;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("fsync(") != std::string::npos) {
      events.push_back("fsync");
    } else if (const std::size_t at = line.find("\"./photo"); at != std::string::npos && line.ends_with(" = 0")) {
      events.push_back("name " + line.substr(at + 1, line.find('"', at + 1) - at - 1));
    }
  }
  return events;
}

TEST(ArchiveSafety, SyncWritesEachOutputThroughBeforeItIsNamed) {
  const std::string strace = findStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed or cannot trace here";
  if (!syscallFaultsWork()) GTEST_SKIP() << "seccomp filters are not available";
  const std::vector<std::string> synced = {"fsync", "name ./photo_p.jpg", "fsync",
                                           "fsync", "name ./photo.txt",   "fsync"};
  for (const System& system : kSystems) {
    for (const bool sync : {true, false}) {
      SCOPED_TRACE(std::string(system.name) + (sync ? ", --sync" : ""));
      fixtures::TempDir scratch;
      fixtures::writeFile(scratch.path() / "photo.jpg", referenceOutputs().photo);
      // Beside the work folder, so that the trace is not an entry of it.
      const std::string trace = scratch.path().string() + ".trace";
      std::vector<std::string> args = underStrace(strace);
      args.insert(args.end(), {"-o", trace, "-e", "trace=fsync,link,linkat,rename,renameat2", LUMQUIST_BINARY, "-P",
                               "-I", "photo.jpg"});
      if (sync) args.push_back("--sync");
      const fixtures::ProgramRun run = fixtures::runCommand(args, scratch.path(), {.faults = system.faults});
      EXPECT_EQ(run.exitStatus, 0);
      const Bytes written = fixtures::readFile(trace).value_or(Bytes{});
      fs::remove(trace);
      std::vector<std::string> events = syncAndNaming(std::string(written.begin(), written.end()));
      if (sync) {
        EXPECT_EQ(events, synced);
      } else {
        EXPECT_EQ(events, (std::vector<std::string>{"name ./photo_p.jpg", "name ./photo.txt"}));
      }
    }
  }
}

}  // namespace
}  // namespace lumquist::hostile
