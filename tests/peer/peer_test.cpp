// The generator's samples read by exiftool as a camera's files: no warning
// about their FlashPix streams, and the preview, the sound note and the IFD1
// thumbnail it finds are the bytes lumquist writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <iomanip>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/media/thumbnail.h>

#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;

// The one warning exiftool gives on every Digita file: it has no table for
// the camera's MakerNote. Any other warning is a fault of the sample.
constexpr const char* kMakerNoteWarning = "[minor] Unrecognized MakerNotes";

// exiftool's "-s -s" lines, "Name: value", by tag name; repeated tags (the
// warnings) keep every value.
std::multimap<std::string, std::string> tagLines(const std::string& out) {
  std::multimap<std::string, std::string> tags;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] == ' ' || colon == std::string::npos) continue;  // "    1 output files created"
    tags.emplace(line.substr(0, colon), line.substr(colon + 2));
  }
  return tags;
}

std::uint32_t number(const std::multimap<std::string, std::string>& tags, const std::string& name) {
  const auto it = tags.find(name);
  if (it == tags.end()) {
    ADD_FAILURE() << "exiftool gave no " << name;
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(it->second));
}

// With sound, big-endian TIFF values, YCbCr thumbnail.
using Kind = std::tuple<bool, bool, bool>;

class PeerTest : public testing::TestWithParam<Kind> {};

TEST_P(PeerTest, ExiftoolFindsTheBytesLumquistWrites) {
  const std::string exiftool = LUMQUIST_EXIFTOOL;
  if (exiftool.empty() || access(exiftool.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh installs it)";
  }
  const auto [sound, bigEndian, ycbcr] = GetParam();
  fixtures::TempDir work;
  // Every kind its own seed, so that no two samples are alike.
  std::vector<std::string> args{"sample.jpg", "--seed", std::to_string(40 + 4 * sound + 2 * bigEndian + ycbcr)};
  if (!sound) args.push_back("--no-sound");
  if (bigEndian) args.push_back("--big-endian");
  if (ycbcr) args.push_back("--ycbcr");
  const fixtures::ProgramRun made = fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path());
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  fs::create_directory(work.path() / "lumquist");
  const fixtures::ProgramRun lumquist = fixtures::runProgram(LUMQUIST_BINARY, {"-o", "lumquist", "sample.jpg"}, work.path());
  ASSERT_EQ(lumquist.exitStatus, 0) << lumquist.out << lumquist.err;

  // One exiftool process: the preview, the sound note, then the tags.
  fs::create_directory(work.path() / "exiftool");
  const fixtures::ProgramRun peer = fixtures::runProgram(
      exiftool,
      {"-b", "-PreviewImage", "-w", "exiftool/%f_s.jpg", "-execute", "-b", "-AudioStream", "-w", "exiftool/%f.wav",
       "-execute", "-s", "-s", "-a", "-Warning", "-IFD1:ImageWidth", "-IFD1:ImageHeight", "-IFD1:StripOffsets",
       "-IFD1:StripByteCounts", "-common_args", "sample.jpg"},
      work.path());
  ASSERT_EQ(peer.exitStatus, 0) << peer.out << peer.err;
  const auto tags = tagLines(peer.out);
  for (auto [it, end] = tags.equal_range("Warning"); it != end; ++it) EXPECT_EQ(it->second, kMakerNoteWarning);

  const fs::path ours = work.path() / "lumquist";
  const fs::path theirs = work.path() / "exiftool";
  ASSERT_TRUE(fs::exists(theirs / "sample_s.jpg")) << "exiftool found no PreviewImage";
  EXPECT_EQ(fixtures::readFile(theirs / "sample_s.jpg"), fixtures::readFile(ours / "sample_s.jpg").value());
  ASSERT_EQ(fs::exists(ours / "sample.wav"), sound);
  ASSERT_EQ(fs::exists(theirs / "sample.wav"), sound) << "exiftool's AudioStream against lumquist's hasAudio";
  if (sound) {
    EXPECT_EQ(fixtures::readFile(theirs / "sample.wav"), fixtures::readFile(ours / "sample.wav").value());
  }

  // The thumbnail: exiftool's IFD1 against lumquist's reading of it, and the
  // strip exiftool points at against lumquist's output.
  DigitaImage image;
  ASSERT_EQ(image.load((work.path() / "sample.jpg").string()), RESULT_OK);
  ThumbnailLocation thumb;
  ASSERT_EQ(locateThumbnail(image.markerBlock(), thumb), RESULT_OK);
  // exiftool gives StripOffsets as a file offset: the TIFF offset plus the
  // TIFF header's place in the file. The marker block begins at file offset 2.
  const auto stripInFile = 2 + static_cast<std::size_t>(thumb.strip.data() - image.markerBlock().data());

  EXPECT_EQ(number(tags, "ImageWidth"), static_cast<std::uint32_t>(thumb.width));
  EXPECT_EQ(number(tags, "ImageHeight"), static_cast<std::uint32_t>(thumb.height));
  EXPECT_EQ(number(tags, "StripOffsets"), stripInFile);
  const fixtures::Bytes file = fixtures::readFile(work.path() / "sample.jpg").value();
  const std::size_t from = number(tags, "StripOffsets");
  const std::size_t count = number(tags, "StripByteCounts");
  ASSERT_LE(from + count, file.size());
  EXPECT_EQ(fixtures::Bytes(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(from + count)),
            fixtures::readFile(ours / "sample_t.rgb").value());
}

std::string kindName(const testing::TestParamInfo<Kind>& info) {
  const auto [sound, bigEndian, ycbcr] = info.param;
  return std::string(sound ? "Sound" : "NoSound") + (bigEndian ? "MM" : "II") + (ycbcr ? "YCbCr" : "RGB");
}

INSTANTIATE_TEST_SUITE_P(Samples, PeerTest, testing::Combine(testing::Bool(), testing::Bool(), testing::Bool()),
                         kindName);

// exiv2's "-pa" lines, "Key Type Count Value", as key to value.
std::map<std::string, std::string> exiv2Values(const std::string& out) {
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string key, type, count;
    if (!(fields >> key >> type >> count)) continue;
    std::string value;
    std::getline(fields >> std::ws, value);
    values[key] = value;
  }
  return values;
}

// The tags a camera writes beside its MakerNote, as both peers read them in
// both byte orders, for the generator's shapes of file.
TEST(PeerCameraTags, BothPeersReadTheCameraTagsWithoutAWarning) {
  const std::string exiftool = LUMQUIST_EXIFTOOL;
  const std::string exiv2 = LUMQUIST_EXIV2;
  if (exiftool.empty() || exiv2.empty()) GTEST_SKIP() << "exiftool or exiv2 is not installed";
  struct Case {
    std::vector<std::string> options;
    std::string orientation;
    std::string dateTime;
    std::string original;  // empty: no DateTimeOriginal
  };
  const Case cases[] = {
      {{}, "1", "1999:04:12 14:30:05", "1999:04:12 14:30:05"},
      {{"--camera-file"}, "1", "1999:01:27 12:13:14", "1999:01:27 12:13:14"},
      {{"--no-captured", "--orientation", "6"}, "6", "1999:04:12 14:30:05", ""},
      {{"--captured", "2004:02:29 23:59:58", "--record-date-form", "month-first"}, "1", "2004:02:29 23:59:58",
       "2004:02:29 23:59:58"},
  };
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.options) + (bigEndian ? " MM" : " II"));
      fixtures::TempDir work;
      std::vector<std::string> args{"sample.jpg"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      if (bigEndian) args.push_back("--big-endian");
      const fixtures::ProgramRun made = fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path());
      ASSERT_EQ(made.exitStatus, 0) << made.err;

      const fixtures::ProgramRun peer = fixtures::runProgram(
          exiftool,
          {"-n", "-s", "-s", "-a", "-Warning", "-ExifByteOrder", "-Make", "-Model", "-Orientation", "-ModifyDate",
           "-DateTimeOriginal", "-ExposureTime", "-FNumber", "-ExifVersion", "sample.jpg"},
          work.path());
      ASSERT_EQ(peer.exitStatus, 0) << peer.out << peer.err;
      EXPECT_EQ(peer.err, "");
      const auto tags = tagLines(peer.out);
      for (auto [it, end] = tags.equal_range("Warning"); it != end; ++it) EXPECT_EQ(it->second, kMakerNoteWarning);
      const auto tag = [&tags](const std::string& name) {
        const auto it = tags.find(name);
        return it == tags.end() ? std::string() : it->second;
      };
      EXPECT_EQ(tag("ExifByteOrder"), bigEndian ? "MM" : "II");
      EXPECT_EQ(tag("Make"), "Acme Imaging");
      EXPECT_EQ(tag("Model"), "Acme DC-4200 Zoom");
      EXPECT_EQ(tag("Orientation"), c.orientation);
      EXPECT_EQ(tag("ModifyDate"), c.dateTime);
      EXPECT_EQ(tag("DateTimeOriginal"), c.original);
      // The record's shutter speed of 8 thousandths and f-number of 560 hundredths.
      EXPECT_EQ(tag("ExposureTime"), "0.008");
      EXPECT_EQ(tag("FNumber"), "5.6");
      EXPECT_EQ(tag("ExifVersion"), "0210");

      const fixtures::ProgramRun other = fixtures::runProgram(exiv2, {"-pa", "sample.jpg"}, work.path());
      ASSERT_EQ(other.exitStatus, 0) << other.err;
      EXPECT_EQ(other.err, "");
      const auto values = exiv2Values(other.out);
      const auto value = [&values](const std::string& key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
      };
      EXPECT_EQ(value("Exif.Image.Make"), "Acme Imaging");
      EXPECT_EQ(value("Exif.Image.Model"), "Acme DC-4200 Zoom");
      EXPECT_EQ(value("Exif.Image.DateTime"), c.dateTime);
      EXPECT_EQ(value("Exif.Photo.DateTimeOriginal"), c.original);
      EXPECT_EQ(value("Exif.Photo.ExposureTime"), "1/125 s");
      EXPECT_EQ(value("Exif.Photo.FNumber"), "F5.6");
    }
  }
}

}  // namespace
}  // namespace lumquist::cli
