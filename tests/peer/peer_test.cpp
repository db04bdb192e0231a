// The generator's samples read by exiftool as a camera's files: no warning
// about their FlashPix streams, and the preview, the sound note and the IFD1
// thumbnail it finds are the bytes lumquist writes. The primary image and
// the screen nail written with --exif, read by exiftool and exiv2: the
// camera's EXIF, found without a warning of its own, and the same pixels as
// without --exif by djpeg.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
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

// ---------------------------------------------------------------------------
// --exif

bool installed(const std::string& tool) { return !tool.empty() && access(tool.c_str(), X_OK) == 0; }

// exiftool's "-a -G1 -s" lines of several files, "[Group] Name : value",
// by file and then by "Group:Name"; repeated tags (warnings) keep every value.
using GroupedTags = std::multimap<std::string, std::string>;

std::map<std::string, GroupedTags> groupedTagsByFile(const std::string& out) {
  std::map<std::string, GroupedTags> files;
  GroupedTags* current = nullptr;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("======== ")) {
      current = &files[line.substr(9)];
      continue;
    }
    const std::size_t close = line.find(']');
    const std::size_t colon = line.find(" : ");
    if (current == nullptr || !line.starts_with("[") || close == std::string::npos || colon == std::string::npos) {
      continue;  // "    3 image files read"
    }
    std::string name = line.substr(close + 1, colon - close - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    current->emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
  }
  return files;
}

// The EXIF tags alone: neither the file's own (File:) nor exiftool's warnings.
GroupedTags exifTags(const GroupedTags& tags) {
  GroupedTags exif;
  for (const auto& [name, value] : tags) {
    if (!name.starts_with("File:") && !name.starts_with("ExifTool:")) exif.emplace(name, value);
  }
  return exif;
}

std::string valueOf(const GroupedTags& tags, const std::string& name) {
  const auto it = tags.find(name);
  return it == tags.end() ? "(none)" : it->second;
}

// exiv2's "-pa" lines, "Key Type Count Value", as key -> value.
std::map<std::string, std::string> exiv2Values(const std::string& out) {
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string key, type, count, value;
    if (!(fields >> key >> type >> count)) continue;
    std::getline(fields, value);
    value.erase(0, value.find_first_not_of(' '));
    values[key] = value;
  }
  return values;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

class PeerExifTest : public testing::TestWithParam<bool> {};

TEST_P(PeerExifTest, ExiftoolAndExiv2ReadTheCamerasExifInBothOutputs) {
  const std::string exiftool = LUMQUIST_EXIFTOOL;
  const std::string exiv2 = LUMQUIST_EXIV2;
  if (!installed(exiftool) || !installed(exiv2)) {
    GTEST_SKIP() << "exiftool or exiv2 is not installed (scripts/install-deps.sh installs them)";
  }
  const bool bigEndian = GetParam();
  fixtures::TempDir work;
  std::vector<std::string> args{"sample.jpg", "--seed", std::to_string(70 + bigEndian)};
  if (bigEndian) args.push_back("--big-endian");
  ASSERT_EQ(fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path()).exitStatus, 0);
  fs::create_directory(work.path() / "exif");
  const fixtures::ProgramRun lumquist =
      fixtures::runProgram(LUMQUIST_BINARY, {"--exif", "-P", "-S", "-o", "exif", "sample.jpg"}, work.path());
  ASSERT_EQ(lumquist.exitStatus, 0) << lumquist.out << lumquist.err;

  const std::vector<std::string> files{"sample.jpg", "exif/sample_p.jpg", "exif/sample_s.jpg"};
  std::vector<std::string> exiftoolArgs{"-a", "-G1", "-s", "-Warning", "-EXIF:all", "-File:ImageWidth",
                                        "-File:ImageHeight"};
  exiftoolArgs.insert(exiftoolArgs.end(), files.begin(), files.end());
  const fixtures::ProgramRun peer = fixtures::runProgram(exiftool, exiftoolArgs, work.path());
  ASSERT_EQ(peer.exitStatus, 0) << peer.out << peer.err;
  EXPECT_EQ(peer.err, "");
  const auto tags = groupedTagsByFile(peer.out);
  ASSERT_EQ(tags.size(), 3u) << peer.out;
  const GroupedTags& input = tags.at(files[0]);
  const GroupedTags& primary = tags.at(files[1]);
  const GroupedTags& screenNail = tags.at(files[2]);

  // The one warning of the camera's file is the only one of either output.
  for (const GroupedTags* file : {&input, &primary, &screenNail}) {
    const auto [from, to] = file->equal_range("ExifTool:Warning");
    ASSERT_EQ(std::distance(from, to), 1) << peer.out;
    EXPECT_EQ(from->second, kMakerNoteWarning);
  }

  // Every EXIF tag as in the file, but for what the outputs' layout changes:
  // exiftool gives the strip's offset in the file, and the segment now starts
  // at offset 2; the screen nail's size is its own.
  DigitaImage image;
  ASSERT_EQ(image.load((work.path() / "sample.jpg").string()), RESULT_OK);
  const auto app1InFile = 2 + static_cast<std::size_t>(image.exifSegment().data() - image.markerBlock().data());
  GroupedTags expected = exifTags(input);
  ASSERT_GT(expected.size(), 10u) << peer.out;
  ASSERT_EQ(expected.count("IFD1:StripOffsets"), 1u);
  auto strip = expected.find("IFD1:StripOffsets");
  strip->second = std::to_string(std::stoul(strip->second) - (app1InFile - 2));
  EXPECT_EQ(exifTags(primary), expected);

  EXPECT_EQ(valueOf(screenNail, "ExifIFD:ExifImageWidth"), valueOf(screenNail, "File:ImageWidth"));
  EXPECT_EQ(valueOf(screenNail, "ExifIFD:ExifImageHeight"), valueOf(screenNail, "File:ImageHeight"));
  EXPECT_NE(valueOf(screenNail, "ExifIFD:ExifImageWidth"), valueOf(input, "ExifIFD:ExifImageWidth"));
  expected.find("ExifIFD:ExifImageWidth")->second = valueOf(screenNail, "File:ImageWidth");
  expected.find("ExifIFD:ExifImageHeight")->second = valueOf(screenNail, "File:ImageHeight");
  EXPECT_EQ(exifTags(screenNail), expected);

  // exiv2 reads both without a word on standard error, the screen nail's
  // dimensions its own.
  std::map<std::string, std::string> inputValues;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const fixtures::ProgramRun read = fixtures::runProgram(exiv2, {"-pa", file}, work.path());
    EXPECT_EQ(read.exitStatus, 0);
    EXPECT_EQ(read.err, "");
    std::map<std::string, std::string> values = exiv2Values(read.out);
    EXPECT_GT(values.size(), 10u) << read.out;
    if (file == files[0]) {
      inputValues = values;
      continue;
    }
    if (file == files[2]) {
      EXPECT_EQ(values["Exif.Photo.PixelXDimension"], valueOf(screenNail, "File:ImageWidth"));
      EXPECT_EQ(values["Exif.Photo.PixelYDimension"], valueOf(screenNail, "File:ImageHeight"));
      values["Exif.Photo.PixelXDimension"] = inputValues["Exif.Photo.PixelXDimension"];
      values["Exif.Photo.PixelYDimension"] = inputValues["Exif.Photo.PixelYDimension"];
      // exiv2 shows the record's bytes: its imageWidth and imageHeight
      // (offsets 108 and 112, big-endian) are the screen nail's too.
      std::vector<std::string> record = words(values["Exif.Photo.MakerNote"]);
      ASSERT_GE(record.size(), 116u);
      std::uint32_t width = 0;
      std::uint32_t height = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        width = width << 8 | static_cast<std::uint32_t>(std::stoul(record[108 + i]));
        height = height << 8 | static_cast<std::uint32_t>(std::stoul(record[112 + i]));
      }
      EXPECT_EQ(std::to_string(width), valueOf(screenNail, "File:ImageWidth"));
      EXPECT_EQ(std::to_string(height), valueOf(screenNail, "File:ImageHeight"));
      const std::vector<std::string> camera = words(inputValues["Exif.Photo.MakerNote"]);
      ASSERT_EQ(camera.size(), record.size());
      std::copy(camera.begin() + 108, camera.begin() + 116, record.begin() + 108);
      EXPECT_TRUE(record == camera) << "the record differs in more than its image size";
      values.erase("Exif.Photo.MakerNote");
      inputValues.erase("Exif.Photo.MakerNote");
    }
    // exiv2 gives the thumbnail's offset from the TIFF header: unchanged.
    EXPECT_EQ(values, inputValues);
  }
}

TEST_P(PeerExifTest, DjpegDecodesTheSamePixelsWithAndWithoutTheSegment) {
  const std::string djpeg = LUMQUIST_DJPEG;
  if (!installed(djpeg)) GTEST_SKIP() << "djpeg is not installed (scripts/install-deps.sh installs it)";
  const bool bigEndian = GetParam();
  fixtures::TempDir work;
  std::vector<std::string> args{"sample.jpg", "--seed", std::to_string(80 + bigEndian)};
  if (bigEndian) args.push_back("--big-endian");
  ASSERT_EQ(fixtures::runProgram(LUMQUIST_MAKE_SAMPLE, args, work.path()).exitStatus, 0);
  for (const char* folder : {"plain", "exif"}) {
    fs::create_directory(work.path() / folder);
    std::vector<std::string> options{"-P", "-S", "-o", folder, "sample.jpg"};
    if (std::string(folder) == "exif") options.insert(options.begin(), "--exif");
    ASSERT_EQ(fixtures::runProgram(LUMQUIST_BINARY, options, work.path()).exitStatus, 0);
  }
  for (const char* name : {"sample_p.jpg", "sample_s.jpg"}) {
    SCOPED_TRACE(name);
    const fixtures::ProgramRun plain = fixtures::runProgram(djpeg, {"-ppm", std::string("plain/") + name}, work.path());
    const fixtures::ProgramRun exif = fixtures::runProgram(djpeg, {"-ppm", std::string("exif/") + name}, work.path());
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    ASSERT_EQ(exif.exitStatus, 0) << exif.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(exif.err, "");
    // A PPM of the full picture, not an empty one.
    EXPECT_GT(plain.out.size(), 320u * 240u * 3u);
    EXPECT_TRUE(plain.out == exif.out) << "the pixels differ";
    EXPECT_NE(fixtures::readFile(work.path() / "plain" / name), fixtures::readFile(work.path() / "exif" / name));
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PeerExifTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& order) { return order.param ? "MM" : "II"; });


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
