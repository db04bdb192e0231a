// The sample generator's photos through the command line: every output,
// each byte for byte what the generator put in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <lumquist/image/digita_image.h>

#include "file_tree.h"
#include "fixtures/host_path.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;

// The generator writes sample.jpg and, apart from it, the pieces it was built from. The program
// then extracts the photo into out, and its outputs are compared with those pieces, so the
// expected bytes do not depend on the program's own parsing.
TEST(SamplePhoto, GivesTheGeneratorsPiecesThroughTheCommandLine) {
  struct Kind {
    const char* name;
    std::vector<std::string> options;
    // Decides whether the audio message, the fifth output file and the comparison with sound.wav
    // are expected.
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
    std::vector<std::string> args{"sample.jpg", "--pieces", pieces.utf8()};
    args.insert(args.end(), kind.options.begin(), kind.options.end());
    const fixtures::ProgramRun made = fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path());
    // Later steps need sample.jpg, so a failed generator ends the test here and shows its error
    // output.
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    // Both programs run in work.path(), so the relative names out and sample.jpg in the next
    // command refer to this directory and to the generator's file.
    fs::create_directory(work.path() / "out");
    const fixtures::ProgramRun run = fixtures::runProgram(LUMQUIST_BINARY, {"-v", "-o", "out", "sample.jpg"}, work.path());
    // The whole of standard output is compared, so the order of the messages counts and an
    // additional line fails. Without sound the text ends after the thumb nail message.
    EXPECT_EQ(run.out, std::string("Saving primary image " + fixtures::hostPath("out/sample_p.jpg") + "...done.\n"
                                   "Saving image info " + fixtures::hostPath("out/sample.txt") + "...done.\n"
                                   "Saving screen nail " + fixtures::hostPath("out/sample_s.jpg") + "...done.\n"
                                   "Saving thumb nail " + fixtures::hostPath("out/sample_t.rgb") + "...done.\n") +
                           (kind.sound ? "Saving audio " + fixtures::hostPath("out/sample.wav") + "...done.\n" : ""));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);

    const fs::path out = work.path() / "out";
    const Tree written = readTree(out);
    // The comparisons by name below would not notice a surplus file, this count does.
    EXPECT_EQ(written.size(), kind.sound ? 5u : 4u);
    // Only the expected side is unwrapped with value(): an output without a value compares unequal
    // and the test goes on, while a piece without one throws.
    EXPECT_EQ(fixtures::readFile(out / "sample_p.jpg"), fixtures::readFile(pieces.path() / "primary.jpg").value());
    EXPECT_EQ(fixtures::readFile(out / "sample_s.jpg"), fixtures::readFile(pieces.path() / "screen_nail.jpg").value());
    EXPECT_EQ(fixtures::readFile(out / "sample_t.rgb"), fixtures::readFile(pieces.path() / "thumbnail.rgb").value());
    if (kind.sound) {
      EXPECT_EQ(fixtures::readFile(out / "sample.wav"), fixtures::readFile(pieces.path() / "sound.wav").value());
    }

    // The report is the library's report of the record the generator wrote.
    const Bytes report = fixtures::readFile(out / "sample.txt").value();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 129);
    // The newline at each end ties the match to whole, adjacent lines, so a height of 7680 or a
    // longer label ending in "Image width" would not pass.
    const Bytes sizes = bytesOf("\nImage width\t1024\nImage height\t768\n");
    EXPECT_NE(std::search(report.begin(), report.end(), sizes.begin(), sizes.end()), report.end());
    DigitaImage image;
    ASSERT_EQ(image.load(fixtures::utf8Of(work.path() / "sample.jpg")), RESULT_OK);
    EXPECT_EQ(image.hasAudio(), kind.sound);
    // The reference report goes into the pieces directory, beside the generator's files and away
    // from the program's outputs.
    const std::string reference = fixtures::utf8Of(pieces.path() / "report.txt");
    ASSERT_EQ(image.saveImageInfo(reference, 0, CreateMode::replace), RESULT_OK);
    EXPECT_EQ(report, fixtures::readFile(reference).value());
  }
}

// The capture time beside the record's own date and time, in the listing
// and the JSON report: the generator's shapes of file as a user lists them.
TEST(SamplePhoto, TheCaptureTimeBesideTheRecordsDate) {
  struct Kind {
    std::vector<std::string> options;
    const char* line;  // the listing line's end from date= on
    const char* json;  // the JSON report's last key
  };
  // In the third case the two times are far apart, 04/12/99 in the record against a capture in
  // 2001, so a captured= value derived from the record's date would fail. The last case shows an
  // absent time as "-" in the listing and as null in JSON.
  const Kind kinds[] = {
      {{"--camera-file"}, "\tdate=01/27/99\ttime=12:13:14\tcaptured=1999-01-27T12:13:14\n",
       "  \"captured\": \"1999-01-27T12:13:14\"\n}\n"},
      {{"--big-endian"}, "\tdate=99/04/12\ttime=14:30:05\tcaptured=1999-04-12T14:30:05\n",
       "  \"captured\": \"1999-04-12T14:30:05\"\n}\n"},
      {{"--record-date-form", "month-first", "--captured", "2001:12:31 23:59:59"},
       "\tdate=04/12/99\ttime=14:30:05\tcaptured=2001-12-31T23:59:59\n", "  \"captured\": \"2001-12-31T23:59:59\"\n}\n"},
      // DateTime is there, and is no capture time.
      {{"--no-captured"}, "\tdate=99/04/12\ttime=14:30:05\tcaptured=-\n", "  \"captured\": null\n}\n"},
  };
  for (const Kind& kind : kinds) {
    // These cases have no name, so their options identify them in a failure message.
    SCOPED_TRACE(testing::PrintToString(kind.options));
    fixtures::TempDir work;
    std::vector<std::string> args{"sample.jpg"};
    args.insert(args.end(), kind.options.begin(), kind.options.end());
    const fixtures::ProgramRun made = fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    const fixtures::ProgramRun listed = fixtures::runProgram(LUMQUIST_BINARY, {"-l", "sample.jpg"}, work.path());
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    // The start of the line is left open, but the expected text must be the very last output, its
    // newline included.
    EXPECT_TRUE(listed.out.ends_with(kind.line)) << listed.out;

    const fixtures::ProgramRun run = fixtures::runProgram(LUMQUIST_BINARY, {"-I", "--json", "sample.jpg"}, work.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // No output directory is given in this run, and the report is looked for beside the photo.
    const Bytes json = fixtures::readFile(work.path() / "sample.json").value();
    // The expected text includes the closing brace, so a key added after captured would fail as
    // well.
    EXPECT_TRUE(std::string(json.begin(), json.end()).ends_with(kind.json));
  }
}

}  // namespace
}  // namespace lumquist::cli
