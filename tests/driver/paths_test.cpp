/*
 * Checks the two string steps between an input argument and an output path: stemOf cuts the
 * argument to a stem, and formatOutputPath puts a stem between directory and suffix. The style is
 * passed in, so Windows rules are tested on a posix host too.
 */
#include "driver/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lumquist {
namespace {

struct StemCase {
  std::string_view argument;
  PathStyle style;
  std::string_view stem;
};

// A leading dot counts as the last dot, so "dir/.hidden" gives an empty stem, where
// std::filesystem's stem() would keep ".hidden".
TEST(StemOf, TakesTheBaseNameUpToItsLastDot) {
  constexpr StemCase kCases[] = {
      {"photo.jpg", PathStyle::posix, "photo"},
      {"photo", PathStyle::posix, "photo"},
      {"photo.tar.jpg", PathStyle::posix, "photo.tar"},
      {".jpg", PathStyle::posix, ""},
      {"photo.", PathStyle::posix, "photo"},
      {"", PathStyle::posix, ""},
      // Only the separator of the style cuts directories off.
      {"x/y.jpg", PathStyle::posix, "y"},
      {"x/y.jpg", PathStyle::windows, "x/y"},
      {"x\\y.jpg", PathStyle::windows, "y"},
      {"x\\y.jpg", PathStyle::posix, "x\\y"},
      {"c:photo.jpg", PathStyle::windows, "c:photo"},
      // A dot in a directory name is not the extension's.
      {"a.b/photo", PathStyle::posix, "photo"},
      {"a.b\\photo", PathStyle::windows, "photo"},
      {"a.b/c.d/photo.jpg", PathStyle::posix, "photo"},
      {"dir/", PathStyle::posix, ""},
      {"/abs/path/img.JPG", PathStyle::posix, "img"},
      {"dir/.hidden", PathStyle::posix, ""},
  };
  for (const StemCase& c : kCases) {
    // The style is in the trace because "x/y.jpg" is listed under both styles with different
    // stems.
    SCOPED_TRACE(std::string(c.argument) + (c.style == PathStyle::posix ? " (posix)" : " (windows)"));
    EXPECT_EQ(stemOf(c.argument, c.style), c.stem);
  }
}

TEST(StemOf, HostStyleSplitsAtTheSlash) {
  // Evaluated while compiling, so stemOf must stay constexpr and a host of another style fails the
  // build.
  static_assert(kHostPathStyle == PathStyle::posix);
  static_assert(stemOf("a.b/photo.tar.jpg") == "photo.tar");
}

TEST(FormatOutputPath, JoinsDirectoryUnchangedSeparatorStemAndSuffix) {
  // Longer than each result below, so leftover text would break the comparison.
  std::string path = "left over from an earlier output that was longer";
  formatOutputPath(path, ".", "photo", "_p.jpg", PathStyle::posix);
  EXPECT_EQ(path, "./photo_p.jpg");
  formatOutputPath(path, "out/", "photo", ".properties", PathStyle::posix);
  EXPECT_EQ(path, "out//photo.properties");
  formatOutputPath(path, "out", "", "_p.jpg", PathStyle::posix);
  EXPECT_EQ(path, "out/_p.jpg");
  // The directory's own backslash stays and another is added, hence two.
  formatOutputPath(path, "out\\", "photo", ".wav", PathStyle::windows);
  EXPECT_EQ(path, "out\\\\photo.wav");
}

}  // namespace
}  // namespace lumquist
