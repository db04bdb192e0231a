// The archive tool as a user runs it over many files: the same bytes on
// standard output, the same files and the same exit status at one job and at
// eight; a listing that JSON tools read line by line; the progress line on a
// terminal, and only there.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/digita_file.h"
#include "fixtures/jpeg_builder.h"
#include "file_tree.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

extern char** environ;

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;
using namespace std::chrono_literals;

Bytes photoBytes(bool withAudio, bool withScreenNail, std::uint8_t tag) {
  fx::DigitaFileRecipe recipe;
  recipe.withAudio = withAudio;
  recipe.withScreenNail = withScreenNail;
  // Each file's primary image its own: a byte of scan data before FF D9.
  recipe.primaryBody.insert(recipe.primaryBody.end() - 2, tag);
  return fx::buildDigitaFile(recipe).bytes;
}

// Everything of a run that must not depend on the number of jobs.
struct Outcome {
  fixtures::ProgramRun run;
  Tree out;
};

void expectSame(const Outcome& many, const Outcome& one) {
  EXPECT_EQ(many.run.out, one.run.out);
  EXPECT_EQ(many.run.err, one.run.err);
  EXPECT_EQ(many.run.exitStatus, one.run.exitStatus);
  expectTree(many.out, one.out);
}

// A batch as an archive gives it: photos with and without a sound note,
// files that are no photo, missing files, photos of the same stem in other
// folders and the same photo named twice, outputs of an earlier run, and
// photos whose screen nail cannot be saved.
class MixedBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& root = work_.path();
    for (const char* folder : {"card/100DIGIT", "card/101DIGIT", "card/101DIGIT/deeper", "seed"}) {
      fs::create_directories(root / folder);
    }
    for (int i = 0; i < 40; ++i) {
      const std::string name = "DCP_" + std::to_string(1000 + i) + (i % 2 == 0 ? ".JPG" : ".jpg");
      const auto tag = static_cast<std::uint8_t>(i);
      const Bytes kinds[] = {photoBytes(true, true, tag), photoBytes(false, true, tag),
                             photoBytes(true, false, tag), bytesOf("not a photo\n")};
      fixtures::writeFile(root / "card/100DIGIT" / name, kinds[i % 4 == 3 ? 3 : i % 3]);
      args_.push_back("card/100DIGIT/" + name);
      if (i % 3 == 0) {
        fixtures::writeFile(root / "card/101DIGIT" / name, photoBytes(i % 2 == 0, true, static_cast<std::uint8_t>(tag + 100)));
        args_.push_back("card/101DIGIT/" + name);
      }
      if (i % 5 == 0) {
        fixtures::writeFile(root / "card/101DIGIT/deeper" / name, photoBytes(true, true, static_cast<std::uint8_t>(tag + 200)));
        args_.push_back("card/100DIGIT/" + name);  // the same file again
        args_.push_back("missing-" + std::to_string(i) + ".jpg");
      }
      // An earlier run's outputs: one to keep, one a directory that fails under -w.
      if (i % 7 == 0) fixtures::writeFile(root / "seed" / ("DCP_" + std::to_string(1000 + i) + ".txt"), bytesOf("kept\n"));
      if (i % 11 == 0) fs::create_directory(root / "seed" / ("DCP_" + std::to_string(1000 + i) + "_t.rgb"));
    }
  }

  fs::path outFolder() const { return work_.path() / "out"; }

  Outcome run(std::vector<std::string> options, unsigned jobs) {
    const fs::path out = work_.path() / "out";
    fs::remove_all(out);
    fs::copy(work_.path() / "seed", out, fs::copy_options::recursive);
    options.insert(options.end(), {"-J", std::to_string(jobs), "-o", "out"});
    return {fixtures::runProgram(LUMQUIST_BINARY, options, work_.path()), readTree(out)};
  }

  const std::vector<std::string>& args() const { return args_; }

 private:
  fixtures::TempDir work_;
  std::vector<std::string> args_;
};

TEST_F(MixedBatch, EightJobsGiveTheBytesFilesAndStatusOfOne) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "-w" : "without -w");
    std::vector<std::string> options{"-v", "--thumbnail-png"};
    if (overwrite) options.push_back("-w");
    options.insert(options.end(), args().begin(), args().end());
    const Outcome one = run(options, 1);
    EXPECT_EQ(one.run.exitStatus, 1);
    EXPECT_EQ(one.run.out.find("already exists, not overwriting") != std::string::npos, !overwrite);
    EXPECT_NE(one.run.out.find("Error while saving"), std::string::npos);
    EXPECT_NE(one.run.out.find("Error parsing file"), std::string::npos);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      expectSame(run(options, 8), one);
    }
  }
}

TEST_F(MixedBatch, EightJobsWalkATreeAsOneDoes) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-r", "-v", "card", "missing.jpg", "card/101DIGIT"},
        std::vector<std::string>{"-r", "-l", "card"}, std::vector<std::string>{"-r", "-l", "--json", "card"}}) {
    SCOPED_TRACE(options[1]);
    const Outcome one = run(options, 1);
    EXPECT_FALSE(one.run.out.empty());
    expectSame(run(options, 8), one);
    expectSame(run(options, 0), one);
  }
}

TEST_F(MixedBatch, ExifOutputsAtEightJobsAreThoseOfOne) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--exif", "-v", "-w", "-P", "-S"}, std::vector<std::string>{"-r", "--exif", "--gallery", "card"}}) {
    SCOPED_TRACE(options[1]);
    std::vector<std::string> withFiles = options;
    if (options[0] != "-r") withFiles.insert(withFiles.end(), args().begin(), args().end());
    const Outcome one = run(withFiles, 1);
    // The EXIF segment follows FF D8 in every primary image and screen nail written.
    std::size_t carried = 0;
    for (const auto& [path, bytes] : one.out) {
      if (!path.ends_with("_p.jpg") && !path.ends_with("_s.jpg")) continue;
      ASSERT_GE(bytes.size(), 12u) << path;
      EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1})) << path;
      EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 12), std::string("Exif\0\0", 6)) << path;
      ++carried;
    }
    EXPECT_GT(carried, 10u);
    expectSame(run(withFiles, 8), one);
  }
}

// The target of a link on a page in `pageFolder` (relative to the output
// folder): the attribute's character references and percent-escapes undone,
// the "../" steps resolved.
std::string linkTarget(const std::string& pageFolder, std::string value) {
  for (const auto& [reference, text] : {std::pair{"&#39;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = value.find(reference)) != std::string::npos;) value.replace(at, strlen(reference), text);
  }
  std::string decoded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      decoded.push_back(static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(value[i]);
    }
  }
  return (fs::path(pageFolder) / decoded).lexically_normal().generic_string();
}

TEST_F(MixedBatch, GalleryPagesOfATreeLinkUpAndDownWhateverTheJobs) {
  const std::vector<std::string> options{"-r", "--gallery", "card", "card/100DIGIT/DCP_1000.JPG"};
  const Outcome one = run(options, 1);
  EXPECT_EQ(one.run.exitStatus, 1);
  for (int round = 0; round < 2; ++round) expectSame(run(options, 8), one);

  // Every folder with photos has a page, and so has the output folder above them.
  std::map<std::string, std::set<std::string>> links;  // page folder -> what its links reach
  const std::regex attribute(R"re((?:href|src)="([^"]*)")re");
  for (const auto& [path, bytes] : one.out) {
    if (fs::path(path).filename() != "index.html") continue;
    const std::string folder = fs::path(path).parent_path().generic_string();
    const std::string page(bytes.begin(), bytes.end());
    std::set<std::string>& reached = links[folder];
    for (std::sregex_iterator it(page.begin(), page.end(), attribute), end; it != end; ++it) {
      const std::string value = (*it)[1].str();
      // A fragment names a card or a large view of the page itself.
      if (value.starts_with("#")) {
        EXPECT_NE(page.find("id=\"" + value.substr(1) + "\""), std::string::npos) << path << " lacks " << value;
        continue;
      }
      const std::string target = linkTarget(folder, value);
      // The originals lie outside the output folder, beside it.
      if (target.starts_with("../")) {
        EXPECT_TRUE(fs::is_regular_file(outFolder() / target)) << path << " links to " << target;
      } else {
        EXPECT_EQ(one.out.count(target), 1u) << path << " links to " << target << ", which is not there";
      }
      reached.insert(target);
    }
  }
  EXPECT_EQ(links.size(), 4u);
  for (const char* folder : {"", "100DIGIT", "101DIGIT", "101DIGIT/deeper"}) {
    ASSERT_EQ(links.count(folder), 1u) << "no page in '" << folder << "'";
  }
  // Each page links to its parent's and its parent's to it.
  for (const auto& [folder, reached] : links) {
    if (folder.empty()) continue;
    const std::string parent = fs::path(folder).parent_path().generic_string();
    const std::string parentPage = parent.empty() ? "index.html" : parent + "/index.html";
    EXPECT_EQ(reached.count(parentPage), 1u) << folder << " does not link up";
    EXPECT_EQ(links[parent].count(folder + "/index.html"), 1u) << parent << " does not link to " << folder;
  }
  // Photos, sound notes and failures reach the pages.
  const std::set<std::string>& top = links[""];
  EXPECT_EQ(top.count("DCP_1000_s.jpg"), 1u);
  EXPECT_EQ(top.count("DCP_1000.txt"), 1u);  // the earlier run's, found existing
  const std::set<std::string>& first = links["100DIGIT"];
  EXPECT_EQ(first.count("100DIGIT/DCP_1000.wav"), 1u);
  EXPECT_EQ(first.count("100DIGIT/DCP_1002_t.png"), 1u);  // no screen nail: the thumbnail stands in
  const std::string firstPage(one.out.at("100DIGIT/index.html").begin(), one.out.at("100DIGIT/index.html").end());
  EXPECT_NE(firstPage.find("No App Markers found in the JPEG image."), std::string::npos);
}

// A later argument naming an earlier file's output reads at eight jobs what
// it reads at one: that output, once written. The earlier photo carries 8 MiB
// behind its marker block, so that its save is still going when another job
// is free; the race is run ten times, each in a fresh folder, however the
// argument spells the output's path.
TEST(LaterArgumentNamesAnEarlierOutput, EightJobsReadWhatOneJobReads) {
  Bytes big = photoBytes(true, true, 0);
  big.resize(big.size() + 8 * 1024 * 1024);
  const auto runIn = [&big](const std::vector<std::string>& args, unsigned jobs) {
    fixtures::TempDir work;
    fixtures::writeFile(work.path() / "big.jpg", big);
    fs::create_directory(work.path() / "out");
    std::vector<std::string> withJobs{"-J", std::to_string(jobs)};
    withJobs.insert(withJobs.end(), args.begin(), args.end());
    return Outcome{fixtures::runProgram(LUMQUIST_BINARY, withJobs, work.path()), readTree(work.path())};
  };
  const std::vector<std::string> spellings[] = {{"-P", "big.jpg", "./big_p.jpg"},
                                                {"-o", "out", "-P", "big.jpg", "out/big_p.jpg"},
                                                {"-o", "out", "-P", "big.jpg", "./out//big_p.jpg"}};
  for (const std::vector<std::string>& args : spellings) {
    SCOPED_TRACE(args.back());
    const Outcome one = runIn(args, 1);
    EXPECT_EQ(one.run.out,
              "No App Markers found in the JPEG image.\nError parsing file, skipping: " + args.back() + "\n");
    EXPECT_EQ(one.run.exitStatus, 1);
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      expectSame(runIn(args, 8), one);
    }
  }
}

// The listing's JSON Lines, read back by Python: every line one object with
// every key, in order, of the types promised, the path as given with bytes
// that are no UTF-8 replaced.
TEST(Listing, EveryJsonLineParses) {
  fixtures::TempDir work;
  const fs::path& root = work.path();
  fs::create_directories(root / "card" / "sub");
  fixtures::writeFile(root / "card" / "caf\xe9.jpg", photoBytes(true, true, 1));  // Latin-1, not UTF-8
  fixtures::writeFile(root / "card" / "tab\there.jpg", photoBytes(false, true, 2));
  fixtures::writeFile(root / "card" / "sub" / "none.jpg", photoBytes(true, false, 3));
  fixtures::writeFile(root / "card" / "sub" / "bad.jpg", bytesOf("not a photo\n"));
  fx::DigitaFileRecipe cut;
  cut.primaryBody = {0xFF, 0xDB, 0x00, 0x02};  // ends without FF D9
  fixtures::writeFile(root / "card" / "sub" / "truncated.jpg", fx::buildDigitaFile(cut).bytes);

  const fixtures::ProgramRun listed = fixtures::runProgram(LUMQUIST_BINARY, {"-r", "-l", "--json", "-J", "4", "card"}, root);
  EXPECT_EQ(listed.exitStatus, 1);
  fixtures::writeFile(root / "listing.jsonl", bytesOf(listed.out));
  fixtures::writeFile(root / "check.py", bytesOf(R"(import json, sys
keys = ["file", "error", "primaryBytes", "primaryEndsWithEoi", "screenNailWidth", "screenNailHeight",
        "screenNailBytes", "thumbnailWidth", "thumbnailHeight", "thumbnailColourModel", "thumbnailBytes",
        "soundBytes", "audioInfo", "vendor", "model", "date", "time", "captured"]
numbers = {"primaryBytes", "screenNailWidth", "screenNailHeight", "screenNailBytes", "thumbnailWidth",
           "thumbnailHeight", "thumbnailBytes", "soundBytes", "audioInfo"}
with open(sys.argv[1], "rb") as f:
    for raw in f:
        o = json.loads(raw)
        assert list(o) == keys, list(o)
        for k in numbers:
            assert o[k] is None or type(o[k]) is int, (k, o[k])
        print(o["file"], o["error"], o["primaryEndsWithEoi"], o["soundBytes"] is None, o["screenNailBytes"] is None)
)"));
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  const fixtures::ProgramRun python = fixtures::runProgram("/usr/bin/python3", {"check.py", "listing.jsonl"}, root);
  ASSERT_EQ(python.exitStatus, 0) << python.err;
  EXPECT_EQ(python.out,
            "card/caf\xef\xbf\xbd.jpg None True False False\n"
            "card/sub/bad.jpg No App Markers found in the JPEG image. None True True\n"
            "card/sub/none.jpg None True False True\n"
            "card/sub/truncated.jpg None False False False\n"
            "card/tab\there.jpg None True True False\n");

  // The text form keeps each file to one line of TAB-separated fields.
  const fixtures::ProgramRun text = fixtures::runProgram(LUMQUIST_BINARY, {"-r", "-l", "card"}, root);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[4].starts_with("card/tab?here.jpg\tprimaryBytes=")) << lines[4];
  EXPECT_TRUE(lines[3].ends_with("\twarning=primary image does not end with the end-of-image marker FF D9"))
      << lines[3];
  EXPECT_EQ(text.err, "lumquist: 4 files listed, 1 not loaded\n");
}

// ---------------------------------------------------------------------------
// The progress line: standard error on a pseudo-terminal, standard output on
// a pipe that the test leaves unread for a while, so that the run is still
// going when the line is first due, however fast the machine.

struct TerminalRun {
  std::string out;
  std::string terminal;  // what reached the pseudo-terminal (standard error)
  int exitStatus = -1;
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const fs::path& workDir) {
  TerminalRun result;
  int controller = -1;
  int terminal = -1;
  int output[2];
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0 || pipe(output) != 0) return result;
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);  // bytes arrive unchanged: no "\r" added to a "\n"
  tcsetattr(terminal, TCSANOW, &mode);
  fcntl(output[1], F_SETPIPE_SZ, 4096);

  std::vector<std::string> argStrings{"lumquist"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, terminal, 2);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, controller);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, LUMQUIST_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  close(terminal);
  if (spawned != 0) {
    close(output[0]);
    close(controller);
    return result;
  }

  // The program fills the pipe and waits; the line falls due meanwhile.
  std::this_thread::sleep_for(300ms);
  pollfd ends[2] = {{output[0], POLLIN, 0}, {controller, POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((ends[0].fd >= 0 || ends[1].fd >= 0) && std::chrono::steady_clock::now() < deadline) {
    if (poll(ends, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.terminal).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(ends[i].fd);  // end of the pipe, or EIO once the terminal side is closed
        ends[i].fd = -1;
      }
    }
  }
  for (const pollfd& end : ends) {
    if (end.fd >= 0) close(end.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(ProgressLine, OnATerminalOnlyAndErasedAtTheEnd) {
  fixtures::TempDir work;
  fixtures::writeFile(work.path() / "a.jpg", photoBytes(true, true, 1));
  fixtures::writeFile(work.path() / "b.jpg", photoBytes(false, true, 2));
  // Load failures with long names: enough lines to fill the pipe many times over.
  std::vector<std::string> files{"a.jpg"};
  for (int i = 0; i < 80; ++i) files.push_back("missing-" + std::string(200, 'x') + std::to_string(i) + ".jpg");
  files.push_back("b.jpg");
  const std::string summary =
      "lumquist: 2 files taken apart, 80 not loaded; 9 outputs written, 0 skipped as existing, 0 failed\n";

  std::vector<std::string> args{"-o", "out"};
  args.insert(args.end(), files.begin(), files.end());
  fs::create_directory(work.path() / "out");
  const fixtures::ProgramRun plain = fixtures::runProgram(LUMQUIST_BINARY, args, work.path());  // standard error not a terminal
  EXPECT_EQ(plain.err, summary);
  fs::remove_all(work.path() / "out");
  fs::create_directory(work.path() / "out");

  const TerminalRun shown = runOnTerminal(args, work.path());
  if (shown.exitStatus == -1 && shown.terminal.empty()) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(shown.exitStatus, 1);
  EXPECT_EQ(shown.out, plain.out);  // standard output carries none of it
  ASSERT_TRUE(shown.terminal.ends_with(summary)) << shown.terminal;
  const std::string line = shown.terminal.substr(0, shown.terminal.size() - summary.size());
  EXPECT_TRUE(line.starts_with("\r")) << line;
  EXPECT_NE(line.find(" of 82 files, "), std::string::npos) << line;
  EXPECT_NE(line.find(" files/s, "), std::string::npos) << line;
  // Erased at the end: blanks over the widest text, and back to the start.
  const std::size_t lastDrawing = line.rfind("\r", line.size() - 2);
  ASSERT_NE(lastDrawing, std::string::npos);
  const std::string erasure = line.substr(lastDrawing);
  EXPECT_EQ(erasure, '\r' + std::string(erasure.size() - 2, ' ') + '\r');
  EXPECT_EQ(line.find('\n'), std::string::npos);

  for (const char* silencer : {"-v", "--no-progress", "-q"}) {
    SCOPED_TRACE(silencer);
    std::vector<std::string> silenced{silencer};
    silenced.insert(silenced.end(), args.begin(), args.end());
    fs::remove_all(work.path() / "out");
    fs::create_directory(work.path() / "out");
    const TerminalRun quiet = runOnTerminal(silenced, work.path());
    EXPECT_EQ(quiet.terminal, std::string(silencer) == "-q" ? "" : summary);
  }
}

}  // namespace
}  // namespace lumquist::cli
