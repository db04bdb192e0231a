// Writes the seed corpus of the fuzz targets, built with the test fixtures:
//   make_seeds DIR   →   DIR/load/*, DIR/report/*, DIR/edit/*, DIR/json/*, DIR/driver/*
// Seeds are small on purpose: libFuzzer bounds its inputs by the largest seed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "fixtures/digita_file.h"

#include "driver_input.h"

namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;
using lumquist::Endian;
using Bytes = std::vector<std::uint8_t>;

bool gFailed = false;

void put(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    gFailed = true;
  }
}

void put(const fs::path& path, const std::string& text) {
  put(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::pair<std::string, fx::DigitaFileRecipe>> fileVariants() {
  std::vector<std::pair<std::string, fx::DigitaFileRecipe>> v;
  fx::DigitaFileRecipe recipe;
  v.emplace_back("digita-ii", recipe);
  recipe.tiffOrder = Endian::big;
  v.emplace_back("digita-mm", recipe);
  recipe.audioPayloadPerSegment = 48;
  v.emplace_back("digita-mm-many-audio-segments", recipe);
  recipe = {};
  recipe.withAudio = false;
  v.emplace_back("digita-no-audio", recipe);
  recipe = {};
  recipe.withScreenNail = false;
  recipe.withThumbnail = false;
  recipe.tiffOrder = Endian::big;
  v.emplace_back("digita-mm-no-screen-nail-no-thumbnail", recipe);
  recipe = {};
  recipe.withApp0 = false;
  recipe.withContentsList = false;
  v.emplace_back("digita-no-contents-list", recipe);
  recipe = {};
  recipe.adjustExif = [](fx::ExifBuilder& b) { b.pixelDimensions(640, 480, fx::kTiffLong); };
  v.emplace_back("digita-pixel-dimensions-long", recipe);
  recipe = {};
  recipe.adjustExif = [](fx::ExifBuilder& b) { b.omitMakerNote(); };
  v.emplace_back("exif-without-makernote", recipe);
  return v;
}

void loadSeeds(const fs::path& dir) {
  for (const auto& [name, recipe] : fileVariants()) put(dir / (name + ".jpg"), fx::buildDigitaFile(recipe).bytes);
  put(dir / "plain.jpg", fx::minimalJpeg());
}

void reportSeeds(const fs::path& dir) {
  const Bytes realistic = fx::RecordBuilder::realistic().bytes();
  const Bytes zero = fx::RecordBuilder().bytes();
  const auto info = [](const Bytes& record) {
    return lumquist::decodeImageInfo(std::span<const std::uint8_t, lumquist::kImageInfoRecordSize>(
        record.data(), lumquist::kImageInfoRecordSize));
  };
  put(dir / "realistic.txt", lumquist::formatImageInfo(info(realistic), lumquist::ReportForm::text));
  put(dir / "realistic.properties", lumquist::formatImageInfo(info(realistic), lumquist::ReportForm::properties));
  put(dir / "zero.txt", lumquist::formatImageInfo(info(zero), lumquist::ReportForm::text));
  put(dir / "zero.properties", lumquist::formatImageInfo(info(zero), lumquist::ReportForm::properties));
  std::string crlf;
  for (const char c : lumquist::formatImageInfo(info(realistic), lumquist::ReportForm::text)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  put(dir / "realistic-crlf.txt", crlf);
}

void jsonSeeds(const fs::path& dir) {
  put(dir / "realistic", fx::RecordBuilder::realistic().bytes());
  put(dir / "zero", fx::RecordBuilder().bytes());
  // Texts that are not UTF-8: a lone continuation byte, a truncated sequence.
  put(dir / "invalid-utf8",
      fx::RecordBuilder::realistic()
          .setText("vendorName", "\x80" "Acme" "\xE2\x82")
          .setText("userCaption", "\xFF\xFE")
          .bytes());
}

void editSeeds(const fs::path& dir) {
  // updateImageDimensions: mode 0, width and height, then the APP1 segment.
  int n = 0;
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const std::uint16_t type : {fx::kTiffShort, fx::kTiffLong}) {
      Bytes input{0x00, 0x80, 0x02, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00};  // 640 x 480
      const Bytes app1 = fx::ExifBuilder().order(order).pixelDimensions(320, 240, type).bytes();
      input.insert(input.end(), app1.begin(), app1.end());
      put(dir / ("dimensions-" + std::to_string(n++)), input);
    }
  }
  // insertMarkerBlock: mode 1, the block's length, the block, then the file.
  const fx::DigitaFile file = fx::buildDigitaFile();
  const Bytes& block = file.markerBlock;
  if (block.size() <= 0xFFFF) {
    Bytes input{0x01, static_cast<std::uint8_t>(block.size() >> 8), static_cast<std::uint8_t>(block.size())};
    input.insert(input.end(), block.begin(), block.end());
    input.insert(input.end(), file.expectedPrimary.begin(), file.expectedPrimary.end());
    put(dir / "insert-block", input);
  }
  put(dir / "insert-short", Bytes{0x01, 0x00, 0x02, 0xFF, 0xE0, 0xFF});
}

void driverSeeds(const fs::path& dir) {
  using lumquist::fuzz::encodeDriverInput;
  using lumquist::fuzz::Shape;
  const Bytes file = fx::buildDigitaFile().bytes;
  put(dir / "all-outputs", encodeDriverInput(Shape::single, false, {}, file));
  put(dir / "verbose-overwrite-twice", encodeDriverInput(Shape::twice, false, {"-v", "-w"}, file));
  put(dir / "properties-then-missing", encodeDriverInput(Shape::thenMissing, true, {"-v", "-j", "-I"}, file));
  put(dir / "report-named-like-input", encodeDriverInput(Shape::namedLikeReport, false, {"-w", "-v", "-I"}, file));
  put(dir / "primary-over-link", encodeDriverInput(Shape::linkedOutput, false, {"-w", "-P"}, file));
  put(dir / "recursive-two-jobs-twice", encodeDriverInput(Shape::twice, false, {"-r", "-J", "-v"}, file));
  put(dir / "list-json-then-missing", encodeDriverInput(Shape::thenMissing, true, {"-l", "--json", "-P"}, file));
  put(dir / "quiet-no-progress", encodeDriverInput(Shape::single, false, {"-q", "--no-progress", "-w"}, file));
  put(dir / "gallery-twice", encodeDriverInput(Shape::twice, false, {"--gallery", "-v"}, file));

  fx::DigitaFileRecipe recipe;
  recipe.tiffOrder = Endian::big;
  recipe.audioPayloadPerSegment = 48;
  recipe.thumbnailPhotometric = 6;
  put(dir / "mm-ycbcr-json-png",
      encodeDriverInput(Shape::single, false, {"--json", "--thumbnail-png", "-T", "-I", "-A"},
                        fx::buildDigitaFile(recipe).bytes));
  recipe = {};
  recipe.withAudio = false;
  recipe.withScreenNail = false;
  put(dir / "no-audio-no-screen-nail", encodeDriverInput(Shape::single, false, {"-v", "-S", "-A"},
                                                         fx::buildDigitaFile(recipe).bytes));
  // Hostile shapes: no Digita record, a file cut short, no file bytes at all.
  recipe = {};
  recipe.adjustExif = [](fx::ExifBuilder& b) { b.omitMakerNote(); };
  put(dir / "exif-without-makernote",
      encodeDriverInput(Shape::single, false, {"-v"}, fx::buildDigitaFile(recipe).bytes));
  const Bytes half(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
  put(dir / "cut-short", encodeDriverInput(Shape::single, false, {"-v"}, half));
  put(dir / "empty", encodeDriverInput(Shape::single, false, {}, Bytes{}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  std::error_code ec;
  for (const char* target : {"load", "report", "edit", "json", "driver"}) fs::create_directories(root / target, ec);
  loadSeeds(root / "load");
  reportSeeds(root / "report");
  editSeeds(root / "edit");
  jsonSeeds(root / "json");
  driverSeeds(root / "driver");
  return gFailed ? 1 : 0;
}
