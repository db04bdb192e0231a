// The sample generator's photos through the command line: every output,
// each byte for byte what the generator put in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <lumquist/container/digita_image.h>

#include "run_program.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;

TEST(SamplePhoto, GivesTheGeneratorsPiecesThroughTheCommandLine) {
  struct Kind {
    const char* name;
    std::vector<std::string> options;
    bool sound;
  };
  const Kind kinds[] = {
      {"sound, II, RGB", {}, true},
      {"no sound, MM, YCbCr", {"--no-sound", "--big-endian", "--ycbcr"}, false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    fixtures::TempDir work;
    fixtures::TempDir pieces;
    std::vector<std::string> args{"sample.jpg", "--pieces", pieces.path().string()};
    args.insert(args.end(), kind.options.begin(), kind.options.end());
    const ProgramRun made = runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    fs::create_directory(work.path() / "out");
    const ProgramRun run = runProgram(LUMQUIST_BINARY, {"-v", "-o", "out", "sample.jpg"}, work.path());
    EXPECT_EQ(run.out, std::string("Saving primary image out/sample_p.jpg...done.\n"
                                   "Saving image info out/sample.txt...done.\n"
                                   "Saving screen nail out/sample_s.jpg...done.\n"
                                   "Saving thumb nail out/sample_t.rgb...done.\n") +
                           (kind.sound ? "Saving audio out/sample.wav...done.\n" : ""));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);

    const fs::path out = work.path() / "out";
    const Tree written = readTree(out);
    EXPECT_EQ(written.size(), kind.sound ? 5u : 4u);
    EXPECT_EQ(readBytes(out / "sample_p.jpg"), readBytes(pieces.path() / "primary.jpg"));
    EXPECT_EQ(readBytes(out / "sample_s.jpg"), readBytes(pieces.path() / "screen_nail.jpg"));
    EXPECT_EQ(readBytes(out / "sample_t.rgb"), readBytes(pieces.path() / "thumbnail.rgb"));
    if (kind.sound) {
      EXPECT_EQ(readBytes(out / "sample.wav"), readBytes(pieces.path() / "sound.wav"));
    }

    // The report is the library's report of the record the generator wrote.
    const Bytes report = readBytes(out / "sample.txt");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 129);
    const Bytes sizes = bytesOf("\nImage width\t1024\nImage height\t768\n");
    EXPECT_NE(std::search(report.begin(), report.end(), sizes.begin(), sizes.end()), report.end());
    DigitaImage image;
    ASSERT_EQ(image.load((work.path() / "sample.jpg").string()), RESULT_OK);
    EXPECT_EQ(image.hasAudio(), kind.sound);
    const std::string reference = (pieces.path() / "report.txt").string();
    ASSERT_EQ(image.saveImageInfo(reference, 0, CreateMode::replace), RESULT_OK);
    EXPECT_EQ(report, readBytes(reference));
  }
}

}  // namespace
}  // namespace lumquist::cli
