// lumquist-io-floor -o DIR files...
//
// The I/O floor of the benchmarks: for each input it pays only what any
// extractor of these files must pay. One open, one fstat, one read of the
// whole file into a page-aligned buffer reused from file to file, then each output with
// one create and one write(v) call straight from that buffer:
//
//   STEM_p.jpg  FF D8 + the file from the first non-APP marker on
//   STEM.txt    a fixed text of the text report's size (no record is decoded)
//   STEM_s.jpg  the "Screen Nail" property-set JPEG
//   STEM_t.rgb  the IFD1 strip up to the end of APP1
//   STEM.wav    the "Audio Stream" bytes behind their 28-byte header,
//               gathered from consecutive APP2 segments by one writev
//
// The ranges are found by the minimal in-memory walk the format needs (APP
// segments to the first non-APP marker; IFD0 -> IFD1 StripOffsets; the
// FlashPix contents list, stream-data segment and property 7; the audio run),
// with every read bounds-checked, but without the checks a full reader makes
// beyond those that keep it in bounds. Outputs are replaced (like lumquist -w).
// Exit status 1 when any file could not be read or any output not written.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/bytes.h>

namespace {

using lumquist::ByteView;
using lumquist::Endian;
using lumquist::fits;
using lumquist::readBE16;
using lumquist::readBE32;
using lumquist::readU16;
using lumquist::readU32;
using lumquist::readU8;

// The size of lumquist's text report of a generated sample.
constexpr std::size_t kReportBytes = 2780;

struct Range {
  std::size_t at = 0;
  std::size_t n = 0;
};

struct Ranges {
  std::size_t blockEnd = 0;  // file offset of the first non-APP marker
  bool hasThumbnail = false;
  Range thumbnail;
  bool hasScreenNail = false;
  Range screenNail;
  std::vector<Range> audio;  // empty when the file has no sound note
};

// APP segments found by the walk, as file offsets.
struct Segments {
  std::size_t app1 = 0;
  bool hasApp1 = false;
  std::size_t contentsList = 0;
  bool hasContentsList = false;
  std::vector<std::pair<std::uint16_t, std::size_t>> streams;  // index, offset (first wins)
};

std::size_t findStream(const Segments& s, std::uint16_t index, bool& found) {
  for (const auto& [i, at] : s.streams) {
    if (i == index) {
      found = true;
      return at;
    }
  }
  found = false;
  return 0;
}

// Segment end (start + 2 + length field), bounded to the file.
std::size_t segmentEnd(ByteView f, std::size_t at) {
  const auto len = readBE16(f, at + 2);
  const std::uint64_t end = std::uint64_t{at} + 2 + (len ? *len : 0);
  return end > f.size() ? f.size() : static_cast<std::size_t>(end);
}

bool walkApp(ByteView f, std::size_t& blockEnd, Segments& s) {
  std::uint64_t at = 2;
  while (fits(f, at, 4)) {
    const std::uint16_t marker = *readBE16(f, at);
    if (marker < 0xFFE0 || marker > 0xFFEF) {
      blockEnd = static_cast<std::size_t>(at);
      return at > 2;
    }
    const auto pos = static_cast<std::size_t>(at);
    if (marker == 0xFFE1 && !s.hasApp1) {
      s.app1 = pos;
      s.hasApp1 = true;
    } else if (marker == 0xFFE2) {
      const auto type = readU8(f, at + 10);
      const auto index = readBE16(f, at + 11);
      if (type && *type == 1 && !s.hasContentsList) {
        s.contentsList = pos;
        s.hasContentsList = true;
      } else if (type && *type == 2 && index) {
        bool seen = false;
        findStream(s, *index, seen);
        if (!seen) s.streams.emplace_back(*index, pos);
      }
    }
    at += 2 + std::uint64_t{*readBE16(f, at + 2)};
  }
  return false;
}

bool findThumbnail(ByteView f, std::size_t app1, Range& out) {
  const auto len = readBE16(f, app1 + 2);
  if (!len) return false;
  const std::uint64_t limit = std::uint64_t{app1} + *len;  // the APP1 limit
  if (limit + 2 > f.size()) return false;
  const ByteView seg = f.subspan(0, static_cast<std::size_t>(limit));
  const std::uint64_t t = std::uint64_t{app1} + 10;
  const auto mark = readBE16(seg, t);
  if (!mark) return false;
  const Endian e = *mark == 0x4949 ? Endian::little : Endian::big;
  const auto count0 = readU16(seg, t + 8, e);
  if (!count0) return false;
  const auto next = readU32(f, t + 10 + 12 * std::uint64_t{*count0}, e);
  if (!next) return false;
  const std::uint64_t ifd1 = t + (*next & 0xFFFF);
  const auto count1 = readU16(seg, ifd1, e);
  if (!count1) return false;
  std::uint64_t strip = 0;
  for (std::uint64_t i = 0; i < *count1; ++i) {
    const std::uint64_t entry = ifd1 + 2 + 12 * i;
    const auto tag = readU16(seg, entry, e);
    if (!tag) return false;
    if (*tag != 273) continue;
    const auto type = readU16(seg, entry + 2, e);
    if (!type) return false;
    if (*type == 4) {
      const auto value = readU32(seg, entry + 8, e);
      if (!value) return false;
      strip = *value & 0xFFFF;
    } else {
      const auto value = readU16(seg, entry + 8, e);
      if (!value) return false;
      strip = *value;
    }
  }
  if (strip == 0 || t + strip > limit) return false;
  out = {static_cast<std::size_t>(t + strip), static_cast<std::size_t>(limit + 2 - t - strip)};
  return true;
}

// Index and entity size of the first contents-list entry whose name holds `name`.
bool findEntry(ByteView f, std::size_t list, std::string_view name, std::uint16_t& index,
               std::uint32_t& size) {
  const std::size_t end = segmentEnd(f, list);
  const ByteView seg = f.subspan(0, end);
  const auto count = readBE16(seg, list + 11);
  if (!count) return false;
  std::uint64_t at = list + 13;
  for (std::uint16_t i = 0; i < *count; ++i) {
    const auto entity = readBE32(seg, at);
    if (!entity) return false;
    at += 5;
    std::string narrowed;
    for (;;) {
      const auto lo = readU8(seg, at);
      const auto hi = readU8(seg, at + 1);
      if (!lo || !hi) return false;
      at += 2;
      if (*lo == 0 && *hi == 0) break;
      narrowed.push_back(static_cast<char>(*lo));
    }
    if (narrowed.find(name) != std::string::npos) {
      index = i;
      size = *entity;
      return true;
    }
    if (*entity == 0xFFFFFFFF) at += 16;
  }
  return false;
}

// The property-set byte array with id 7 of a stream-data segment; little-endian host assumed.
bool findScreenNail(ByteView f, std::size_t blockEnd, std::size_t seg, Range& out) {
  const ByteView block = f.subspan(0, blockEnd);
  const auto offset = readBE32(block, seg + 13);
  if (!offset) return false;
  const std::uint64_t p = std::uint64_t{seg} + 17 + *offset;
  const auto section = readU32(block, p + 44, Endian::little);
  if (!section) return false;
  const std::uint64_t s = p + *section;
  const auto count = readU32(block, s + 4, Endian::little);
  if (!count) return false;
  bool found = false;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto id = readU32(block, s + 8 + 8 * i, Endian::little);
    const auto value = readU32(block, s + 12 + 8 * i, Endian::little);
    if (!id || !value) return false;
    if (*id != 7) continue;
    const auto n = readU32(block, s + *value + 4, Endian::little);
    if (!n || !fits(block, s + *value + 8, *n)) return false;
    out = {static_cast<std::size_t>(s + *value + 8), *n};
    found = true;
  }
  return found && out.n > 0;
}

bool findAudio(ByteView f, std::size_t blockEnd, std::size_t seg, std::uint32_t total,
               std::vector<Range>& out) {
  if (total < 28) return false;
  std::uint64_t remaining = total - 28;
  std::uint64_t at = seg;
  bool first = true;
  while (remaining > 0) {
    const ByteView block = f.subspan(0, blockEnd);
    const auto marker = readBE16(block, at);
    const auto len = readBE16(block, at + 2);
    if (!marker || !len || *marker != 0xFFE2 || *len < 17) return false;
    const std::uint64_t end = at + 2 + *len;
    if (end > blockEnd) return false;
    const std::uint64_t start = at + 17 + (first ? 28 : 0);
    if (start > end) return false;
    std::uint64_t n = end - start;
    if (n > remaining) n = remaining;
    if (n > 0) out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(n)});
    remaining -= n;
    first = false;
    at = end;
  }
  return true;
}

void findRanges(ByteView f, std::size_t blockEnd, const Segments& s, Ranges& r) {
  r.blockEnd = blockEnd;
  if (s.hasApp1) r.hasThumbnail = findThumbnail(f, s.app1, r.thumbnail);
  if (!s.hasContentsList) return;
  std::uint16_t index = 0;
  std::uint32_t size = 0;
  bool found = false;
  if (findEntry(f, s.contentsList, "Screen Nail", index, size)) {
    const std::size_t seg = findStream(s, index, found);
    if (found) r.hasScreenNail = findScreenNail(f, blockEnd, seg, r.screenNail);
  }
  const auto count = readBE16(f, s.contentsList + 11);
  if (count && *count >= 5 && findEntry(f, s.contentsList, "Audio Stream", index, size)) {
    const std::size_t seg = findStream(s, index, found);
    if (found && !findAudio(f, blockEnd, seg, size, r.audio)) r.audio.clear();
  }
}

bool writeFile(const std::string& path, const iovec* parts, int count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t want = 0;
  for (int i = 0; i < count; ++i) want += parts[i].iov_len;
  const ssize_t got = ::writev(fd, parts, count);
  const bool ok = got >= 0 && static_cast<std::size_t>(got) == want;
  return ::close(fd) == 0 && ok;
}

bool writeRange(const std::string& path, const std::uint8_t* base, Range r) {
  iovec v{const_cast<std::uint8_t*>(base + r.at), r.n};
  return writeFile(path, &v, 1);
}

std::string stemOf(std::string_view arg) {
  const auto slash = arg.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
  const auto dot = base.rfind('.');
  return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

std::string makeReport() {
  std::string text;
  text.reserve(kReportBytes);
  for (int row = 1; text.size() + 28 <= kReportBytes; ++row) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "Report row %03d\t%012d\n", row, row * 7919);
    text.append(line, static_cast<std::size_t>(n));
  }
  text.resize(kReportBytes - 1, ' ');
  text.push_back('\n');
  return text;
}

class Floor {
 public:
  explicit Floor(std::string dir) : dir_(std::move(dir)), report_(makeReport()) {}

  bool run(const char* arg) {
    const int fd = ::open(arg, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(arg, "cannot open");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
      ::close(fd);
      return fail(arg, "cannot stat");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > capacity_) {
      // Page-aligned like the page cache it is copied from: the kernel's copy
      // into a buffer 16 bytes off a page (where malloc puts a large block)
      // was measured at half the speed.
      const std::size_t rounded = (size + kPage - 1) / kPage * kPage;
      buffer_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, rounded)));
      if (!buffer_) {
        capacity_ = 0;
        ::close(fd);
        return fail(arg, "out of memory");
      }
      capacity_ = size;
    }
    std::size_t have = 0;
    while (have < size) {
      const ssize_t got = ::read(fd, buffer_.get() + have, size - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (have != size) return fail(arg, "short read");

    const ByteView file(buffer_.get(), size);
    std::size_t blockEnd = 0;
    Segments segments;
    if (!walkApp(file, blockEnd, segments)) return fail(arg, "no APP segments");
    Ranges r;
    findRanges(file, blockEnd, segments, r);

    const std::string base = dir_ + '/' + stemOf(arg);
    bool ok = true;
    // FF D8 goes over the block's last two bytes for the one contiguous write
    // (which copies faster than a writev of 2 + n bytes), and they come back
    // for the outputs that lie in the block.
    std::uint8_t* const soi = buffer_.get() + blockEnd - 2;
    const std::uint8_t kept[2] = {soi[0], soi[1]};
    soi[0] = 0xFF;
    soi[1] = 0xD8;
    const iovec primary{soi, size - blockEnd + 2};
    ok &= writeFile(base + "_p.jpg", &primary, 1);
    soi[0] = kept[0];
    soi[1] = kept[1];
    const iovec report{report_.data(), report_.size()};
    ok &= writeFile(base + ".txt", &report, 1);
    if (r.hasScreenNail) ok &= writeRange(base + "_s.jpg", buffer_.get(), r.screenNail);
    if (r.hasThumbnail) ok &= writeRange(base + "_t.rgb", buffer_.get(), r.thumbnail);
    if (!r.audio.empty()) {
      std::vector<iovec> parts;
      parts.reserve(r.audio.size());
      for (const Range& c : r.audio) parts.push_back({buffer_.get() + c.at, c.n});
      ok &= parts.size() <= IOV_MAX && writeFile(base + ".wav", parts.data(), static_cast<int>(parts.size()));
    }
    if (!ok) return fail(arg, "write failed");
    return true;
  }

 private:
  static bool fail(const char* arg, const char* why) {
    std::fprintf(stderr, "lumquist-io-floor: %s: %s\n", arg, why);
    return false;
  }

  std::string dir_;
  std::string report_;
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  static constexpr std::size_t kPage = 4096;
  std::unique_ptr<std::uint8_t, Free> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  int first = 1;
  if (argc >= 3 && std::strcmp(argv[1], "-o") == 0) {
    dir = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fputs("usage: lumquist-io-floor [-o DIR] files...\n", stderr);
    return 2;
  }
  Floor floor(dir);
  int status = 0;
  for (int i = first; i < argc; ++i) {
    if (!floor.run(argv[i])) status = 1;
  }
  return status;
}
