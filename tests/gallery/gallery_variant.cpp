// gallery_variant SAMPLE.jpg OUTPUT.jpg [--no-sound] [--no-screen-nail]
//                 [--captured "YYYY:MM:DD HH:MM:SS"]
//                 [--set FIELD=NUMBER]... [--text FIELD=TEXT]...
//
// Rebuilds a Digita file from the pieces of another (the sample generator's,
// say): the same primary image, screen nail, thumbnail and sound note, and
// its image-info record with the fields named changed. NUMBER is decimal or
// 0x-prefixed hexadecimal; a negative NUMBER is stored in two's complement.
// --captured writes the EXIF DateTimeOriginal.
// Lets the gallery test make photos without a sound note, without a screen
// nail, or with hostile texts in the record, out of realistic pictures.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>

#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/image_info_record.h"

namespace {

namespace fx = lumquist::fixtures;
using lumquist::ByteView;
using lumquist::RESULT_OK;

int usage() {
  std::fprintf(stderr,
               "usage: gallery_variant SAMPLE.jpg OUTPUT.jpg [--no-sound] [--no-screen-nail] "
               "[--captured TEXT] [--set FIELD=NUMBER]... [--text FIELD=TEXT]...\n");
  return 2;
}

int fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "gallery_variant: %s: %s\n", what, path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string samplePath = argv[1];
  const std::string outputPath = argv[2];

  lumquist::DigitaImage sample;
  if (sample.load(samplePath) != RESULT_OK) return fail("not a Digita file", samplePath);
  lumquist::ImageInfo info;
  ByteView primary;
  ByteView screenNail;
  ByteView strip;
  ByteView sound;
  std::int32_t nailHeight = 0;
  std::int32_t nailWidth = 0;
  std::int32_t thumbHeight = 0;
  std::int32_t thumbWidth = 0;
  if (sample.getImageInfo(info) != RESULT_OK || sample.getPrimaryImage(primary) != RESULT_OK ||
      sample.getScreenNail(screenNail, nailHeight, nailWidth) != RESULT_OK ||
      sample.getThumbnail(strip, thumbHeight, thumbWidth) != RESULT_OK || sample.getAudio(sound) != RESULT_OK ||
      thumbHeight <= 0 || thumbWidth <= 0 || nailHeight <= 0 || nailWidth <= 0 || primary.size() < 2) {
    return fail("the sample lacks a part", samplePath);
  }
  const auto stripSize = static_cast<std::size_t>(thumbWidth) * static_cast<std::size_t>(thumbHeight) * 3;
  if (strip.size() < stripSize) return fail("the thumbnail strip is short", samplePath);

  const lumquist::ImageInfoBytes encoded = lumquist::encodeImageInfo(info);
  fx::RecordBuilder record;
  record.setBytes(0, encoded);

  fx::DigitaFileRecipe recipe;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-sound") {
      recipe.withAudio = false;
    } else if (arg == "--no-screen-nail") {
      recipe.withScreenNail = false;
    } else if (arg == "--captured" && i + 1 < argc) {
      const std::string captured = argv[++i];
      recipe.adjustExif = [captured](fx::ExifBuilder& x) {
        x.exifField(fx::asciiField(lumquist::kTagDateTimeOriginal, captured));
      };
    } else if ((arg == "--set" || arg == "--text") && i + 1 < argc) {
      const std::string_view assignment = argv[++i];
      const std::size_t eq = assignment.find('=');
      if (eq == std::string_view::npos) return usage();
      const std::string_view field = assignment.substr(0, eq);
      const std::string value(assignment.substr(eq + 1));
      if (arg == "--text") {
        record.setText(field, value);
      } else {
        char* end = nullptr;
        const long long number = std::strtoll(value.c_str(), &end, 0);
        if (value.empty() || *end != '\0') return usage();
        record.set(field, static_cast<std::uint32_t>(number));
      }
    } else {
      return usage();
    }
  }

  recipe.makerNote = record.bytes();
  recipe.thumbnailWidth = static_cast<std::uint16_t>(thumbWidth);
  recipe.thumbnailHeight = static_cast<std::uint16_t>(thumbHeight);
  recipe.thumbnailStrip.assign(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(stripSize));
  recipe.screenNailJpeg.assign(screenNail.begin(), screenNail.end());
  recipe.screenNailWidth = static_cast<std::uint32_t>(nailWidth);
  recipe.screenNailHeight = static_cast<std::uint32_t>(nailHeight);
  recipe.soundNote.assign(sound.begin(), sound.end());
  recipe.audioPayloadPerSegment = 4000;
  recipe.primaryBody.assign(primary.begin() + 2, primary.end());  // behind FF D8

  const fx::DigitaFile file = fx::buildDigitaFile(recipe);
  fx::writeFile(outputPath, file.bytes);
  return 0;
}
