#pragma once

// The input layout of fuzz_driver, shared with the seed writer:
//   byte 0     bits 0-2: the argument shape (kShapes, taken modulo its size);
//              bit 3: the options stand behind the file arguments.
//   bytes 1-3  a mask over kOptionRows (bit i selects row i).
//   the rest   the file's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace lumquist::fuzz {

// One option as typed, with its argument where it takes one.
struct OptionRow {
  std::string_view option;
  std::string_view argument = {};
};

// The program's options that change what a run does. Left out: -h and
// --version (they end the run before any file), --sync (it adds only fsync
// calls), and -o, which the target gives itself, last. At most 24 rows; a new
// option is one more row at the end, so that older inputs keep their meaning.
inline constexpr OptionRow kOptionRows[] = {
    {"-P"}, {"-I"}, {"-S"}, {"-T"}, {"-A"}, {"-w"}, {"-v"}, {"-j"}, {"--json"}, {"--thumbnail-png"},
    {"-r"}, {"-J", "2"}, {"-l"}, {"-q"}, {"--no-progress"}, {"--gallery"},
};
static_assert(std::size(kOptionRows) <= 24);

// Where the file goes and what the program is given. New shapes go at the end.
enum class Shape : std::uint8_t {
  single,           // folder/photo.jpg, -o folder/out
  twice,            // the same file named twice: the second finds its outputs taken
  thenMissing,      // the file, then one that does not exist
  namedLikeReport,  // folder/photo.txt with -o folder: its text report would replace it
  linkedOutput,     // out/photo_p.jpg is a symbolic link to the input
};
inline constexpr std::size_t kShapeCount = 5;

inline constexpr std::size_t kHeaderSize = 4;

// The input that runs `file` in `shape` with the rows named by `options`
// (each the row's option text).
inline std::vector<std::uint8_t> encodeDriverInput(Shape shape, bool optionsLast,
                                                   std::initializer_list<std::string_view> options,
                                                   const std::vector<std::uint8_t>& file) {
  std::uint32_t mask = 0;
  for (const std::string_view option : options) {
    for (std::size_t row = 0; row < std::size(kOptionRows); ++row) {
      if (kOptionRows[row].option == option) mask |= 1u << row;
    }
  }
  // Sized once: GCC 12 at -O3 takes growing the four-byte header by the file
  // for a copy past its end (-Warray-bounds).
  std::vector<std::uint8_t> input(kHeaderSize + file.size());
  input[0] = static_cast<std::uint8_t>(static_cast<unsigned>(shape) | (optionsLast ? 8u : 0u));
  input[1] = static_cast<std::uint8_t>(mask);
  input[2] = static_cast<std::uint8_t>(mask >> 8);
  input[3] = static_cast<std::uint8_t>(mask >> 16);
  std::copy(file.begin(), file.end(), input.data() + kHeaderSize);
  return input;
}

}  // namespace lumquist::fuzz
