// The README's recipe for large archives, find | xargs -0 -n N -P M
// lumquist -q, scaled down: its standard output holds the same lines as one
// sequential run, none of them cut or mixed with another process's, and the
// outputs are the same files.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_common.h"
#include "fixtures/digita_file.h"

namespace lumquist::hostile {
namespace {

namespace fx = lumquist::fixtures;

std::vector<std::string> sortedLines(const std::string& text, const std::string& folder) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The two runs differ only in the output folder's name.
    for (std::size_t at; (at = line.find(folder + "/")) != std::string::npos;) line.replace(at, folder.size(), "OUT");
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ParallelRuns, XargsGivesTheLinesOfOneRunWhole) {
  fixtures::TempDir scratch;
  const fs::path& dir = scratch.path();
  // Long names, so that every process writes many kilobytes with -v.
  const fs::path photos = dir / "photos" / std::string(60, 'p');
  fs::create_directories(photos);
  fx::DigitaFileRecipe silent;
  silent.withAudio = false;
  const Bytes kinds[] = {referenceOutputs().photo, fx::buildDigitaFile(silent).bytes, bytesOf("not a photo\n")};
  std::size_t lines = 0;  // 5 per photo with a sound note, 4 without, 2 per failed load
  for (int i = 0; i < 320; ++i) {
    const std::string name = "DCP_" + std::to_string(1000 + i) + "_" + std::string(80, 'n') + ".jpg";
    const int kind = i % 7 == 6 ? 2 : i % 2;
    fixtures::writeFile(photos / name, kinds[kind]);
    lines += kind == 0 ? 5 : kind == 1 ? 4 : 2;
  }

  const std::string lumquist = LUMQUIST_BINARY;
  const std::string find = "find photos -iname '*.jpg' -print0 | sort -z | ";
  const fixtures::ProgramRun sequential =
      fixtures::runProgram("/bin/sh", {"-c", "mkdir -p SEQ && " + find + "xargs -0 '" + lumquist + "' -q -v -o SEQ"}, dir);
  const fixtures::ProgramRun parallel = fixtures::runProgram(
      "/bin/sh", {"-c", "mkdir -p PAR && " + find + "xargs -0 -n 16 -P 8 '" + lumquist + "' -q -v -o PAR"}, dir);

  // xargs gives 123 when an invocation exited with 1, as every one here does.
  EXPECT_EQ(sequential.exitStatus, 123);
  EXPECT_EQ(parallel.exitStatus, 123);
  EXPECT_EQ(parallel.err, "");
  const std::vector<std::string> expected = sortedLines(sequential.out, "SEQ");
  EXPECT_EQ(expected.size(), lines);
  EXPECT_EQ(sortedLines(parallel.out, "PAR"), expected);
  expectTree(readTree(dir / "PAR"), readTree(dir / "SEQ"));
}

}  // namespace
}  // namespace lumquist::hostile
