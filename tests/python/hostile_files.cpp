// Writes hostile inputs for the Python module's tests, built with the
// fixtures the hostile command-line table uses: one file for each way a
// load or a part fails.
//   hostile_files DIR   →   DIR/NAME.jpg for each row below

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/byte_writer.h"
#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/flashpix.h"
#include "fixtures/image_info_record.h"
#include "fixtures/jpeg_parts.h"

namespace {

namespace fx = lumquist::fixtures;
using fx::Bytes;
using fx::Ifd;
using fx::JpegParts;

fx::DigitaFile goodFile(const std::function<void(fx::DigitaFileRecipe&)>& change = {}) {
  fx::DigitaFileRecipe recipe;
  recipe.audioPayloadPerSegment = 256;
  if (change) change(recipe);
  return fx::buildDigitaFile(recipe);
}

std::function<void(fx::DigitaFileRecipe&)> exif(std::function<void(fx::ExifBuilder&)> change) {
  return [change](fx::DigitaFileRecipe& r) { r.adjustExif = change; };
}

Bytes edited(const std::function<void(JpegParts&)>& edit) {
  JpegParts parts = fx::splitJpeg(goodFile().bytes);
  edit(parts);
  return parts.join();
}

Bytes unterminatedList(std::string_view name) {
  fx::ByteWriter entry;
  entry.fill(5);
  for (const char c : name) entry.u8(static_cast<std::uint8_t>(c)).u8(0);
  return fx::contentsListSegmentRaw(5, entry.view());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_files DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<std::pair<std::string, Bytes>> files = {
      {"good", goodFile().bytes},
      {"app1_length_0", goodFile(exif([](fx::ExifBuilder& b) { b.lengthField(0); })).bytes},
      {"app1_length_ffff", goodFile(exif([](fx::ExifBuilder& b) { b.lengthField(0xFFFF); })).bytes},
      {"ifd0_count_ffff", goodFile(exif([](fx::ExifBuilder& b) { b.entryCount(Ifd::ifd0, 0xFFFF); })).bytes},
      {"makernote_8",
       goodFile([](fx::DigitaFileRecipe& r) {
         r.makerNote = fx::RecordBuilder::realistic().set("imageInfoSize", 8).bytes();
         r.adjustExif = [](fx::ExifBuilder& b) { b.makerNoteCount(8); };
       }).bytes},
      {"ifd1_offset_ffff", goodFile(exif([](fx::ExifBuilder& b) { b.ifd1Pointer(0xFFFF); })).bytes},
      {"strip_offset_ffff", goodFile(exif([](fx::ExifBuilder& b) { b.entryValue(Ifd::ifd1, 273, 0xFFFFFFFF); })).bytes},
      {"contents_name_unterminated",
       edited([](JpegParts& p) { p.contentsList() = unterminatedList("Screen Nail Audio Stream and more"); })},
      {"screen_nail_stream_far",
       edited([](JpegParts& p) {
         Bytes& segment = p.segments[p.streamIndex(fx::contentsIndexOf(p.contentsList(), "Screen Nail"))];
         fx::put32(segment, 13, 0x7FFFFFFF, lumquist::Endian::big);
       })},
      {"sound_entity_huge", goodFile([](fx::DigitaFileRecipe& r) { r.audioEntitySize = 0xFFFFFFFFu; }).bytes},
      {"sound_run_broken",
       edited([](JpegParts& p) {
         const std::size_t first = p.streamIndex(fx::contentsIndexOf(p.segments[p.contentsListIndex()], "Audio Stream"));
         p.segments[first + 1][1] = 0xE3;
       })},
      {"empty", Bytes{}},
      {"soi_only", Bytes{0xFF, 0xD8}},
  };
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir / (name + ".jpg"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
