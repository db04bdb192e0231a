#pragma once

// Bounds-checked reads and writes over byte views. Every offset and count
// that comes from a file is tested against the view's size in integer
// arithmetic wide enough that no sum can wrap; no pointer is ever formed
// outside a view.

#include <lumquist/cxx20.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumquist {

using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

enum class Endian { little, big };

// True when the n bytes at `at` lie wholly inside a view of `size` bytes.
constexpr bool fits(std::size_t size, std::uint64_t at, std::uint64_t n) {
  return at <= size && n <= size - at;
}

constexpr bool fits(ByteView v, std::uint64_t at, std::uint64_t n) { return fits(v.size(), at, n); }

// The n bytes at `at`, or nullopt when they do not lie wholly inside v.
constexpr std::optional<ByteView> subView(ByteView v, std::uint64_t at, std::uint64_t n) {
  if (!fits(v, at, n)) return std::nullopt;
  return v.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
}

// Everything from `at` to the end of v (empty when at == size), or nullopt past the end.
constexpr std::optional<ByteView> tailView(ByteView v, std::uint64_t at) {
  if (at > v.size()) return std::nullopt;
  return v.subspan(static_cast<std::size_t>(at));
}

constexpr std::uint16_t load16(ByteView v, std::size_t at, Endian e) {
  const auto b0 = static_cast<unsigned>(v[at]);
  const auto b1 = static_cast<unsigned>(v[at + 1]);
  return static_cast<std::uint16_t>(e == Endian::big ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

constexpr std::uint32_t load32(ByteView v, std::size_t at, Endian e) {
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t k = e == Endian::big ? i : 3 - i;
    r = (r << 8) | v[at + k];
  }
  return r;
}

constexpr std::optional<std::uint8_t> readU8(ByteView v, std::uint64_t at) {
  if (!fits(v, at, 1)) return std::nullopt;
  return v[static_cast<std::size_t>(at)];
}

constexpr std::optional<std::uint16_t> readU16(ByteView v, std::uint64_t at, Endian e) {
  if (!fits(v, at, 2)) return std::nullopt;
  return load16(v, static_cast<std::size_t>(at), e);
}

constexpr std::optional<std::uint32_t> readU32(ByteView v, std::uint64_t at, Endian e) {
  if (!fits(v, at, 4)) return std::nullopt;
  return load32(v, static_cast<std::size_t>(at), e);
}

constexpr std::optional<std::uint16_t> readBE16(ByteView v, std::uint64_t at) {
  return readU16(v, at, Endian::big);
}

constexpr std::optional<std::uint32_t> readBE32(ByteView v, std::uint64_t at) {
  return readU32(v, at, Endian::big);
}

// Writes fail (return false, change nothing) when the bytes do not fit.
constexpr bool writeU16(MutableByteView v, std::uint64_t at, std::uint16_t value, Endian e) {
  if (!fits(v.size(), at, 2)) return false;
  const auto i = static_cast<std::size_t>(at);
  const auto hi = static_cast<std::uint8_t>(value >> 8);
  const auto lo = static_cast<std::uint8_t>(value & 0xFFu);
  v[i] = e == Endian::big ? hi : lo;
  v[i + 1] = e == Endian::big ? lo : hi;
  return true;
}

constexpr bool writeU32(MutableByteView v, std::uint64_t at, std::uint32_t value, Endian e) {
  if (!fits(v.size(), at, 4)) return false;
  const auto i = static_cast<std::size_t>(at);
  for (std::size_t k = 0; k < 4; ++k) {
    const unsigned shift = e == Endian::big ? 8u * (3 - static_cast<unsigned>(k)) : 8u * static_cast<unsigned>(k);
    v[i + k] = static_cast<std::uint8_t>((value >> shift) & 0xFFu);
  }
  return true;
}

}  // namespace lumquist
