// lumquist-make-sample OUTPUT.jpg [--large] [--seed N] [--no-sound] [--big-endian]
//                     [--ycbcr] [--sound-seconds N] [--pieces DIR]
//                     [--orientation N] [--captured "YYYY:MM:DD HH:MM:SS"] [--no-captured]
//                     [--record-date-form year-first|month-first] [--camera-file]
//
// Writes a complete Digita EXIF JPEG laid out as a camera writes it: a
// primary image and a screen nail that any image viewer opens, an 80x60 RGB
// thumbnail strip, a one-second sound note stored as a RIFF WAVE file, and
// an image-info record with a camera's values. --large makes a file of about
// 10 MB for benchmarks; --seed varies the picture deterministically.
// --no-sound leaves the sound note out, --big-endian writes the TIFF values
// big-endian (mark MM), --ycbcr stores the thumbnail as YCbCr.
// --sound-seconds N makes the sound note N seconds long (the chime again and
// again, in segments as large as they come: for measuring notes of a
// gigabyte). --pieces
// writes into the existing directory DIR the bytes each extraction must
// give: primary.jpg, screen_nail.jpg, thumbnail.rgb, sound.wav (not with
// --no-sound) and record.bin (the MakerNote).
//
// The EXIF carries what a camera of this family writes beside the MakerNote:
// Make and Model (the record's vendor and product), Orientation (1 unless
// --orientation says), DateTime, and in the Exif IFD ExposureTime and
// FNumber (the record's own), ExifVersion and DateTimeOriginal. Both times
// are the record's date and time (99/04/12 14:30:05: 1999:04:12 14:30:05)
// unless --captured gives another; --no-captured leaves DateTimeOriginal out
// and keeps DateTime. --record-date-form writes the record's date year first
// (99/04/12, the default) or month first (04/12/99). --camera-file makes the
// shape of a real camera file: record date 01/27/99, time 12:13:14.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lumquist/media/colour.h>

#include "fixtures/digita_file.h"
#include "fixtures/flashpix.h"
#include "fixtures/image_info_record.h"
#include "jpeg_encode.h"
#include "picture.h"

namespace {

using lumquist::ByteView;
using lumquist::fixtures::Bytes;
namespace fx = lumquist::fixtures;
namespace sample = lumquist::sample;

constexpr std::uint32_t kSampleRate = 8000;

int usage() {
  std::fprintf(stderr,
               "usage: lumquist-make-sample OUTPUT.jpg [--large] [--seed N] [--no-sound] [--big-endian] [--ycbcr]"
               " [--sound-seconds N] [--pieces DIR] [--orientation N] [--captured \"YYYY:MM:DD HH:MM:SS\"]"
               " [--no-captured] [--record-date-form year-first|month-first] [--camera-file]\n");
  return 2;
}

// The camera's clock when the picture was taken.
struct Moment {
  unsigned year, month, day, hour, minute, second;
};

std::uint32_t bcd(unsigned twoDigits) { return (twoDigits / 10 % 10) << 4 | twoDigits % 10; }

// The record's date and time fields: two decimal digits a byte, as the
// report prints them ("%02x").
std::uint32_t recordDate(const Moment& m, bool monthFirst) {
  const std::uint32_t yy = bcd(m.year % 100);
  return monthFirst ? bcd(m.month) << 16 | bcd(m.day) << 8 | yy : yy << 16 | bcd(m.month) << 8 | bcd(m.day);
}

std::uint32_t recordTime(const Moment& m) { return bcd(m.hour) << 16 | bcd(m.minute) << 8 | bcd(m.second); }

std::string exifDateTime(const Moment& m) {
  char out[32];
  std::snprintf(out, sizeof out, "%04u:%02u:%02u %02u:%02u:%02u", m.year % 10000, m.month % 100, m.day % 100,
                m.hour % 100, m.minute % 100, m.second % 100);
  return out;
}

// "YYYY:MM:DD HH:MM:SS" in shape: digits and separators where EXIF puts
// them. The values are not checked, so that a clock never set ("0000:00:00
// 00:00:00") can be written too.
bool exifShaped(std::string_view text) {
  if (text.size() != 19) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char want = i == 4 || i == 7 || i == 13 || i == 16 ? ':' : i == 10 ? ' ' : '0';
    if (want == '0' ? text[i] < '0' || text[i] > '9' : text[i] != want) return false;
  }
  return true;
}

// The encoder's output from its first marker outside APP0..APP15 on: the
// Digita APP segments go directly behind FF D8 in its place.
Bytes bodyBehindAppSegments(const Bytes& jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF) {
    at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at, jpeg.size())), jpeg.end());
}

// `seconds` of a bell-like chime (two partials, decaying, struck again every
// second), 8-bit mono.
Bytes chime(std::uint32_t seed, std::uint32_t seconds) {
  const double base = 523.25 * std::pow(2.0, static_cast<double>(seed % 5) / 12.0);
  Bytes samples(kSampleRate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double attack = std::min(1.0, t / 0.01);
    const double v = attack * std::exp(-3.0 * t) *
                     (0.65 * std::sin(2 * std::numbers::pi * base * t) +
                      0.25 * std::sin(2 * std::numbers::pi * base * 2.76 * t) * std::exp(-4.0 * t));
    samples[i] = static_cast<std::uint8_t>(std::lround(128.0 + 120.0 * v));
  }
  samples.reserve(samples.size() * seconds);
  for (std::uint32_t s = 1; s < seconds; ++s) samples.insert(samples.end(), samples.begin(), samples.begin() + kSampleRate);
  return fx::waveFile(std::span<const std::uint8_t>(samples), kSampleRate);
}

// A screen nail whose stream fits one APP2 segment: lower the quality until it does.
Bytes screenNailJpeg(const sample::Picture& picture) {
  constexpr std::size_t kRoom = 0xFFFD - 13 - 128;  // segment payload less stream-data header and property set
  for (int quality = 85;; quality -= 10) {
    Bytes jpeg = sample::encodeJpeg(picture, quality, true);
    if (jpeg.size() <= kRoom || quality <= 25) return jpeg;
  }
}

// The thumbnail's pixels as (Y, Cb, Cr), the order of TIFF 6.0, section 21.
Bytes ycbcrStrip(Bytes rgb) {
  lumquist::rgbToYcbcr(std::span<std::uint8_t>(rgb));  // gives (Y, Cr, Cb)
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i + 1], rgb[i + 2]);
  return rgb;
}

// The 16 hex digits a camera puts behind "Screen Nail_", different for every seed.
std::uint64_t stampOf(std::uint32_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;  // splitmix64
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A character field of the record up to its NUL.
std::string textOf(const fx::RecordBuilder& record, std::string_view field) {
  const Bytes bytes = record.bytes();
  const std::size_t at = fx::RecordBuilder::offsetOf(field);
  std::string text;
  for (std::size_t i = at; i < at + fx::RecordBuilder::sizeOf(field) && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

bool writeOut(const std::string& path, ByteView bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "lumquist-make-sample: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::fprintf(stderr, "lumquist-make-sample: cannot write %s\n", path.c_str());
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool large = false;
  bool sound = true;
  bool bigEndian = false;
  bool ycbcr = false;
  std::uint32_t seed = 1;
  std::uint32_t soundSeconds = 1;
  std::string pieces;
  std::uint16_t orientation = 1;
  std::optional<std::string> captured;
  bool noCaptured = false;
  std::optional<bool> monthFirst;
  bool cameraFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--large") {
      large = true;
    } else if (arg == "--no-sound") {
      sound = false;
    } else if (arg == "--big-endian") {
      bigEndian = true;
    } else if (arg == "--ycbcr") {
      ycbcr = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || v > 0xFFFFFFFFul) return usage();
      seed = static_cast<std::uint32_t>(v);
    } else if (arg == "--sound-seconds" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(argv[++i], &end, 10);
      // A RIFF size field and the stream's entity size are 32-bit.
      if (*argv[i] == '\0' || *end != '\0' || v == 0 || v > 500000) return usage();
      soundSeconds = static_cast<std::uint32_t>(v);
    } else if (arg == "--pieces" && i + 1 < argc) {
      pieces = argv[++i];
    } else if (arg == "--orientation" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') return usage();
      orientation = static_cast<std::uint16_t>(v[0] - '0');
    } else if (arg == "--captured" && i + 1 < argc) {
      if (!exifShaped(argv[++i])) return usage();
      captured = argv[i];
    } else if (arg == "--no-captured") {
      noCaptured = true;
    } else if (arg == "--record-date-form" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (v != "year-first" && v != "month-first") return usage();
      monthFirst = v == "month-first";
    } else if (arg == "--camera-file") {
      cameraFile = true;
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (arg.starts_with("-") || !output.empty()) {
      return usage();
    } else {
      output = arg;
    }
  }
  if (output.empty()) return usage();

  const std::uint32_t width = large ? 4896 : 1024;
  const std::uint32_t height = large ? 3672 : 768;
  const sample::Picture picture = sample::paintLandscape(width, height, seed);
  const sample::Picture nail = sample::scaleDown(picture, 320, 240);
  const sample::Picture thumb = sample::scaleDown(picture, 80, 60);

  if (captured && noCaptured) return usage();
  const Moment taken = cameraFile ? Moment{1999, 1, 27, 12, 13, 14} : Moment{1999, 4, 12, 14, 30, 5};
  const fx::RecordBuilder record = fx::RecordBuilder::realistic()
                                       .set("imageWidth", width)
                                       .set("imageHeight", height)
                                       .set("extractedWidth", width)
                                       .set("extractedHeight", height)
                                       .set("picturesTakenCount", 100 + seed % 900)
                                       .set("serialNumber", 4711000 + seed % 1000)
                                       .set("date", recordDate(taken, monthFirst.value_or(cameraFile)))
                                       .set("time", recordTime(taken));
  // The record keeps shutter speed in thousandths of a second and the f-number in hundredths.
  fx::CameraTags camera;
  camera.make = textOf(record, "vendorName");
  camera.model = textOf(record, "productName");
  camera.orientation = orientation;
  camera.dateTime = captured.value_or(exifDateTime(taken));
  if (!noCaptured) camera.dateTimeOriginal = camera.dateTime;
  camera.exposureNumerator = record.get("shutterSpeed");
  camera.exposureDenominator = 1000;
  camera.fNumberNumerator = record.get("fNumber");
  camera.fNumberDenominator = 100;

  fx::DigitaFileRecipe recipe;
  recipe.makerNote = record.bytes();
  recipe.thumbnailWidth = 80;
  recipe.thumbnailHeight = 60;
  recipe.tiffOrder = bigEndian ? lumquist::Endian::big : lumquist::Endian::little;
  recipe.thumbnailStrip = ycbcr ? ycbcrStrip(thumb.rgb) : thumb.rgb;
  recipe.thumbnailPhotometric = ycbcr ? 6 : 2;
  recipe.screenNailJpeg = screenNailJpeg(nail);
  recipe.screenNailWidth = nail.width;
  recipe.screenNailHeight = nail.height;
  recipe.screenNailStamp = stampOf(seed);
  recipe.withAudio = sound;
  recipe.soundNote = chime(seed, soundSeconds);
  // A long note fills its segments to the brim (a segment's length field is
  // 16-bit: 17 bytes of header, the rest payload).
  recipe.audioPayloadPerSegment = soundSeconds == 1 ? 4000 : 0xFFFF - 15;
  recipe.audioInfoValue = kSampleRate;
  recipe.primaryBody = bodyBehindAppSegments(sample::encodeJpeg(picture, 97, false, true));
  recipe.adjustExif = [&](fx::ExifBuilder& exif) {
    exif.pixelDimensions(width, height, fx::kTiffLong).cameraTags(camera);
  };

  const fx::DigitaFile file = fx::buildDigitaFile(recipe);
  if (!writeOut(output, file.bytes)) return 1;
  if (!pieces.empty()) {
    const std::pair<const char*, const Bytes*> named[] = {
        {"primary.jpg", &file.expectedPrimary}, {"screen_nail.jpg", &file.expectedScreenNail},
        {"thumbnail.rgb", &file.expectedThumbnail}, {"sound.wav", sound ? &file.expectedAudio : nullptr},
        {"record.bin", &file.record}};
    for (const auto& [name, bytes] : named) {
      if (bytes != nullptr && !writeOut(pieces + "/" + name, *bytes)) return 1;
    }
  }
  std::printf("%s: %zu bytes (primary image %ux%u, screen nail %ux%u, thumbnail 80x60 %s, ", output.c_str(),
              file.bytes.size(), width, height, nail.width, nail.height, ycbcr ? "YCbCr" : "RGB");
  if (sound) {
    std::printf("sound note %u s)\n", soundSeconds);
  } else {
    std::printf("no sound note)\n");
  }
  return 0;
}
