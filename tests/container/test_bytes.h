#pragma once

// Small hand-made inputs for the container tests, with every field at a
// known offset so that a fault test can change one of them.

#include <cstdint>
#include <vector>

#include <lumquist/container/bytes.h>

namespace lumquist::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A marker segment: FF code, the big-endian length (payload + 2), the payload.
inline Bytes segment(std::uint8_t code, const Bytes& payload) {
  const auto length = payload.size() + 2;
  Bytes s = {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  return s + payload;
}

inline Bytes filler(std::size_t n, std::uint8_t value = 0xAA) { return Bytes(n, value); }

// A FlashPix APP2 segment of the given type whose index (or entry count) is
// `index`, with `extra` payload bytes behind it.
inline Bytes flashPix(std::uint8_t type, std::uint16_t index, std::size_t extra = 4) {
  Bytes payload = {0x46, 0x50, 0x58, 0x52, 0x00, 0x00, type, static_cast<std::uint8_t>(index >> 8),
                   static_cast<std::uint8_t>(index & 0xFF)};
  return segment(0xE2, payload + filler(extra));
}

inline void put16(Bytes& b, std::size_t at, std::uint16_t v, bool little) {
  b[at] = static_cast<std::uint8_t>(little ? v : v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(little ? v >> 8 : v);
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v, bool little) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = little ? 8 * i : 8 * (3 - i);
    b[at + i] = static_cast<std::uint8_t>(v >> shift);
  }
}

// The smallest Digita EXIF APP1 segment: IFD0 with only the Exif IFD
// pointer, an Exif IFD with PixelX/YDimension (LONG) and the MakerNote,
// and a MakerNote of `makerNoteSize` bytes whose imageInfoSize (big-endian,
// offset 4) matches. Segment offsets (TIFF offset + 10):
struct DigitaApp1 {
  static constexpr std::size_t kTiff = 10;
  static constexpr std::size_t kIfd0 = kTiff + 8;             // count 1
  static constexpr std::size_t kExifPointer = kIfd0 + 2;      // tag 8769
  static constexpr std::size_t kExifIfdTiff = 8 + 2 + 12 + 4;  // 26
  static constexpr std::size_t kExifIfd = kTiff + kExifIfdTiff;  // count 3
  static constexpr std::size_t kPixelX = kExifIfd + 2;
  static constexpr std::size_t kPixelY = kPixelX + 12;
  static constexpr std::size_t kMakerNoteEntry = kPixelY + 12;
  static constexpr std::size_t kMakerNoteTiff = kExifIfdTiff + 2 + 3 * 12 + 4;  // 68
  static constexpr std::size_t kMakerNote = kTiff + kMakerNoteTiff;
};

inline Bytes digitaApp1(bool little, std::uint32_t makerNoteSize = 120) {
  Bytes s(DigitaApp1::kMakerNote + makerNoteSize, 0);
  const auto length = s.size() - 2;
  s[0] = 0xFF;
  s[1] = 0xE1;
  put16(s, 2, static_cast<std::uint16_t>(length), false);
  const char exif[] = "Exif";
  for (std::size_t i = 0; i < 4; ++i) s[4 + i] = static_cast<std::uint8_t>(exif[i]);
  s[10] = s[11] = little ? 0x49 : 0x4D;
  put16(s, 12, 42, little);
  put32(s, 14, 8, little);
  put16(s, DigitaApp1::kIfd0, 1, little);
  auto entry = [&](std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(s, at, tag, little);
    put16(s, at + 2, type, little);
    put32(s, at + 4, count, little);
    put32(s, at + 8, value, little);
  };
  entry(DigitaApp1::kExifPointer, 0x8769, 4, 1, DigitaApp1::kExifIfdTiff);
  put16(s, DigitaApp1::kExifIfd, 3, little);
  entry(DigitaApp1::kPixelX, 0xA002, 4, 1, 640);
  entry(DigitaApp1::kPixelY, 0xA003, 4, 1, 480);
  entry(DigitaApp1::kMakerNoteEntry, 0x927C, 7, makerNoteSize, DigitaApp1::kMakerNoteTiff);
  if (makerNoteSize >= 8) put32(s, DigitaApp1::kMakerNote + 4, makerNoteSize, false);
  return s;
}

// A whole file: FF D8, the APP segments, then a DQT, a scan and EOI.
inline Bytes jpegFile(const Bytes& appSegments) {
  return Bytes{0xFF, 0xD8} + appSegments + segment(0xDB, filler(5, 0x11)) + Bytes{0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34} +
         Bytes{0xFF, 0xD9};
}

inline Bytes bytesOf(ByteView v) { return Bytes(v.begin(), v.end()); }

}  // namespace lumquist::test
