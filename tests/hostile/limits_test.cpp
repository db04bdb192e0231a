// Limits of the system and of the files: a file-size limit as a shell's
// ulimit -f sets it (SIGXFSZ at its default), photos of 4 GiB and more, and
// a gallery whose screen nail does not fit under a limit.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_common.h"
#include "fixtures/digita_file.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/posix/syscall_faults.h"

namespace lumquist::hostile {
namespace {

namespace fx = lumquist::fixtures;

// (ulimit -f 4000; lumquist -o d big1.jpg big2.jpg): the primary images, of
// about 5 MB each, do not fit under 4,096,000 bytes and every other output
// does. The program must not die of SIGXFSZ: the save fails, the run goes on.
TEST(FileSizeLimit, AnOutputThatDoesNotFitFailsAndTheRunGoesOn) {
  fx::DigitaFileRecipe recipe;
  recipe.primaryBody.insert(recipe.primaryBody.end() - 2, 5'000'000, std::uint8_t{0x55});
  const Bytes big = fx::buildDigitaFile(recipe).bytes;
  const Outputs& ref = referenceOutputs();
  for (const unsigned faults : {0u, static_cast<unsigned>(fx::kNoTmpfile)}) {
    SCOPED_TRACE(faults == 0 ? "O_TMPFILE" : "named temporaries");
    if (faults != 0 && !syscallFaultsWork()) GTEST_SKIP() << "seccomp filters are not available";
    fixtures::TempDir scratch;
    const fs::path& dir = scratch.path();
    fixtures::writeFile(dir / "big1.jpg", big);
    fixtures::writeFile(dir / "big2.jpg", big);
    fs::create_directory(dir / "d");

    const fixtures::ProgramRun run =
        fixtures::runProgram(LUMQUIST_BINARY, {"-o", "d", "big1.jpg", "big2.jpg"}, dir,
                             {.fileSize = 4000 * 1024, .ignoreFileSizeSignal = false, .faults = faults});

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out,
              "Error while saving d/big1_p.jpg\nBad write to the file.\n"
              "Error while saving d/big2_p.jpg\nBad write to the file.\n");
    EXPECT_EQ(run.err, "lumquist: 2 files taken apart, 0 not loaded; 8 outputs written, 0 skipped as existing, 2 failed\n");
    EXPECT_EQ(run.exitStatus, 1);
    Tree expected;
    for (const char* stem : {"big1", "big2"}) {
      for (const char* suffix : {".txt", "_s.jpg", "_t.rgb", ".wav"}) {
        expected[stem + std::string(suffix)] = ref.bySuffix.at(suffix);
      }
    }
    expectTree(readTree(dir / "d"), expected);
  }
}

// The photo, then a hole up to `size` bytes in all. False when the file
// system cannot hold the file sparsely.
bool writeSparsePhoto(const fs::path& path, const Bytes& photo, off_t size) {
  fixtures::writeFile(path, photo);
  struct stat st {};
  return ::truncate(path.c_str(), size) == 0 && ::stat(path.c_str(), &st) == 0 && st.st_size == size &&
         st.st_blocks < 2048;
}

// Where the file at `path` first differs from `head` followed by zeros up to
// `size` bytes, read a block at a time; "" when it does not.
std::string differenceFromHeadAndZeros(const fs::path& path, const Bytes& head, std::uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  std::vector<char> block(1 << 20);
  std::uintmax_t at = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++at) {
      const std::uint8_t want = at < head.size() ? head[at] : 0;
      if (at >= size || static_cast<std::uint8_t>(block[static_cast<std::size_t>(i)]) != want) {
        return "differs at offset " + std::to_string(at);
      }
    }
  }
  return at == size ? "" : "ends at " + std::to_string(at) + " of " + std::to_string(size) + " bytes";
}

// The primary image of a photo followed by a hole: FF D8 and the file behind
// the marker block, which the file's end leaves without FF D9.
struct LargePhoto {
  fx::DigitaFile photo = fx::buildDigitaFile();
  off_t size;
  std::uintmax_t primaryBytes() const { return static_cast<std::uintmax_t>(size) - photo.markerBlock.size(); }
};

TEST(LargeFiles, APhotoOfFourGibibytesAndMoreIsListedAndReported) {
  const LargePhoto big{.size = (off_t{4} << 30) + 1024};
  fixtures::TempDir scratch;
  const fs::path& dir = scratch.path();
  if (!writeSparsePhoto(dir / "big.jpg", big.photo.bytes, big.size)) {
    GTEST_SKIP() << "the file system of " << dir << " cannot hold a sparse file of 4 GiB";
  }

  const fixtures::ProgramRun listed = fixtures::runProgram(LUMQUIST_BINARY, {"-l", "big.jpg"}, dir);
  EXPECT_EQ(listed.out, "big.jpg\tprimaryBytes=" + std::to_string(big.primaryBytes()) +
                            "\tscreenNail=8x8\tscreenNailBytes=" + std::to_string(big.photo.expectedScreenNail.size()) +
                            "\tthumbnail=4x3\tthumbnailColourModel=RGB\tthumbnailBytes=" +
                            std::to_string(big.photo.expectedThumbnail.size()) +
                            "\tsoundBytes=" + std::to_string(big.photo.expectedAudio.size()) +
                            "\taudioInfo=8000\tvendor=Acme Imaging\tmodel=Acme DC-4200 Zoom\tdate=99/04/12"
                            "\ttime=14:30:05\tcaptured=-\twarning=primary image does not end with the end-of-image marker FF D9\n");
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.exitStatus, 0);

  fs::create_directory(dir / "out");
  const fixtures::ProgramRun reported = fixtures::runProgram(LUMQUIST_BINARY, {"-I", "-o", "out", "big.jpg"}, dir);
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err, "");
  EXPECT_EQ(reported.exitStatus, 0);
  expectTree(readTree(dir / "out"), {{"big.txt", referenceOutputs().bySuffix.at(".txt")}});
}

TEST(LargeFiles, APrimaryImageOfMoreThan64MiBIsWrittenByteForByte) {
  const LargePhoto big{.size = (off_t{64} << 20) + 1024};
  fixtures::TempDir scratch;
  const fs::path& dir = scratch.path();
  if (!writeSparsePhoto(dir / "big.jpg", big.photo.bytes, big.size)) {
    GTEST_SKIP() << "the file system of " << dir << " cannot hold a sparse file of 64 MiB";
  }
  fs::create_directory(dir / "out");
  const fixtures::ProgramRun run = fixtures::runProgram(LUMQUIST_BINARY, {"-P", "-o", "out", "big.jpg"}, dir);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(differenceFromHeadAndZeros(dir / "out/big_p.jpg", big.photo.expectedPrimary, big.primaryBytes()), "");

  // With the EXIF segment carried it is still copied from the file, behind FF D8 and the segment.
  const fixtures::ProgramRun exif = fixtures::runProgram(LUMQUIST_BINARY, {"--exif", "-w", "-P", "-o", "out", "big.jpg"}, dir);
  EXPECT_EQ(exif.out, "");
  EXPECT_EQ(exif.err, "");
  EXPECT_EQ(exif.exitStatus, 0);
  EXPECT_EQ(differenceFromHeadAndZeros(dir / "out/big_p.jpg", fx::behindStartOfImage(big.photo.app1, big.photo.expectedPrimary),
                                       big.primaryBytes() + big.photo.app1.size()),
            "");
}

// --gallery writes STEM_t.png in place of a screen nail the photo lacks, not
// of one whose save failed. The screen nail here is larger than every output
// but the page, and the limit lets all those others through, so the screen
// nail and the page fail, and the folder's record leaves the screen nail
// out; a rerun without the limit then leaves the folder as a clean run
// leaves it.
TEST(GalleryUnderAFileSizeLimit, AScreenNailThatFailsGetsNoThumbnailInItsPlace) {
  fx::DigitaFileRecipe recipe;
  recipe.screenNailJpeg = fx::JpegBuilder{}.soi().com(std::string(16000, 'n')).raw(fx::minimalJpegBody()).bytes();
  const fs::path kNames[] = {"x.jpg", "out"};
  // The clean run in a folder of its own laid out alike: the page names its
  // folder and links to the photo, the record names the photo's path.
  fixtures::TempDir cleanScratch;
  fixtures::TempDir scratch;
  for (const fs::path& at : {cleanScratch.path(), scratch.path()}) {
    fixtures::writeFile(at / kNames[0], fx::buildDigitaFile(recipe).bytes);
    fs::create_directory(at / kNames[1]);
  }
  const fs::path& dir = scratch.path();
  const std::vector<std::string> args{"--gallery", "-o", "out", "x.jpg"};
  ASSERT_EQ(fixtures::runProgram(LUMQUIST_BINARY, args, cleanScratch.path()).exitStatus, 0);
  Tree clean = readTree(cleanScratch.path() / "out");
  const std::string cleanDir = fs::canonical(cleanScratch.path()).string();
  const std::string thisDir = fs::canonical(dir).string();
  ASSERT_EQ(cleanDir.size(), thisDir.size());
  for (const char* name : {".gallery.jsonl", "index.html"}) {
    Bytes& bytes = clean.at(name);
    std::string text(bytes.begin(), bytes.end());
    for (std::size_t at = text.find(cleanDir); at != std::string::npos; at = text.find(cleanDir, at + 1)) {
      text.replace(at, cleanDir.size(), thisDir);
    }
    bytes.assign(text.begin(), text.end());
  }

  Tree fitting = clean;
  fitting.erase("x_s.jpg");
  fitting.erase("index.html");
  fitting.erase(".gallery.jsonl");
  std::size_t limit = 0;
  for (const auto& [name, bytes] : fitting) limit = std::max(limit, bytes.size());
  ASSERT_LT(limit, clean.at("x_s.jpg").size());
  ASSERT_LT(limit, clean.at("index.html").size());
  ASSERT_GT(limit, clean.at(".gallery.jsonl").size());

  const fixtures::ProgramRun limited = fixtures::runProgram(LUMQUIST_BINARY, args, dir, {.fileSize = limit});
  EXPECT_EQ(limited.out,
            "Error while saving out/x_s.jpg\nBad write to the file.\n"
            "Error while saving out/index.html\nBad write to the file.\n");
  EXPECT_EQ(limited.exitStatus, 1);
  Tree limitedTree = readTree(dir / "out");
  ASSERT_EQ(limitedTree.count(".gallery.jsonl"), 1u);
  const Bytes& record = limitedTree.at(".gallery.jsonl");
  EXPECT_EQ(std::string(record.begin(), record.end()).find("x_s.jpg"), std::string::npos);
  limitedTree.erase(".gallery.jsonl");
  expectTree(limitedTree, fitting);

  const fixtures::ProgramRun rerun = fixtures::runProgram(LUMQUIST_BINARY, args, dir);
  EXPECT_EQ(rerun.out, "");
  EXPECT_EQ(rerun.exitStatus, 0);
  expectTree(readTree(dir / "out"), clean);
}

}  // namespace
}  // namespace lumquist::hostile
