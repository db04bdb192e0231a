/* lumquist-io-floor [-O OUTPUTS] [-l] [-W] [-j THREADS] [-r] [-o DIR] files or folders...
 *
 * The I/O floor of the benchmarks: for each input it pays only what any
 * extractor of these files must pay for the outputs asked for. One open and
 * one fstat; then, when the primary image is among the outputs, one read of
 * the whole file, and otherwise one read of the file's head (its first
 * 64 KiB), followed, only when the marker block goes on past it, by a probe
 * of the remaining segment headers (four bytes each) and one read of the
 * rest of the block. A file larger than 64 MiB is never read whole, as
 * lumquist reads it: its primary image is the head's bytes behind the block
 * and then the rest of the file copied in the kernel (copy_file_range, in
 * pieces of at most 1 GiB), or through a 1 MiB buffer where the kernel
 * cannot copy between the two files. Every read goes into one page-aligned
 * buffer reused from file to file. Each output is then written with one
 * create and one write(v) call straight from that buffer:
 *
 *   p  STEM_p.jpg  FF D8 + the file from the first non-APP marker on
 *   i  STEM.txt    a fixed text of the text report's size (no record is decoded)
 *   s  STEM_s.jpg  the "Screen Nail" property-set JPEG
 *   t  STEM_t.rgb  the IFD1 strip up to the end of APP1
 *   a  STEM.wav    the "Audio Stream" bytes behind their 28-byte header,
 *                  gathered from consecutive APP2 segments by one writev
 *
 * -O takes any of the letters (default: all five). -l writes nothing to disk
 * and prints, per file, the line of lumquist --list: the primary image's
 * length and whether its last two bytes (one pread) are FF D9; the screen
 * nail's width, height (properties 2 and 3) and bytes; the thumbnail's
 * width, height and colour model (IFD1 tags 256, 257, 262) and strip bytes;
 * the sound note's bytes; property 2 of "Audio Info"; and vendor, model,
 * date and time read at their offsets in the MakerNote record (IFD0 -> Exif
 * IFD -> tag 0x927C), nothing else of the record decoded; and the capture
 * time, DateTimeOriginal (tag 0x9003 of the same IFD) with its digits and
 * separators checked, not its calendar. It reads only the
 * head, whatever -O says.
 *
 * The ranges are found by the minimal in-memory walk the format needs (APP
 * segments to the first non-APP marker; IFD0 -> IFD1 StripOffsets; the
 * FlashPix contents list, stream-data segment and property 7; the audio run),
 * with every read bounds-checked, but without the checks a full reader makes
 * beyond those that keep it in bounds. Outputs are replaced (like lumquist -w);
 * with -W each is written unnamed in its folder (O_TMPFILE) and linked to its
 * name once whole, as lumquist publishes an output on a fresh folder (an
 * existing name then fails).
 * Exit status 1 when any file could not be read or any output not written.
 *
 * The parallel floor: with -j N, N threads take the files one at a time
 * from a shared counter, each with its own buffer; with -r the arguments
 * are folders, walked as lumquist -r walks them (each folder's photos in
 * byte-wise name order, the outputs of IN/sub/x.jpg into OUT/sub/, made
 * before the first file), and the files are taken interleaved across the
 * folders (the first of each folder, then the second of each, ...), so
 * that the threads spread over the folders and their locks. -l is for one
 * thread only.
 *
 * It is written in C so that it pays no C++ runtime start-up: it is the
 * cheapest program that does the work, and one invocation on one file is
 * mostly start-up.
 */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <dirent.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* The size of lumquist's text report of a generated sample. */
#define REPORT_BYTES 2780
#define PAGE 4096
#define HEAD_BYTES (64 * 1024)
/* lumquist's kWholeFileReadLimit: a larger file's primary image is copied. */
#define WHOLE_FILE_LIMIT ((uint64_t)64 << 20)
#define COPY_PIECE ((size_t)1 << 30)
#define BUFFER_PIECE ((size_t)1 << 20)
#define MAX_HEADER_PROBES (1 << 16)
#define MAX_STREAMS 64
#define MAX_AUDIO_PIECES 4096

enum {
  OUT_PRIMARY = 1,
  OUT_INFO = 2,
  OUT_SCREEN_NAIL = 4,
  OUT_THUMBNAIL = 8,
  OUT_AUDIO = 16,
  OUT_ALL = 31,
};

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
  uint32_t thumbnailWidth;
  uint32_t thumbnailHeight;
  bool hasPhotometric;
  uint32_t photometric;
  bool hasScreenNail;
  Range screenNail;
  uint32_t screenNailWidth;
  uint32_t screenNailHeight;
  bool hasAudio;
  uint64_t audioBytes;
  size_t audioCount; /* pieces of a non-empty note */
  Range audio[MAX_AUDIO_PIECES];
} Ranges;

/* What a listing adds to the ranges. */
typedef struct {
  bool hasAudioInfo;
  uint32_t audioInfo;
  bool hasCamera;
  bool hasCaptured;
  char captured[20]; /* "YYYY-MM-DDTHH:MM:SS" */
  size_t record; /* file offset of the MakerNote record */
} Listing;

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

static bool isApp(uint16_t marker) { return marker >= 0xFFE0 && marker <= 0xFFEF; }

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

typedef enum { BLOCK_ENDS, NO_BLOCK, NEED_MORE } Walk;

/* The APP segments of the bytes held. BLOCK_ENDS: the block ends at *stop;
 * NEED_MORE: the bytes up to *stop + 4 are needed to go on. */
static Walk walkApp(View f, size_t* stop, Segments* s) {
  uint64_t at = 2;
  while (fits(f, at, 4)) {
    uint16_t marker = 0;
    uint16_t len = 0;
    be16(f, at, &marker);
    be16(f, at + 2, &len);
    if (!isApp(marker)) {
      *stop = (size_t)at;
      return at > 2 ? BLOCK_ENDS : NO_BLOCK;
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
  *stop = at > SIZE_MAX - 4 ? SIZE_MAX - 4 : (size_t)at;
  return NEED_MORE;
}

/* The TIFF header of APP1, its byte order and the end of APP1's payload. */
typedef struct {
  View seg; /* the file up to the APP1 limit */
  uint64_t t;
  bool little;
} Tiff;

static bool openTiff(View f, size_t app1, Tiff* out) {
  uint16_t len = 0;
  uint16_t mark = 0;
  if (!be16(f, app1 + 2, &len)) return false;
  const uint64_t limit = (uint64_t)app1 + len; /* the APP1 limit */
  if (limit + 2 > f.size) return false;
  out->seg = prefix(f, limit);
  out->t = (uint64_t)app1 + 10;
  if (!be16(out->seg, out->t, &mark)) return false;
  out->little = mark == 0x4949;
  return true;
}

/* The value of a SHORT or LONG entry. */
static bool entryValue(const Tiff* tiff, uint64_t entry, uint32_t* out) {
  uint16_t type = 0;
  if (!u16(tiff->seg, entry + 2, tiff->little, &type)) return false;
  if (type == 4) return u32(tiff->seg, entry + 8, tiff->little, out);
  uint16_t value = 0;
  if (!u16(tiff->seg, entry + 8, tiff->little, &value)) return false;
  *out = value;
  return true;
}

static bool findThumbnail(View f, size_t app1, Ranges* r) {
  Tiff tiff;
  if (!openTiff(f, app1, &tiff)) return false;
  const View seg = tiff.seg;
  const uint64_t t = tiff.t;
  const bool little = tiff.little;
  uint16_t count0 = 0;
  uint32_t next = 0;
  uint16_t count1 = 0;
  if (!u16(seg, t + 8, little, &count0)) return false;
  if (!u32(f, t + 10 + 12 * (uint64_t)count0, little, &next)) return false;
  const uint64_t ifd1 = t + (next & 0xFFFF);
  if (!u16(seg, ifd1, little, &count1)) return false;
  uint64_t strip = 0;
  r->thumbnailWidth = 0;
  r->thumbnailHeight = 0;
  r->hasPhotometric = false;
  for (uint64_t i = 0; i < count1; ++i) {
    const uint64_t entry = ifd1 + 2 + 12 * i;
    uint16_t tag = 0;
    uint32_t value = 0;
    if (!u16(seg, entry, little, &tag)) return false;
    if (tag != 256 && tag != 257 && tag != 262 && tag != 273) continue;
    if (!entryValue(&tiff, entry, &value)) return false;
    if (tag == 256) r->thumbnailWidth = value & 0xFFFF;
    if (tag == 257) r->thumbnailHeight = value & 0xFFFF;
    if (tag == 262) {
      r->photometric = value & 0xFFFF;
      r->hasPhotometric = true;
    }
    if (tag == 273) strip = value & 0xFFFF;
  }
  const uint64_t limit = seg.size;
  if (strip == 0 || t + strip > limit) return false;
  r->thumbnail.at = (size_t)(t + strip);
  r->thumbnail.n = (size_t)(limit + 2 - t - strip);
  return true;
}

/* The file offset of the first entry of IFD `ifd` (TIFF offset) with `tag`. */
static bool findTag(const Tiff* tiff, uint64_t ifd, uint16_t tag, uint64_t* entry) {
  uint16_t count = 0;
  if (!u16(tiff->seg, tiff->t + ifd, tiff->little, &count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = tiff->t + ifd + 2 + 12 * i;
    uint16_t found = 0;
    if (!u16(tiff->seg, at, tiff->little, &found)) return false;
    if (found == tag) {
      *entry = at;
      return true;
    }
  }
  return false;
}

/* The MakerNote record: IFD0 (TIFF offset 8) -> Exif IFD -> tag 0x927C. */
static bool findRecord(View f, size_t app1, size_t* record) {
  Tiff tiff;
  uint64_t entry = 0;
  uint32_t exif = 0;
  uint32_t count = 0;
  uint32_t offset = 0;
  if (!openTiff(f, app1, &tiff) || !findTag(&tiff, 8, 0x8769, &entry) || !entryValue(&tiff, entry, &exif) ||
      !findTag(&tiff, exif, 0x927C, &entry) || !u32(tiff.seg, entry + 4, tiff.little, &count) ||
      !u32(tiff.seg, entry + 8, tiff.little, &offset)) {
    return false;
  }
  /* Up to the end of the time field, the last one listed. */
  if (count < 180 || !fits(tiff.seg, tiff.t + offset, 180)) return false;
  *record = (size_t)(tiff.t + offset);
  return true;
}

/* DateTimeOriginal, "YYYY:MM:DD HH:MM:SS", as "YYYY-MM-DDTHH:MM:SS". */
static bool findCaptured(View f, size_t app1, char* out) {
  Tiff tiff;
  uint64_t entry = 0;
  uint32_t exif = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t offset = 0;
  if (!openTiff(f, app1, &tiff) || !findTag(&tiff, 8, 0x8769, &entry) || !entryValue(&tiff, entry, &exif) ||
      !findTag(&tiff, exif, 0x9003, &entry) || !u16(tiff.seg, entry + 2, tiff.little, &type) ||
      !u32(tiff.seg, entry + 4, tiff.little, &count) || !u32(tiff.seg, entry + 8, tiff.little, &offset)) {
    return false;
  }
  if (type != 2 || count < 19 || !fits(tiff.seg, tiff.t + offset, 19)) return false;
  const uint8_t* text = tiff.seg.data + tiff.t + offset;
  for (size_t i = 0; i < 19; ++i) {
    const char want = i == 4 || i == 7 || i == 13 || i == 16 ? ':' : i == 10 ? ' ' : '0';
    if (want == '0' ? text[i] < '0' || text[i] > '9' : text[i] != want) return false;
    out[i] = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : (char)text[i];
  }
  out[19] = '\0';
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

/* The property section of the stream-data segment at `seg`, as the offset
 * of its start and its property count. */
static bool propertySection(View block, size_t seg, uint64_t* section, uint32_t* count) {
  uint32_t offset = 0;
  uint32_t at = 0;
  if (!be32(block, seg + 13, &offset)) return false;
  const uint64_t p = (uint64_t)seg + 17 + offset;
  if (!u32(block, p + 44, true, &at)) return false;
  *section = p + at;
  return u32(block, *section + 4, true, count);
}

/* The file offset of the value of property `id` (the last one with that id). */
static bool findProperty(View block, size_t seg, uint32_t id, uint64_t* value) {
  uint64_t s = 0;
  uint32_t count = 0;
  if (!propertySection(block, seg, &s, &count)) return false;
  bool found = false;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t got = 0;
    uint32_t at = 0;
    if (!u32(block, s + 8 + 8 * i, true, &got) || !u32(block, s + 12 + 8 * i, true, &at)) return false;
    if (got != id) continue;
    *value = s + at;
    found = true;
  }
  return found;
}

static bool propertyInt(View block, size_t seg, uint32_t id, uint32_t* out) {
  uint64_t value = 0;
  return findProperty(block, seg, id, &value) && u32(block, value + 4, true, out);
}

/* The screen nail: the byte array of property 7, sized by properties 2 and 3. */
static bool findScreenNail(View f, size_t blockEnd, size_t seg, Ranges* r) {
  const View block = prefix(f, blockEnd);
  uint64_t value = 0;
  uint32_t n = 0;
  if (!findProperty(block, seg, 7, &value)) return false;
  if (!u32(block, value + 4, true, &n) || n == 0 || !fits(block, value + 8, n)) return false;
  r->screenNail.at = (size_t)(value + 8);
  r->screenNail.n = n;
  r->screenNailWidth = 0;
  r->screenNailHeight = 0;
  propertyInt(block, seg, 2, &r->screenNailWidth);
  propertyInt(block, seg, 3, &r->screenNailHeight);
  return true;
}

static bool findAudio(View f, size_t blockEnd, size_t seg, uint32_t total, Ranges* r) {
  if (total < 28) return false;
  const View block = prefix(f, blockEnd);
  uint64_t remaining = total - 28;
  uint64_t at = seg;
  bool first = true;
  r->audioBytes = remaining;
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

/* The ranges of the outputs in `wanted`; `listing`, when given, also gets
 * what a listing shows beyond them. */
static void findRanges(View f, size_t blockEnd, const Segments* s, unsigned wanted, Ranges* r, Listing* listing) {
  if (s->hasApp1 && (wanted & OUT_THUMBNAIL)) r->hasThumbnail = findThumbnail(f, s->app1, r);
  if (s->hasApp1 && listing) listing->hasCamera = findRecord(f, s->app1, &listing->record);
  if (s->hasApp1 && listing) listing->hasCaptured = findCaptured(f, s->app1, listing->captured);
  if (!s->hasContentsList) return;
  uint16_t index = 0;
  uint32_t size = 0;
  size_t seg = 0;
  if ((wanted & OUT_SCREEN_NAIL) && findEntry(f, s->contentsList, "Screen Nail", &index, &size) &&
      findStreamAt(s, index, &seg)) {
    r->hasScreenNail = findScreenNail(f, blockEnd, seg, r);
  }
  uint16_t count = 0;
  if ((wanted & OUT_AUDIO) && be16(f, s->contentsList + 11, &count) && count >= 5 &&
      findEntry(f, s->contentsList, "Audio Stream", &index, &size) && findStreamAt(s, index, &seg)) {
    r->hasAudio = findAudio(f, blockEnd, seg, size, r);
    if (!r->hasAudio) r->audioCount = 0;
  }
  if (listing && findEntry(f, s->contentsList, "Audio Info", &index, &size) && findStreamAt(s, index, &seg)) {
    listing->audioInfo = 0;
    listing->hasAudioInfo = true;
    propertyInt(prefix(f, blockEnd), seg, 2, &listing->audioInfo);
  }
}

/* -W: each output is made unnamed in its folder and linked to its name once
 * written, as lumquist publishes an output on a fresh folder. */
static bool publish;
/* Each worker's own: the folder of the file it is taking apart. */
static _Thread_local const char* outputDir;

/* The unnamed file's name; the /proc link where AT_EMPTY_PATH needs a
 * capability this process lacks. */
static bool linkUnnamed(int fd, const char* path) {
  if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

/* The n bytes of the input `fd` from `at` on, copied behind an output. */
typedef struct {
  int fd;
  uint64_t at;
  uint64_t n;
} Rest;

static bool preadAll(int fd, uint8_t* to, size_t n, uint64_t at);

static bool writeAll(int fd, const uint8_t* from, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t put = write(fd, from + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += (size_t)put;
  }
  return true;
}

/* Each worker's own buffer for a copy the kernel cannot make. */
static _Thread_local uint8_t* piece;

/* As lumquist copies: in the kernel first, and through a bounded buffer
 * from where the kernel cannot copy between the two files. */
static bool copyRest(Rest r, int to) {
  while (r.n > 0) {
    loff_t in = (loff_t)r.at;
    const ssize_t n = copy_file_range(r.fd, &in, to, NULL, r.n < COPY_PIECE ? (size_t)r.n : COPY_PIECE, 0);
    if (n > 0) {
      r.at += (uint64_t)n;
      r.n -= (uint64_t)n;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
    break;
  }
  if (r.n == 0) return true;
  if (piece == NULL && (piece = aligned_alloc(PAGE, BUFFER_PIECE)) == NULL) return false;
  while (r.n > 0) {
    const size_t want = r.n < BUFFER_PIECE ? (size_t)r.n : BUFFER_PIECE;
    if (!preadAll(r.fd, piece, want, r.at) || !writeAll(to, piece, want)) return false;
    r.at += want;
    r.n -= want;
  }
  return true;
}

static bool writeFileAndRest(const char* path, const struct iovec* parts, int count, const Rest* rest) {
  const int fd = publish ? open(outputDir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t want = 0;
  for (int i = 0; i < count; ++i) want += parts[i].iov_len;
  const ssize_t got = writev(fd, parts, count);
  bool ok = got >= 0 && (size_t)got == want;
  if (ok && rest != NULL) ok = copyRest(*rest, fd);
  if (publish && ok) ok = linkUnnamed(fd, path);
  return close(fd) == 0 && ok;
}

static bool writeFile(const char* path, const struct iovec* parts, int count) {
  return writeFileAndRest(path, parts, count, NULL);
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

/* Each worker's own buffer and ranges (-j). */
static _Thread_local uint8_t* buffer;
static _Thread_local size_t capacity;
static char report[REPORT_BYTES + 1];
static _Thread_local Ranges ranges;

/* Room for `size` bytes, the first `keep` of the buffer kept. Page-aligned
 * like the page cache it is copied from: the kernel's copy into a buffer 16
 * bytes off a page (where malloc puts a large block) was measured at half
 * the speed. */
static bool reserve(size_t size, size_t keep) {
  if (size <= capacity) return true;
  uint8_t* larger = aligned_alloc(PAGE, (size + PAGE - 1) / PAGE * PAGE);
  if (larger == NULL) return false;
  if (keep > 0) memcpy(larger, buffer, keep);
  free(buffer);
  buffer = larger;
  capacity = size;
  return true;
}

static bool readAll(int fd, uint8_t* to, size_t n) {
  size_t have = 0;
  while (have < n) {
    const ssize_t got = read(fd, to + have, n - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += (size_t)got;
  }
  return true;
}

static bool preadAll(int fd, uint8_t* to, size_t n, uint64_t at) {
  size_t have = 0;
  while (have < n) {
    const ssize_t got = pread(fd, to + have, n - have, (off_t)(at + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += (size_t)got;
  }
  return true;
}

/* Where the block that goes on past file offset `at` ends: its segment
 * headers read four bytes at a time, without their payloads, as lumquist
 * does. Returns the number of bytes to hold (at most the file). */
static size_t probeBlockEnd(int fd, uint64_t at, size_t size) {
  for (size_t probes = 0; probes < MAX_HEADER_PROBES; ++probes) {
    uint8_t header[4];
    if (at > size || size - at < 4 || !preadAll(fd, header, 4, at)) break;
    const uint16_t marker = (uint16_t)(header[0] << 8 | header[1]);
    if (!isApp(marker)) break;
    at += 2 + (uint64_t)(header[2] << 8 | header[3]);
  }
  return at + 4 >= size ? size : (size_t)(at + 4);
}

static void printText(const uint8_t* text, size_t n) {
  for (size_t i = 0; i < n && text[i] != 0; ++i) putchar(text[i] < 0x20 || text[i] == 0x7F ? '?' : text[i]);
}

static void printCamera(View f, const Listing* listing, const char* key, size_t at, size_t n, const char* date) {
  printf("\t%s=", key);
  if (!listing->hasCamera) {
    putchar('-');
  } else if (date == NULL) {
    printText(f.data + listing->record + at, n);
  } else {
    uint32_t v = 0;
    be32(f, listing->record + at, &v);
    printf(date, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
  }
}

static void printPicture(const char* key, bool has, uint32_t width, uint32_t height, size_t bytes) {
  if (has) {
    printf("\t%s=%ux%u\t%sBytes=%zu", key, width, height, key, bytes);
  } else {
    printf("\t%s=-\t%sBytes=-", key, key);
  }
}

/* The listing line of lumquist --list. */
static void printListing(const char* arg, View f, size_t blockEnd, uint64_t fileSize, bool endsWithEoi,
                         const Listing* listing) {
  printText((const uint8_t*)arg, strlen(arg));
  printf("\tprimaryBytes=%llu", (unsigned long long)(fileSize - blockEnd + 2));
  printPicture("screenNail", ranges.hasScreenNail, ranges.screenNailWidth, ranges.screenNailHeight,
               ranges.screenNail.n);
  printf("\tthumbnail=");
  if (ranges.hasThumbnail) printf("%ux%u", ranges.thumbnailWidth, ranges.thumbnailHeight);
  else putchar('-');
  printf("\tthumbnailColourModel=");
  if (!ranges.hasThumbnail || !ranges.hasPhotometric) putchar('-');
  else if (ranges.photometric == 2) printf("RGB");
  else if (ranges.photometric == 6) printf("YCbCr");
  else printf("%u", ranges.photometric);
  if (ranges.hasThumbnail) printf("\tthumbnailBytes=%zu", ranges.thumbnail.n);
  else printf("\tthumbnailBytes=-");
  if (ranges.hasAudio) printf("\tsoundBytes=%llu", (unsigned long long)ranges.audioBytes);
  else printf("\tsoundBytes=-");
  if (listing->hasAudioInfo) printf("\taudioInfo=%u", listing->audioInfo);
  else printf("\taudioInfo=-");
  printCamera(f, listing, "vendor", 8, 32, NULL);
  printCamera(f, listing, "model", 40, 32, NULL);
  printCamera(f, listing, "date", 172, 4, "%02x/%02x/%02x");
  printCamera(f, listing, "time", 176, 4, "%02x:%02x:%02x");
  printf("\tcaptured=%s", listing->hasCaptured ? listing->captured : "-");
  if (!endsWithEoi) printf("\twarning=primary image does not end with the end-of-image marker FF D9");
  putchar('\n');
}

static bool run(const char* dir, const char* arg, unsigned wanted, bool list) {
  outputDir = dir;
  const int fd = open(arg, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(arg, "cannot open");
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    close(fd);
    return fail(arg, "cannot stat");
  }
  const size_t size = (size_t)st.st_size;
  const bool whole = (wanted & OUT_PRIMARY) && !list && size <= WHOLE_FILE_LIMIT;
  size_t have = whole || size < HEAD_BYTES ? size : HEAD_BYTES;
  if (!reserve(have, 0)) {
    close(fd);
    return fail(arg, "out of memory");
  }
  if (!readAll(fd, buffer, have)) {
    close(fd);
    return fail(arg, "short read");
  }
  size_t blockEnd = 0;
  Segments segments;
  Walk walk;
  for (;;) {
    memset(&segments, 0, sizeof segments);
    const View held = {buffer, have};
    walk = walkApp(held, &blockEnd, &segments);
    if (walk != NEED_MORE || have == size) break;
    const size_t more = probeBlockEnd(fd, blockEnd, size);
    if (more <= have || !reserve(more, have) || !readAll(fd, buffer + have, more - have)) {
      close(fd);
      return fail(arg, "short read");
    }
    have = more;
  }
  /* The primary image's last two bytes, for a listing; a file with no
   * block has no listing. */
  uint8_t last[2] = {0, 0};
  if (list && size >= 2) {
    if (have == size) memcpy(last, buffer + size - 2, 2);
    else if (!preadAll(fd, last, 2, size - 2)) memset(last, 0, 2);
  }
  const bool eoi = last[0] == 0xFF && last[1] == 0xD9;
  /* The primary image of a file not read whole: open until it is copied. */
  const bool copy = (wanted & OUT_PRIMARY) && !list && have < size && walk == BLOCK_ENDS;
  if (!copy) close(fd);
  if (walk != BLOCK_ENDS) return fail(arg, "no APP segments");

  const View file = {buffer, have};
  /* Only what findRanges reads back: clearing the whole table (64 KiB of
   * audio pieces) would cost every file more than its walk. */
  ranges.hasThumbnail = false;
  ranges.hasScreenNail = false;
  ranges.hasAudio = false;
  ranges.audioCount = 0;
  if (list) {
    Listing listing = {0};
    findRanges(file, blockEnd, &segments, OUT_ALL, &ranges, &listing);
    printListing(arg, file, blockEnd, size, eoi, &listing);
    return true;
  }
  findRanges(file, blockEnd, &segments, wanted, &ranges, NULL);

  char path[PATH_MAX];
  bool ok = true;
  if (wanted & OUT_PRIMARY) {
    /* FF D8 goes over the block's last two bytes for the one contiguous
     * write (which copies faster than a writev of 2 + n bytes), and they
     * come back for the outputs that lie in the block. */
    uint8_t* const soi = buffer + blockEnd - 2;
    const uint8_t kept[2] = {soi[0], soi[1]};
    soi[0] = 0xFF;
    soi[1] = 0xD8;
    const struct iovec primary = {soi, have - blockEnd + 2};
    const Rest rest = {fd, have, size - have};
    ok &= outputPath(path, sizeof path, dir, arg, "_p.jpg") && writeFileAndRest(path, &primary, 1, copy ? &rest : NULL);
    if (copy) close(fd);
    soi[0] = kept[0];
    soi[1] = kept[1];
  }
  if (wanted & OUT_INFO) {
    const struct iovec text = {report, REPORT_BYTES};
    ok &= outputPath(path, sizeof path, dir, arg, ".txt") && writeFile(path, &text, 1);
  }
  if (ranges.hasScreenNail) {
    ok &= outputPath(path, sizeof path, dir, arg, "_s.jpg") && writeRange(path, buffer, ranges.screenNail);
  }
  if (ranges.hasThumbnail) {
    ok &= outputPath(path, sizeof path, dir, arg, "_t.rgb") && writeRange(path, buffer, ranges.thumbnail);
  }
  if (ranges.audioCount > 0) {
    static _Thread_local struct iovec parts[MAX_AUDIO_PIECES];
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

static bool parseOutputs(const char* text, unsigned* wanted) {
  static const char letters[] = "pista";
  *wanted = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const char* at = strchr(letters, *c);
    if (at == NULL) return false;
    *wanted |= 1u << (at - letters);
  }
  return *wanted != 0;
}

/* -r and -j: the work as a list of files, each with its output folder. */
typedef struct {
  char* path;
  const char* dir;
} Item;

typedef struct {
  Item* items;
  size_t count;
  size_t capacity;
} Items;

static bool addItem(Items* list, char* path, const char* dir) {
  if (list->count == list->capacity) {
    const size_t larger = list->capacity ? list->capacity * 2 : 1024;
    Item* grown = realloc(list->items, larger * sizeof *grown);
    if (grown == NULL) return false;
    list->items = grown;
    list->capacity = larger;
  }
  list->items[list->count].path = path;
  list->items[list->count].dir = dir;
  ++list->count;
  return true;
}

static bool isPhotoName(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot != NULL && (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0);
}

static int byName(const struct dirent** a, const struct dirent** b) { return strcmp((*a)->d_name, (*b)->d_name); }

/* The photos of one folder tree, as lumquist -r takes them: each folder's
 * files in byte-wise name order, a folder's files first, then its folders';
 * the outputs of IN/sub/x.jpg go into OUT/sub/, made here. One Items per
 * folder holding photos, appended to *folders. */
static bool walk(const char* in, const char* out, Items** folders, size_t* count) {
  struct dirent** names = NULL;
  const int n = scandir(in, &names, NULL, byName);
  if (n < 0) return fail(in, "cannot read the folder");
  bool ok = true;
  Items files = {0};
  char* outCopy = strdup(out);
  ok &= outCopy != NULL;
  for (int i = 0; ok && i < n; ++i) {
    char path[PATH_MAX];
    struct stat st;
    const char* name = names[i]->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (snprintf(path, sizeof path, "%s/%s", in, name) >= (int)sizeof path || stat(path, &st) != 0) continue;
    if (S_ISREG(st.st_mode) && isPhotoName(name)) {
      char* copy = strdup(path);
      ok &= copy != NULL && addItem(&files, copy, outCopy);
    }
  }
  if (files.count == 0) free(outCopy); /* a folder without photos gets no output folder */
  if (ok && files.count > 0) {
    if (mkdir(out, 0777) != 0 && errno != EEXIST) ok = fail(out, "cannot make the folder");
    Items* grown = realloc(*folders, (*count + 1) * sizeof *grown);
    if (grown == NULL) ok = false;
    else {
      *folders = grown;
      (*folders)[(*count)++] = files;
    }
  }
  for (int i = 0; ok && i < n; ++i) {
    char path[PATH_MAX];
    char sub[PATH_MAX];
    struct stat st;
    const char* name = names[i]->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (snprintf(path, sizeof path, "%s/%s", in, name) >= (int)sizeof path ||
        snprintf(sub, sizeof sub, "%s/%s", out, name) >= (int)sizeof sub || lstat(path, &st) != 0) {
      continue;
    }
    if (S_ISDIR(st.st_mode)) ok &= walk(path, sub, folders, count);
  }
  for (int i = 0; i < n; ++i) free(names[i]);
  free(names);
  return ok;
}

/* The files of all folders interleaved: the first of each folder, then the
 * second of each, and so on, so that the workers taking them in this order
 * spread over the folders. */
static bool interleave(Items* folders, size_t count, Items* all) {
  bool ok = true;
  for (size_t k = 0, left = 1; ok && left > 0; ++k) {
    left = 0;
    for (size_t f = 0; ok && f < count; ++f) {
      if (k >= folders[f].count) continue;
      ++left;
      ok &= addItem(all, folders[f].items[k].path, folders[f].items[k].dir);
    }
  }
  return ok;
}

static Items work;
static unsigned workWanted;
static atomic_size_t nextItem;
static atomic_int workStatus;

static void* worker(void* unused) {
  (void)unused;
  for (size_t i; (i = atomic_fetch_add(&nextItem, 1)) < work.count;) {
    if (!run(work.items[i].dir, work.items[i].path, workWanted, false)) atomic_store(&workStatus, 1);
  }
  /* A thread's own buffers are lost with it: freed here, so that the
   * sanitizers' leak check of the bench test passes. */
  free(buffer);
  free(piece);
  buffer = NULL;
  piece = NULL;
  capacity = 0;
  return NULL;
}

int main(int argc, char** argv) {
  const char* dir = ".";
  unsigned wanted = OUT_ALL;
  bool list = false;
  bool tree = false;
  long threads = 1;
  int opt;
  while ((opt = getopt(argc, argv, "+O:lo:Wj:r")) != -1) {
    char* end = NULL;
    if (opt == 'o') {
      dir = optarg;
    } else if (opt == 'W') {
      publish = true;
    } else if (opt == 'l') {
      list = true;
    } else if (opt == 'r') {
      tree = true;
    } else if (opt == 'j' && (threads = strtol(optarg, &end, 10)) >= 1 && threads <= 256 && *end == '\0') {
      continue;
    } else if (opt != 'O' || !parseOutputs(optarg, &wanted)) {
      optind = argc;
      break;
    }
  }
  if (optind >= argc || (list && (tree || threads > 1))) {
    fputs("usage: lumquist-io-floor [-O pista] [-l] [-W] [-j THREADS] [-r] [-o DIR] files or, with -r, folders...\n",
          stderr);
    return 2;
  }
  /* One write per buffer's worth of listing lines, not per line. */
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  makeReport(report);
  if (!tree && threads == 1) {
    int status = 0;
    for (int i = optind; i < argc; ++i) {
      if (!run(dir, argv[i], wanted, list)) status = 1;
    }
    return fflush(stdout) == 0 ? status : 1;
  }

  /* The parallel floor: the files (each folder's outputs into a folder of
   * their own, with -r) taken by THREADS workers one at a time in
   * interleaved order. */
  Items* folders = NULL;
  size_t count = 0;
  if (!tree && (folders = calloc(1, sizeof *folders)) != NULL) count = 1;
  for (int i = optind; i < argc; ++i) {
    if (tree ? !walk(argv[i], dir, &folders, &count) : count == 0 || !addItem(&folders[0], argv[i], dir)) return 1;
  }
  if (!interleave(folders, count, &work)) return 1;
  workWanted = wanted;
  pthread_t ids[256];
  long started = 0;
  for (; started + 1 < threads; ++started) {
    if (pthread_create(&ids[started], NULL, worker, NULL) != 0) break;
  }
  worker(NULL);
  for (long i = 0; i < started; ++i) pthread_join(ids[i], NULL);
  for (size_t f = 0; f < count; ++f) {
    if (tree) {
      for (size_t i = 0; i < folders[f].count; ++i) free(folders[f].items[i].path);
      if (folders[f].count > 0) free((char*)folders[f].items[0].dir);
    }
    free(folders[f].items);
  }
  free(folders);
  free(work.items);
  return atomic_load(&workStatus);
}
