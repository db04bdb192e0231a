/* lumquist-io-floor -o DIR files...
 *
 * The I/O floor of the benchmarks: for each input it pays only what any
 * extractor of these files must pay. One open, one fstat, one read of the
 * whole file into a page-aligned buffer reused from file to file, then each
 * output with one create and one write(v) call straight from that buffer:
 *
 *   STEM_p.jpg  FF D8 + the file from the first non-APP marker on
 *   STEM.txt    a fixed text of the text report's size (no record is decoded)
 *   STEM_s.jpg  the "Screen Nail" property-set JPEG
 *   STEM_t.rgb  the IFD1 strip up to the end of APP1
 *   STEM.wav    the "Audio Stream" bytes behind their 28-byte header,
 *               gathered from consecutive APP2 segments by one writev
 *
 * The ranges are found by the minimal in-memory walk the format needs (APP
 * segments to the first non-APP marker; IFD0 -> IFD1 StripOffsets; the
 * FlashPix contents list, stream-data segment and property 7; the audio run),
 * with every read bounds-checked, but without the checks a full reader makes
 * beyond those that keep it in bounds. Outputs are replaced (like lumquist -w).
 * Exit status 1 when any file could not be read or any output not written.
 *
 * It is written in C so that it pays no C++ runtime start-up: it is the
 * cheapest program that does the work, and one invocation on one file is
 * mostly start-up.
 */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* The size of lumquist's text report of a generated sample. */
#define REPORT_BYTES 2780
#define PAGE 4096
#define MAX_STREAMS 64
#define MAX_AUDIO_PIECES 4096

typedef struct {
  const uint8_t* data;
  size_t size;
} View;

typedef struct {
  size_t at;
  size_t n;
} Range;

/* APP segments found by the walk, as file offsets. */
typedef struct {
  bool hasApp1;
  size_t app1;
  bool hasContentsList;
  size_t contentsList;
  size_t streamCount;
  uint16_t streamIndex[MAX_STREAMS]; /* the first segment of each index */
  size_t streamAt[MAX_STREAMS];
} Segments;

typedef struct {
  bool hasThumbnail;
  Range thumbnail;
  bool hasScreenNail;
  Range screenNail;
  size_t audioCount; /* 0 when the file has no sound note */
  Range audio[MAX_AUDIO_PIECES];
} Ranges;

/* Whether the n bytes at `at` lie wholly inside v. */
static bool fits(View v, uint64_t at, uint64_t n) { return at <= v.size && n <= v.size - at; }

static View prefix(View v, uint64_t n) {
  View p = {v.data, n < v.size ? (size_t)n : v.size};
  return p;
}

static bool u8(View v, uint64_t at, uint8_t* out) {
  if (!fits(v, at, 1)) return false;
  *out = v.data[at];
  return true;
}

static bool u16(View v, uint64_t at, bool little, uint16_t* out) {
  if (!fits(v, at, 2)) return false;
  const uint8_t* p = v.data + at;
  if (little) {
    *out = (uint16_t)(p[0] | p[1] << 8);
  } else {
    *out = (uint16_t)(p[0] << 8 | p[1]);
  }
  return true;
}

static bool u32(View v, uint64_t at, bool little, uint32_t* out) {
  if (!fits(v, at, 4)) return false;
  const uint8_t* p = v.data + at;
  *out = little ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24
                : (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
  return true;
}

static bool be16(View v, uint64_t at, uint16_t* out) { return u16(v, at, false, out); }
static bool be32(View v, uint64_t at, uint32_t* out) { return u32(v, at, false, out); }

static bool findStreamAt(const Segments* s, uint16_t index, size_t* at) {
  for (size_t i = 0; i < s->streamCount; ++i) {
    if (s->streamIndex[i] == index) {
      *at = s->streamAt[i];
      return true;
    }
  }
  return false;
}

/* Segment end (start + 2 + length field), bounded to the file. */
static size_t segmentEnd(View f, size_t at) {
  uint16_t len = 0;
  if (!be16(f, at + 2, &len)) len = 0;
  const uint64_t end = (uint64_t)at + 2 + len;
  return end > f.size ? f.size : (size_t)end;
}

static bool walkApp(View f, size_t* blockEnd, Segments* s) {
  uint64_t at = 2;
  while (fits(f, at, 4)) {
    uint16_t marker = 0;
    uint16_t len = 0;
    be16(f, at, &marker);
    be16(f, at + 2, &len);
    if (marker < 0xFFE0 || marker > 0xFFEF) {
      *blockEnd = (size_t)at;
      return at > 2;
    }
    if (marker == 0xFFE1 && !s->hasApp1) {
      s->app1 = (size_t)at;
      s->hasApp1 = true;
    } else if (marker == 0xFFE2) {
      uint8_t type = 0;
      uint16_t index = 0;
      const bool hasType = u8(f, at + 10, &type);
      if (hasType && type == 1 && !s->hasContentsList) {
        s->contentsList = (size_t)at;
        s->hasContentsList = true;
      } else if (hasType && type == 2 && be16(f, at + 11, &index)) {
        size_t seen = 0;
        if (!findStreamAt(s, index, &seen) && s->streamCount < MAX_STREAMS) {
          s->streamIndex[s->streamCount] = index;
          s->streamAt[s->streamCount] = (size_t)at;
          ++s->streamCount;
        }
      }
    }
    at += 2 + (uint64_t)len;
  }
  return false;
}

static bool findThumbnail(View f, size_t app1, Range* out) {
  uint16_t len = 0;
  if (!be16(f, app1 + 2, &len)) return false;
  const uint64_t limit = (uint64_t)app1 + len; /* the APP1 limit */
  if (limit + 2 > f.size) return false;
  const View seg = prefix(f, limit);
  const uint64_t t = (uint64_t)app1 + 10;
  uint16_t mark = 0;
  if (!be16(seg, t, &mark)) return false;
  const bool little = mark == 0x4949;
  uint16_t count0 = 0;
  uint32_t next = 0;
  uint16_t count1 = 0;
  if (!u16(seg, t + 8, little, &count0)) return false;
  if (!u32(f, t + 10 + 12 * (uint64_t)count0, little, &next)) return false;
  const uint64_t ifd1 = t + (next & 0xFFFF);
  if (!u16(seg, ifd1, little, &count1)) return false;
  uint64_t strip = 0;
  for (uint64_t i = 0; i < count1; ++i) {
    const uint64_t entry = ifd1 + 2 + 12 * i;
    uint16_t tag = 0;
    uint16_t type = 0;
    if (!u16(seg, entry, little, &tag)) return false;
    if (tag != 273) continue;
    if (!u16(seg, entry + 2, little, &type)) return false;
    if (type == 4) {
      uint32_t value = 0;
      if (!u32(seg, entry + 8, little, &value)) return false;
      strip = value & 0xFFFF;
    } else {
      uint16_t value = 0;
      if (!u16(seg, entry + 8, little, &value)) return false;
      strip = value;
    }
  }
  if (strip == 0 || t + strip > limit) return false;
  out->at = (size_t)(t + strip);
  out->n = (size_t)(limit + 2 - t - strip);
  return true;
}

/* Index and entity size of the first contents-list entry whose name holds `name`. */
static bool findEntry(View f, size_t list, const char* name, uint16_t* index, uint32_t* size) {
  const View seg = prefix(f, segmentEnd(f, list));
  uint16_t count = 0;
  if (!be16(seg, list + 11, &count)) return false;
  uint64_t at = list + 13;
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t entity = 0;
    if (!be32(seg, at, &entity)) return false;
    at += 5;
    char narrowed[256];
    size_t n = 0;
    for (;;) {
      uint8_t lo = 0;
      uint8_t hi = 0;
      if (!u8(seg, at, &lo) || !u8(seg, at + 1, &hi)) return false;
      at += 2;
      if (lo == 0 && hi == 0) break;
      if (n + 1 < sizeof narrowed) narrowed[n++] = (char)lo;
    }
    narrowed[n] = '\0';
    if (strstr(narrowed, name) != NULL) {
      *index = i;
      *size = entity;
      return true;
    }
    if (entity == 0xFFFFFFFFu) at += 16;
  }
  return false;
}

/* The property-set byte array with id 7 of a stream-data segment. */
static bool findScreenNail(View f, size_t blockEnd, size_t seg, Range* out) {
  const View block = prefix(f, blockEnd);
  uint32_t offset = 0;
  uint32_t section = 0;
  uint32_t count = 0;
  if (!be32(block, seg + 13, &offset)) return false;
  const uint64_t p = (uint64_t)seg + 17 + offset;
  if (!u32(block, p + 44, true, &section)) return false;
  const uint64_t s = p + section;
  if (!u32(block, s + 4, true, &count)) return false;
  bool found = false;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    uint32_t value = 0;
    uint32_t n = 0;
    if (!u32(block, s + 8 + 8 * i, true, &id) || !u32(block, s + 12 + 8 * i, true, &value)) return false;
    if (id != 7) continue;
    if (!u32(block, s + value + 4, true, &n) || !fits(block, s + value + 8, n)) return false;
    out->at = (size_t)(s + value + 8);
    out->n = n;
    found = true;
  }
  return found && out->n > 0;
}

static bool findAudio(View f, size_t blockEnd, size_t seg, uint32_t total, Ranges* r) {
  if (total < 28) return false;
  const View block = prefix(f, blockEnd);
  uint64_t remaining = total - 28;
  uint64_t at = seg;
  bool first = true;
  while (remaining > 0) {
    uint16_t marker = 0;
    uint16_t len = 0;
    if (!be16(block, at, &marker) || !be16(block, at + 2, &len) || marker != 0xFFE2 || len < 17) return false;
    const uint64_t end = at + 2 + len;
    if (end > blockEnd) return false;
    const uint64_t start = at + 17 + (first ? 28 : 0);
    if (start > end) return false;
    uint64_t n = end - start;
    if (n > remaining) n = remaining;
    if (n > 0) {
      if (r->audioCount == MAX_AUDIO_PIECES) return false;
      r->audio[r->audioCount].at = (size_t)start;
      r->audio[r->audioCount].n = (size_t)n;
      ++r->audioCount;
    }
    remaining -= n;
    first = false;
    at = end;
  }
  return true;
}

static void findRanges(View f, size_t blockEnd, const Segments* s, Ranges* r) {
  if (s->hasApp1) r->hasThumbnail = findThumbnail(f, s->app1, &r->thumbnail);
  if (!s->hasContentsList) return;
  uint16_t index = 0;
  uint32_t size = 0;
  size_t seg = 0;
  if (findEntry(f, s->contentsList, "Screen Nail", &index, &size) && findStreamAt(s, index, &seg)) {
    r->hasScreenNail = findScreenNail(f, blockEnd, seg, &r->screenNail);
  }
  uint16_t count = 0;
  if (be16(f, s->contentsList + 11, &count) && count >= 5 &&
      findEntry(f, s->contentsList, "Audio Stream", &index, &size) && findStreamAt(s, index, &seg) &&
      !findAudio(f, blockEnd, seg, size, r)) {
    r->audioCount = 0;
  }
}

static bool writeFile(const char* path, const struct iovec* parts, int count) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t want = 0;
  for (int i = 0; i < count; ++i) want += parts[i].iov_len;
  const ssize_t got = writev(fd, parts, count);
  const bool ok = got >= 0 && (size_t)got == want;
  return close(fd) == 0 && ok;
}

static bool writeRange(const char* path, uint8_t* base, Range r) {
  const struct iovec v = {base + r.at, r.n};
  return writeFile(path, &v, 1);
}

/* DIR/STEM + suffix into out; false when it does not fit. */
static bool outputPath(char* out, size_t size, const char* dir, const char* arg, const char* suffix) {
  const char* slash = strrchr(arg, '/');
  const char* base = slash ? slash + 1 : arg;
  const char* dot = strrchr(base, '.');
  const int stem = (int)(dot ? (size_t)(dot - base) : strlen(base));
  const int n = snprintf(out, size, "%s/%.*s%s", dir, stem, base, suffix);
  return n >= 0 && (size_t)n < size;
}

static void makeReport(char* text) {
  size_t size = 0;
  for (int row = 1; size + 28 <= REPORT_BYTES; ++row) {
    size += (size_t)snprintf(text + size, REPORT_BYTES + 1 - size, "Report row %03d\t%012d\n", row, row * 7919);
  }
  memset(text + size, ' ', REPORT_BYTES - 1 - size);
  text[REPORT_BYTES - 1] = '\n';
}

static bool fail(const char* arg, const char* why) {
  fprintf(stderr, "lumquist-io-floor: %s: %s\n", arg, why);
  return false;
}

static uint8_t* buffer;
static size_t capacity;
static char report[REPORT_BYTES + 1];
static Ranges ranges;

static bool run(const char* dir, const char* arg) {
  const int fd = open(arg, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(arg, "cannot open");
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    close(fd);
    return fail(arg, "cannot stat");
  }
  const size_t size = (size_t)st.st_size;
  if (size > capacity) {
    /* Page-aligned like the page cache it is copied from: the kernel's copy
     * into a buffer 16 bytes off a page (where malloc puts a large block) was
     * measured at half the speed. */
    free(buffer);
    buffer = aligned_alloc(PAGE, (size + PAGE - 1) / PAGE * PAGE);
    if (buffer == NULL) {
      capacity = 0;
      close(fd);
      return fail(arg, "out of memory");
    }
    capacity = size;
  }
  size_t have = 0;
  while (have < size) {
    const ssize_t got = read(fd, buffer + have, size - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += (size_t)got;
  }
  close(fd);
  if (have != size) return fail(arg, "short read");

  const View file = {buffer, size};
  size_t blockEnd = 0;
  Segments segments = {0};
  if (!walkApp(file, &blockEnd, &segments)) return fail(arg, "no APP segments");
  /* Only what findRanges reads back: clearing the whole table (64 KiB of
   * audio pieces) would cost every file more than its walk. */
  ranges.hasThumbnail = false;
  ranges.hasScreenNail = false;
  ranges.audioCount = 0;
  findRanges(file, blockEnd, &segments, &ranges);

  char path[PATH_MAX];
  bool ok = true;
  /* FF D8 goes over the block's last two bytes for the one contiguous write
   * (which copies faster than a writev of 2 + n bytes), and they come back
   * for the outputs that lie in the block. */
  uint8_t* const soi = buffer + blockEnd - 2;
  const uint8_t kept[2] = {soi[0], soi[1]};
  soi[0] = 0xFF;
  soi[1] = 0xD8;
  const struct iovec primary = {soi, size - blockEnd + 2};
  ok &= outputPath(path, sizeof path, dir, arg, "_p.jpg") && writeFile(path, &primary, 1);
  soi[0] = kept[0];
  soi[1] = kept[1];
  const struct iovec text = {report, REPORT_BYTES};
  ok &= outputPath(path, sizeof path, dir, arg, ".txt") && writeFile(path, &text, 1);
  if (ranges.hasScreenNail) {
    ok &= outputPath(path, sizeof path, dir, arg, "_s.jpg") && writeRange(path, buffer, ranges.screenNail);
  }
  if (ranges.hasThumbnail) {
    ok &= outputPath(path, sizeof path, dir, arg, "_t.rgb") && writeRange(path, buffer, ranges.thumbnail);
  }
  if (ranges.audioCount > 0) {
    static struct iovec parts[MAX_AUDIO_PIECES];
    for (size_t i = 0; i < ranges.audioCount; ++i) {
      parts[i].iov_base = buffer + ranges.audio[i].at;
      parts[i].iov_len = ranges.audio[i].n;
    }
    ok &= ranges.audioCount <= IOV_MAX && outputPath(path, sizeof path, dir, arg, ".wav") &&
          writeFile(path, parts, (int)ranges.audioCount);
  }
  if (!ok) return fail(arg, "write failed");
  return true;
}

int main(int argc, char** argv) {
  const char* dir = ".";
  int first = 1;
  if (argc >= 3 && strcmp(argv[1], "-o") == 0) {
    dir = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fputs("usage: lumquist-io-floor [-o DIR] files...\n", stderr);
    return 2;
  }
  makeReport(report);
  int status = 0;
  for (int i = first; i < argc; ++i) {
    if (!run(dir, argv[i])) status = 1;
  }
  return status;
}
