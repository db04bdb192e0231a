// The sample generator's photo through the command line: all five outputs,
// each byte for byte what the generator put in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "container/digita_image.h"
#include "run_program.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;

TEST(SamplePhoto, GivesTheGeneratorsPiecesThroughTheCommandLine) {
  ScratchDir work;
  ScratchDir pieces;
  const ProgramRun made =
      runProgram(LUMQUIST_MAKE_SAMPLE, {"sample.jpg", "--pieces", pieces.path().string()}, work.path());
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  fs::create_directory(work.path() / "out");
  const ProgramRun run = runProgram(LUMQUIST_BINARY, {"-v", "-o", "out", "sample.jpg"}, work.path());
  EXPECT_EQ(run.out,
            "Saving primary image out/sample_p.jpg...done.\n"
            "Saving image info out/sample.txt...done.\n"
            "Saving screen nail out/sample_s.jpg...done.\n"
            "Saving thumb nail out/sample_t.rgb...done.\n"
            "Saving audio out/sample.wav...done.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);

  const fs::path out = work.path() / "out";
  const Tree written = readTree(out);
  EXPECT_EQ(written.size(), 5u);
  EXPECT_EQ(readBytes(out / "sample_p.jpg"), readBytes(pieces.path() / "primary.jpg"));
  EXPECT_EQ(readBytes(out / "sample_s.jpg"), readBytes(pieces.path() / "screen_nail.jpg"));
  EXPECT_EQ(readBytes(out / "sample_t.rgb"), readBytes(pieces.path() / "thumbnail.rgb"));
  EXPECT_EQ(readBytes(out / "sample.wav"), readBytes(pieces.path() / "sound.wav"));

  // The report is the library's report of the record the generator wrote.
  const Bytes report = readBytes(out / "sample.txt");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 129);
  const Bytes sizes = bytesOf("\nImage width\t1024\nImage height\t768\n");
  EXPECT_NE(std::search(report.begin(), report.end(), sizes.begin(), sizes.end()), report.end());
  DigitaImage image;
  ASSERT_EQ(image.load((work.path() / "sample.jpg").string()), RESULT_OK);
  const std::string reference = (pieces.path() / "report.txt").string();
  ASSERT_EQ(image.saveImageInfo(reference, 0, CreateMode::replace), RESULT_OK);
  EXPECT_EQ(report, readBytes(reference));
}

}  // namespace
}  // namespace lumquist::cli
