#include "driver/plan/names.h"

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

TEST(StemOf, TakesTheBaseNameUpToItsLastDot) {
  constexpr StemCase kCases[] = {
      {"photo.jpg", PathStyle::posix, "photo"},
      {"photo", PathStyle::posix, "photo"},
      {"photo.tar.jpg", PathStyle::posix, "photo.tar"},
      {".jpg", PathStyle::posix, ""},
      {"photo.", PathStyle::posix, "photo"},
      {"", PathStyle::posix, ""},
      // POSIX cuts folders off at '/' only; Windows at '\\' and '/', and
      // behind a leading drive (on NTFS "Z:name:x" would name a stream).
      {"x/y.jpg", PathStyle::posix, "y"},
      {"x/y.jpg", PathStyle::windows, "y"},
      {"x\\y.jpg", PathStyle::windows, "y"},
      {"x\\y.jpg", PathStyle::posix, "x\\y"},
      {"c:photo.jpg", PathStyle::windows, "photo"},
      {"c:photo.jpg", PathStyle::posix, "c:photo"},
      {"Z:DCP_0042.JPG", PathStyle::windows, "DCP_0042"},
      {"card/DCIM\\100DIGIT/DCP_0001.JPG", PathStyle::windows, "DCP_0001"},
      {"\\\\server\\share\\p.jpg", PathStyle::windows, "p"},
      {"1:photo.jpg", PathStyle::windows, "1:photo"},
      // A dot in a directory name is not the extension's.
      {"a.b/photo", PathStyle::posix, "photo"},
      {"a.b\\photo", PathStyle::windows, "photo"},
      {"a.b/c.d/photo.jpg", PathStyle::posix, "photo"},
      {"dir/", PathStyle::posix, ""},
      {"/abs/path/img.JPG", PathStyle::posix, "img"},
      {"dir/.hidden", PathStyle::posix, ""},
  };
  for (const StemCase& c : kCases) {
    SCOPED_TRACE(std::string(c.argument) + (c.style == PathStyle::posix ? " (posix)" : " (windows)"));
    EXPECT_EQ(stemOf(c.argument, c.style), c.stem);
  }
}

// Outputs keep the folder as given and add the separator, but behind a
// drive alone, which names the drive's current folder, not its root.
TEST(AppendSeparator, JoinsEveryFolderButADriveAlone) {
  struct JoinCase {
    std::string_view folder;
    PathStyle style;
    std::string_view joined;
  };
  constexpr JoinCase kCases[] = {
      {"out", PathStyle::posix, "out/"},
      {"out/", PathStyle::posix, "out//"},
      {"out", PathStyle::windows, "out\\"},
      {"out\\", PathStyle::windows, "out\\\\"},
      {"D:", PathStyle::windows, "D:"},
      {"d:", PathStyle::windows, "d:"},
      {"D:", PathStyle::posix, "D:/"},
      {"D:\\", PathStyle::windows, "D:\\\\"},
      {"D:x", PathStyle::windows, "D:x\\"},
      {"1:", PathStyle::windows, "1:\\"},
  };
  for (const JoinCase& c : kCases) {
    SCOPED_TRACE(std::string(c.folder) + (c.style == PathStyle::posix ? " (posix)" : " (windows)"));
    std::string folder(c.folder);
    appendSeparator(folder, c.style);
    EXPECT_EQ(folder, c.joined);
  }
}

TEST(StemOf, HostStyleSplitsAtTheSlash) {
  EXPECT_EQ(stemOf("a.b/photo.tar.jpg"), "photo.tar");
  // The backslash separates on Windows alone.
  const bool windows = platform::hostPathStyle() == PathStyle::windows;
  EXPECT_EQ(stemOf("a.b\\photo.tar.jpg"), windows ? "photo.tar" : "a.b\\photo.tar");
  static_assert(stemOf("a.b/photo.tar.jpg", PathStyle::posix) == "photo.tar");
}

// One folding for every comparison of names, the host's: ASCII letters only
// on POSIX, so that bytes of other scripts compare as they stand; every
// letter on Windows, as NTFS compares names.
TEST(Folding, FoldsAsTheHostComparesNames) {
  EXPECT_EQ(folded("DCP_0001.JPG"), folded("dcp_0001.jpg"));
  EXPECT_NE(folded("DCP_0001.JPG"), folded("DCP_0002.JPG"));
  const bool windows = platform::hostPathStyle() == PathStyle::windows;
  EXPECT_EQ(folded("\xC3\x89T\xC3\x89") == folded("\xC3\xA9t\xC3\xA9"), windows);  // É and é
  if (!windows) {
    EXPECT_EQ(folded("DCP_0001.JPG"), "dcp_0001.jpg");
    EXPECT_EQ(folded("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // only the T
  }
  static_assert(hasJpegSuffix("x.JPG") && hasJpegSuffix("x.jPeG") && hasJpegSuffix(".jpg"));
  static_assert(!hasJpegSuffix("x.jpgx") && !hasJpegSuffix("jpg") && !hasJpegSuffix("x.png"));
}

}  // namespace
}  // namespace lumquist
