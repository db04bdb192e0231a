/*
 * Checks how a JPEG is split into the APP segments at its front and the primary image, and how
 * those segments are then searched. One table of small inputs runs through both the memory and the
 * file reader; for larger files the memory reader's result serves as the reference for a file
 * reader that may stop after the head and leave the rest for later. The walks over a block are
 * tested on segments with cut headers and odd lengths. The Digita check starts from a valid APP1
 * segment and breaks one link at a time, with the sizes kept in agreement where a bound is under
 * test.
 */
#include <lumquist/container/marker_block.h>
#include <lumquist/container/primary_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <lumquist/container/result_code.h>

#include "container/maker_note.h"
#include "container/unread_primary_image.h"
#include "fixtures/exact_copies.h"
#include "fixtures/flashpix.h"
#include "fixtures/minimal_app1.h"
#include "fixtures/segments.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;
using fixtures::segment;

// One row serves the memory and the file test alike, so both readers must agree on the code and on
// the bytes. `block` and `primary` are not looked at when `code` is a failure.
struct SplitCase {
  const char* name;
  Bytes file;
  ResultCode code;
  Bytes block;    // expected on success
  Bytes primary;  // expected on success
};

// A block counts only if the two bytes of a non-APP marker follow it: app0 and a lone FF fail,
// while app0 and FF 00 succeed. Input that ends within or right behind the APP segments therefore
// gives ERR_NO_APP_MARKERS, the same code as a file without such segments.
std::vector<SplitCase> splitCases() {
  const Bytes app0 = segment(0xE0, filler(3));
  const Bytes app1 = segment(0xE1, filler(6));
  const Bytes app2a = segment(0xE2, filler(2));
  const Bytes app2b = segment(0xE2, {});
  const Bytes dqt = segment(0xDB, filler(4, 0x11));
  const Bytes fourApps = app0 + app1 + app2a + app2b;
  // The expected primary images start with these two bytes even where the file began with 00 00,
  // so they are put there by the reader and not copied from the input.
  const Bytes soi = {0xFF, 0xD8};
  return {
      {"four APP segments then DQT", soi + fourApps + dqt, RESULT_OK, fourApps, soi + dqt},
      {"first two bytes not FF D8", Bytes{0x00, 0x00} + app0 + dqt, RESULT_OK, app0, soi + dqt},
      {"no APP segment", soi + dqt, ERR_NO_APP_MARKERS, {}, {}},
      {"empty file", {}, ERR_NO_APP_MARKERS, {}, {}},
      {"one byte", {0xFF}, ERR_NO_APP_MARKERS, {}, {}},
      {"only the first two bytes", soi, ERR_NO_APP_MARKERS, {}, {}},
      {"ends in the first marker", {0xFF, 0xD8, 0xFF}, ERR_NO_APP_MARKERS, {}, {}},
      {"ends in a length field", soi + Bytes{0xFF, 0xE0, 0x00}, ERR_NO_APP_MARKERS, {}, {}},
      {"ends right after the last APP segment", soi + app0, ERR_NO_APP_MARKERS, {}, {}},
      {"ends inside the last APP segment", soi + app0 + Bytes{0xFF, 0xE1, 0x00, 0x10, 0x01}, ERR_NO_APP_MARKERS, {}, {}},
      {"ends in the marker behind the APP segments", soi + app0 + Bytes{0xFF}, ERR_NO_APP_MARKERS, {}, {}},
      {"length reaches far past the end", soi + Bytes{0xFF, 0xE0, 0xFF, 0xFF} + dqt, ERR_NO_APP_MARKERS, {}, {}},
      {"only EOI behind the APP segments", soi + app0 + Bytes{0xFF, 0xD9}, RESULT_OK, app0, {0xFF, 0xD8, 0xFF, 0xD9}},
      {"a non-APP marker right behind the APP segments ends the block", soi + app0 + Bytes{0xFF, 0x00},
       RESULT_OK, app0, {0xFF, 0xD8, 0xFF, 0x00}},
      {"APP segments behind a COM are not part of the block", soi + app0 + segment(0xFE, filler(2)) + app1 + dqt,
       RESULT_OK, app0, soi + segment(0xFE, filler(2)) + app1 + dqt},
      {"a length-2 segment is a normal segment", soi + app2b + app1 + dqt, RESULT_OK, app2b + app1, soi + dqt},
      {"APP15 belongs to the block", soi + segment(0xEF, filler(1)) + dqt, RESULT_OK, segment(0xEF, filler(1)),
       soi + dqt},
      // A length of 0 steps by 2 onto the length field itself (00 00, not an APP marker).
      {"length 0 steps by two", soi + Bytes{0xFF, 0xE0, 0x00, 0x00} + app1 + dqt, RESULT_OK, {0xFF, 0xE0},
       soi + Bytes{0x00, 0x00} + app1 + dqt},
      // A length of 1 steps by 3, onto 01 FF.
      {"length 1 steps by three", soi + Bytes{0xFF, 0xE0, 0x00, 0x01} + dqt, RESULT_OK, {0xFF, 0xE0, 0x00},
       soi + Bytes{0x01} + dqt},
  };
}

// The ASSERT leaves only this function, so the caller's loop goes on to the next case after a
// mismatch.
void expectSplit(const SplitCase& c, ResultCode code, const MarkerBlockFile& out) {
  ASSERT_EQ(code, c.code);
  if (code != RESULT_OK) {
    EXPECT_EQ(out.storage, nullptr);  // nothing handed out
    return;
  }
  EXPECT_EQ(fixtures::bytesOf(out.markerBlock), c.block);
  // Block and primary image together are as long as the file: FF D8 just moves from the front to
  // the place between the block and the rest.
  EXPECT_EQ(fixtures::bytesOf(out.primaryImage), c.primary);
  // One allocation: the primary image directly follows the block.
  EXPECT_EQ(out.markerBlock.data() + out.markerBlock.size(), out.primaryImage.data());
}

TEST(ReadMarkerBlock, SplitsBytesInMemory) {
  for (const SplitCase& c : splitCases()) {
    SCOPED_TRACE(c.name);
    // A new object for each case; a reused one could still hold the storage of an earlier success
    // and spoil the null check.
    MarkerBlockFile out;
    // `out` is passed by reference, so the helper sees what the call filled in, in whatever order
    // the arguments are evaluated.
    expectSplit(c, readMarkerBlock(ByteView(c.file), true, out), out);
  }
}

TEST(ReadMarkerBlock, SplitsFilesLikeBytes) {
  fixtures::TempDir dir;
  for (const SplitCase& c : splitCases()) {
    SCOPED_TRACE(c.name);
    // The same name is used for each case, so the file of the case before is overwritten.
    const std::string path = dir.file("in.jpg");
    fixtures::writeFile(path, c.file);
    MarkerBlockFile out;
    expectSplit(c, readMarkerBlock(path, true, out), out);
  }
}

TEST(ReadMarkerBlock, LeavesThePrimaryImageOutUnlessWanted) {
  const Bytes block = segment(0xE1, filler(4));
  const Bytes file = Bytes{0xFF, 0xD8} + block + Bytes{0xFF, 0xD9};
  MarkerBlockFile out;
  // Not wanting the primary image affects only that part: the block is delivered, and the marker
  // behind it must still be found for the call to succeed.
  ASSERT_EQ(readMarkerBlock(ByteView(file), false, out), RESULT_OK);
  EXPECT_EQ(fixtures::bytesOf(out.markerBlock), block);
  EXPECT_TRUE(out.primaryImage.empty());
}

TEST(ReadMarkerBlock, RefusesWhatIsNotARegularFile) {
  fixtures::TempDir dir;
  MarkerBlockFile out;
  // Reading reports a missing file with ERR_CANT_OPEN, the code a directory gets too;
  // insertMarkerBlock tells the two apart with ERR_CANT_STAT.
  EXPECT_EQ(readMarkerBlock(dir.file("missing.jpg"), true, out), ERR_CANT_OPEN);
  EXPECT_EQ(readMarkerBlock(dir.utf8(), true, out), ERR_CANT_OPEN);
  EXPECT_EQ(out.storage, nullptr);
}

// Lengths are 64-bit: a file of 4 GiB and more loads, and only its head is
// read, even when the primary image is wanted.
TEST(ReadMarkerBlock, ReadsTheHeadOfAFileOf4GiBAndMore) {
  fixtures::TempDir dir;
  const std::string path = dir.file("huge.jpg");
  // The head is 12 bytes: FF D8, a segment of 8 and FF DB, the non-APP marker that ends the block.
  const Bytes head = Bytes{0xFF, 0xD8} + segment(0xE1, filler(4)) + Bytes{0xFF, 0xDB};
  fixtures::writeFile(path, head);
  // Sparse: the bytes behind the head take no room.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 1024;
  // The added bytes read as zeros, which matters for the end-of-image test below.
  std::filesystem::resize_file(path, size);
  MarkerBlockFile out;
  ASSERT_EQ(readMarkerBlock(path, true, out), RESULT_OK);
  // All but the last two bytes of the head, 10 bytes, are FF D8 and the block. The rest of the
  // file plus a new FF D8 is the primary image: 4294968320 - 10 + 2 = 4294968312, which a 32-bit
  // length could not hold.
  EXPECT_EQ(out.primaryImageLength, size - (head.size() - 2) + 2);
  // Empty although it was asked for: the length is known, but the bytes stay in the file, which
  // `unread` stands for.
  EXPECT_TRUE(out.primaryImage.empty());
  ASSERT_NE(out.unread, nullptr);
  // Starts as true so that the false expected below must come from the call; the file ends in
  // zeros, not in FF D9.
  bool endsWithEoi = true;
  ASSERT_EQ(primaryImageEndsWithEoi(out, endsWithEoi), RESULT_OK);
  EXPECT_FALSE(endsWithEoi);
}

// --- reading a file's head

// APP15 segments that fill exactly `n` bytes (0, or at least 4).
Bytes appSpan(std::size_t n) {
  Bytes out;
  while (n > 0) {
    // 60000 keeps the length well under the 65535 that the two-byte length field can hold.
    std::size_t take = std::min<std::size_t>(n, 60000);
    // A segment needs at least 4 bytes for its marker and length, so a rest of 1 to 3 could not be
    // filled. For n = 60002 the first segment shrinks to 59996 and leaves 6 instead of 2.
    if (n - take != 0 && n - take < 4) take -= 4;
    out = out + segment(0xEF, filler(take - 4, 0x33));
    n -= take;
  }
  return out;
}

// FF D8, APP segments with a segment boundary at `boundary` and the block
// end at `end`, then a DQT and filler up to `size` bytes (FF D9 last).
Bytes fileWithBlock(std::size_t boundary, std::size_t end, std::size_t size) {
  // The FF D8 in front takes two bytes, hence `boundary - 2`. Both spans must be 0 or at least 4;
  // with boundary and end at 2 both are empty and the file has no APP segment.
  const Bytes head = Bytes{0xFF, 0xD8} + appSpan(boundary - 2) + appSpan(end - boundary);
  // The 10 bytes are the DQT segment (8) and the final FF D9 (2). `size` must be at least `end +
  // 10`, or the unsigned subtraction wraps around.
  return head + segment(0xDB, filler(4, 0x11)) + filler(size - head.size() - 10, 0x5A) + Bytes{0xFF, 0xD9};
}

TEST(ReadMarkerBlock, ReadsTheHeadAndMoreOnlyWhileTheBlockGoesOn) {
  // The cases are placed relative to this constant, so they stay on the edges of the first read if
  // its size changes.
  constexpr std::size_t head = kHeadReadSize;
  struct Case {
    const char* name;
    Bytes file;
  };
  // Each position splits something else at the head's end. An end marker at head - 2 just fits, at
  // head - 1 it is cut in half, and at head it is wholly outside. A segment that starts at head -
  // 3 has its marker inside and its length field split.
  const Case cases[] = {
      {"block well inside the head", fileWithBlock(500, 1000, 3 * head)},
      {"end marker in the head's last two bytes", fileWithBlock(500, head - 2, 3 * head)},
      {"end marker across the head's end", fileWithBlock(500, head - 1, 3 * head)},
      {"block ends where the head ends", fileWithBlock(500, head, 3 * head)},
      {"length field across the head's end", fileWithBlock(head - 3, head + 100, 3 * head)},
      {"marker across the head's end", fileWithBlock(head - 1, head + 100, 3 * head)},
      {"block of several heads", fileWithBlock(500, 5 * head + 7, 8 * head)},
      {"the file ends soon after a block beyond the head", fileWithBlock(500, head + 2, head + 40)},
      {"file ends inside a segment beyond the head",
       Bytes{0xFF, 0xD8} + appSpan(2 * head) + Bytes{0xFF, 0xEF, 0x10, 0x00} + filler(20)},
      {"no APP segment", fileWithBlock(2, 2, 3 * head)},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("in.jpg");
    fixtures::writeFile(path, c.file);
    MarkerBlockFile expected;
    // The memory reader has all bytes at hand, so its code and parts are what the file reader must
    // arrive at, however much it reads.
    const ResultCode code = readMarkerBlock(ByteView(c.file), true, expected);
    MarkerBlockFile whole;
    ASSERT_EQ(readMarkerBlock(path, true, whole), code);
    MarkerBlockFile out;
    ASSERT_EQ(readMarkerBlock(path, false, out), code);
    // For the files without a usable block, equal codes are all there is to compare.
    if (code != RESULT_OK) continue;

    EXPECT_EQ(fixtures::bytesOf(whole.primaryImage), fixtures::bytesOf(expected.primaryImage));
    // With the primary image wanted, files of these sizes are loaded completely, so nothing
    // remains to be read.
    EXPECT_EQ(whole.unread, nullptr);
    EXPECT_EQ(fixtures::bytesOf(out.markerBlock), fixtures::bytesOf(expected.markerBlock));
    // The length is right even if the bytes were not loaded, and it includes the FF D8 put in
    // front.
    EXPECT_EQ(out.primaryImageLength, expected.primaryImage.size());
    // The block's end as an offset in the file, behind the two leading bytes.
    const std::size_t end = 2 + expected.markerBlock.size();
    // The reader may have come to the end of a short file anyway and then hands out the image
    // unasked; the checks on a partial read do not apply to it.
    if (!out.primaryImage.empty()) {
      // Read whole anyway: nothing is left open.
      EXPECT_EQ(fixtures::bytesOf(out.primaryImage), fixtures::bytesOf(expected.primaryImage));
      EXPECT_EQ(out.unread, nullptr);
      continue;
    }
    ASSERT_NE(out.unread, nullptr);
    // What was read: the head, or at most twice what the walk needed.
    const std::size_t read = end + out.unread->head.size();
    // The end marker fits into the head here, so one read must do and nothing more may be fetched.
    if (end + 2 <= head) {
      EXPECT_EQ(read, head);
    }
    // For a block that ends exactly where the head does, this allows 2 * head + 8 bytes, less than
    // the 3 * head of the file, so reading it whole would fail the test.
    EXPECT_LE(read, std::max(head, 2 * (end + 4)));
    const Bytes primary = fixtures::bytesOf(expected.primaryImage);
    ASSERT_TRUE(out.unread->file.isOpen());
    // The file's bytes from the block's end on, without the FF D8 in front.
    EXPECT_EQ(fixtures::bytesOf(out.unread->head),
              Bytes(primary.begin() + 2, primary.begin() + 2 + std::ssize(out.unread->head)));

    ByteView image;
    // This call fetches what is left in the file and puts it behind the bytes already held, so the
    // caller gets the same image as from a full read.
    ASSERT_EQ(getPrimaryImage(out, image), RESULT_OK);
    EXPECT_EQ(fixtures::bytesOf(image), primary);
    EXPECT_FALSE(out.unread->file.isOpen());
    // Read once; the file is closed and the image stays.
    ASSERT_EQ(getPrimaryImage(out, image), RESULT_OK);
    EXPECT_EQ(fixtures::bytesOf(image), primary);
  }
}

// --- walks over a block

TEST(SegmentWalk, SegmentIsCutToItsDeclaredEndAndTheBlock) {
  // The first segment takes bytes 0 to 9. The second starts at 10 and has only 5 bytes, although
  // its length field says 16.
  const Bytes block = segment(0xE1, filler(6)) + Bytes{0xFF, 0xE2, 0x00, 0x10, 0x01};
  struct Case {
    const char* name;
    std::uint64_t at;
    bool found;
    std::size_t size;       // of the segment's bytes
    // The end that the length field claims, which may lie behind the block; `size` is what remains
    // after the cut to the block.
    std::uint64_t declaredEnd;
    bool whole;
  };
  // For offset 10 the declared end is 10 + 2 + 16 = 28, while the block stops at 15, so 5 bytes
  // are given and the segment is not whole. At offset 12 only 3 bytes remain, fewer than the 4 of
  // marker and length.
  const Case cases[] = {
      {"inside the block", 0, true, 10, 10, true},
      // The length field claims 16 bytes behind the marker; the block holds 3.
      {"running past the block end", 10, true, 5, 28, false},
      {"header cut by the block end", 12, false, 0, 0, false},
      {"offset past the block", 1u << 20, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = segmentAt(ByteView(block), c.at);
    ASSERT_EQ(s.has_value(), c.found);
    if (!s) continue;
    EXPECT_EQ(s->offset, c.at);
    // The segment is a view into the block, not a copy, so the block must outlive it.
    EXPECT_EQ(s->bytes.data(), block.data() + c.at);
    EXPECT_EQ(s->bytes.size(), c.size);
    EXPECT_EQ(s->declaredEnd, c.declaredEnd);
    // The length field counts itself but not the marker, which is the 2 taken off: 10 - 0 - 2 = 8
    // for the first segment.
    EXPECT_EQ(s->lengthField(), c.declaredEnd - c.at - 2);
    EXPECT_EQ(s->whole(), c.whole);
  }
  // Length 0: the segment is its marker alone.
  const auto empty = segmentAt(ByteView(Bytes{0xFF, 0xE0, 0x00, 0x00}), 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->marker, 0xFFE0);
  // 2 + 0 = 2: the length field lies outside the segment although its bytes were read to get
  // there.
  EXPECT_EQ(empty->bytes.size(), 2u);
  EXPECT_TRUE(empty->whole());
}

TEST(SegmentWalk, FindApp1) {
  const Bytes app0 = segment(0xE0, filler(3));
  const Bytes app1 = segment(0xE1, filler(5));
  struct Case {
    const char* name;
    Bytes block;
    std::optional<std::size_t> at;
  };
  // The walk goes from segment to segment and gives up at the first marker that is not APP, so an
  // APP1 behind a DQT is not found.
  const Case cases[] = {
      {"second segment", app0 + app1, app0.size()},
      {"first of two", app1 + app1, 0},
      {"none among APP0 and APP2", app0 + fixtures::flashPixSegment(1, 5), std::nullopt},
      {"behind a non-APP marker", app0 + segment(0xDB, {}) + app1, std::nullopt},
      {"header cut by the block end", app0 + Bytes{0xFF, 0xE1, 0x00}, std::nullopt},
      {"empty block", {}, std::nullopt},
      // Lengths below 2 step by 2 or 3 bytes, onto bytes that end the walk.
      {"behind a length-0 segment", Bytes{0xFF, 0xE0, 0x00, 0x00} + app1, std::nullopt},
      {"behind a length-1 segment", Bytes{0xFF, 0xE0, 0x00, 0x01} + app1, std::nullopt},
      // The returned segment is not tested against the block end.
      {"segment longer than the block", app0 + Bytes{0xFF, 0xE1, 0x10, 0x00}, app0.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value that no case has as its length; it must survive where no APP1 is found.
    std::uint16_t length = 0xBEEF;
    EXPECT_EQ(findApp1(ByteView(c.block), length), c.at);
    if (c.at) EXPECT_EQ(length, load16(ByteView(c.block), *c.at + 2, Endian::big));
    else EXPECT_EQ(length, 0xBEEF);
  }
}

// The first argument of flashPixSegment is the type byte at offset 10, 1 for a contents list and 2
// for a stream; the second is the 16-bit number at offsets 11 and 12. Both must match, so the list
// with the number 3 is passed over.
TEST(SegmentWalk, FindStreamSegmentTakesTheFirstMatch) {
  const Bytes s1 = fixtures::flashPixSegment(2, 1);
  const Bytes s3 = fixtures::flashPixSegment(2, 3);
  const Bytes list3 = fixtures::flashPixSegment(1, 3);  // a contents list with 3 entries is no stream
  const Bytes block = list3 + s1 + s3 + s3;
  // s3 is in the block twice; the result is the offset of the first, right behind the list and s1.
  EXPECT_EQ(findStreamSegment(ByteView(block), 3), list3.size() + s1.size());
  EXPECT_EQ(findStreamSegment(ByteView(block), 1), list3.size());
  EXPECT_EQ(findStreamSegment(ByteView(block), 2), std::nullopt);
  // Type byte inside the block, index behind its end: no match.
  const Bytes cut = Bytes(s3.begin(), s3.begin() + 12);
  // 12 bytes hold the type byte and only the first half of the index, so the number cannot be
  // compared.
  EXPECT_EQ(findStreamSegment(ByteView(cut), 3), std::nullopt);
  EXPECT_EQ(findStreamSegment(ByteView(Bytes(s3.begin(), s3.begin() + 10)), 3), std::nullopt);
  // APP1 with the same bytes at offsets 10..12 is no FlashPix segment.
  Bytes app1 = s3;
  // Only the marker byte changes, so a search that looked at the type and the index alone would
  // still report a match.
  app1[1] = 0xE1;
  EXPECT_EQ(findStreamSegment(ByteView(app1), 3), std::nullopt);
}

TEST(SegmentWalk, ContentsListCount) {
  const Bytes app1 = segment(0xE1, filler(8));
  struct Case {
    const char* name;
    Bytes block;
    // -1 stands for no count, which keeps it apart from a list that really has 0 entries.
    int count;
    // Kept apart from the count because a list can be found while its count cannot be read: in the
    // 12-byte block the type byte at 10 is there, but the count needs bytes 11 and 12.
    bool listFound;
  };
  const Case cases[] = {
      {"no contents list", app1 + fixtures::flashPixSegment(2, 5), -1, false},
      {"five entries", app1 + fixtures::flashPixSegment(2, 1) + fixtures::flashPixSegment(1, 5), 5, true},
      {"first contents list counts", fixtures::flashPixSegment(1, 4) + fixtures::flashPixSegment(1, 5), 4, true},
      {"zero entries", fixtures::flashPixSegment(1, 0), 0, true},
      {"largest count", fixtures::flashPixSegment(1, 0xFFFF), 65535, true},
      // The type byte is the block's second-to-last byte: the count cannot be read.
      {"count field behind the block end", Bytes{0xFF, 0xE2, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0x01, 0x00}, -1, true},
      {"type byte behind the block end", Bytes{0xFF, 0xE2, 0x00, 0x10, 0, 0, 0, 0, 0, 0}, -1, false},
      {"empty block", {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getContentsListCount(ByteView(c.block)), c.count);
    EXPECT_EQ(findContentsListSegment(ByteView(c.block)).has_value(), c.listFound);
  }
}

// --- the Digita check

using DigitaApp1 = fixtures::MinimalApp1;

TEST(IsDigitaImage, AcceptsARecordOfMatchingSizeInBothByteOrders) {
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    // The fixture's record is 120 bytes long unless a size is given, and its size field agrees
    // with the MakerNote count; that agreement is what the check accepts.
    const Bytes s = fixtures::minimalApp1(order);
    EXPECT_TRUE(isDigitaImage(ByteView(s)));
    // The view may run on behind the segment (to the block end).
    EXPECT_TRUE(isDigitaImage(ByteView(s + filler(50))));
    // The smallest record that has a size field.
    EXPECT_TRUE(isDigitaImage(ByteView(fixtures::minimalApp1(order, 8))));
  }
}

TEST(IsDigitaImage, RejectsWhatItCannotFollowInsideTheSegment) {
  using fixtures::put16;
  using fixtures::put32;
  using F = RecordFault;
  struct Case {
    const char* name;
    void (*change)(Bytes&, Endian order);
    // The step at which the check gave up. A rejection for another reason would not prove that the
    // intended bound is tested.
    RecordFault fault;
  };
  constexpr auto makerNote = DigitaApp1::kMakerNoteEntry;
  // Each row breaks a single link of the chain from the marker through IFD0 and the Exif IFD to
  // the MakerNote and its size field. The segment's length field does not count the marker, so
  // s.size() - 2 is its right value and s.size() - 3 is one short, which cuts the record's last
  // byte.
  const Case cases[] = {
      {"not an APP1 marker", [](Bytes& s, Endian) { s[1] = 0xE0; }, F::notApp1},
      {"imageInfoSize one more", [](Bytes& s, Endian) { put32(s, DigitaApp1::kMakerNote + 4, 121, Endian::big); },
       F::sizeMismatch},
      {"imageInfoSize one less", [](Bytes& s, Endian) { put32(s, DigitaApp1::kMakerNote + 4, 119, Endian::big); },
       F::sizeMismatch},
      // Read big-endian whatever the TIFF order: a little-endian size field does not match.
      {"imageInfoSize in TIFF order", [](Bytes& s, Endian) { put32(s, DigitaApp1::kMakerNote + 4, 120, Endian::little); },
       F::sizeMismatch},
      {"no Exif IFD pointer", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kExifPointer, 0x8768, o); },
       F::noExifPointer},
      {"no MakerNote", [](Bytes& s, Endian o) { put16(s, makerNote, 0x927D, o); }, F::noMakerNote},
      // Each of these would pass the size test if its bound were not checked.
      {"MakerNote of 7 bytes",
       [](Bytes& s, Endian o) {
         // The size field is in bytes 4 to 7 of the record, so 8 bytes are the minimum. Count and
         // size field both say 7 and would pass as equal.
         put32(s, makerNote + 4, 7, o);
         put32(s, DigitaApp1::kMakerNote + 4, 7, Endian::big);
       },
       F::makerNoteTooShort},
      {"MakerNote count one past the segment",
       [](Bytes& s, Endian o) {
         // The segment has room for 120 bytes from the record's start, so with 121 the last byte
         // is outside; equal numbers in both places leave only the bound to object.
         put32(s, makerNote + 4, 121, o);
         put32(s, DigitaApp1::kMakerNote + 4, 121, Endian::big);
       },
       F::makerNoteOutside},
      {"MakerNote offset one past the segment",
       [](Bytes& s, Endian o) {
         // The record moves on by one byte, so its size field is now looked for at 5 instead of 4.
         // Writing 120 there makes the sizes agree and leaves the end, one byte past the segment,
         // as the only fault.
         put32(s, makerNote + 8, DigitaApp1::kMakerNoteTiff + 1, o);
         put32(s, DigitaApp1::kMakerNote + 5, 120, Endian::big);
       },
       F::makerNoteOutside},
      {"MakerNote offset near 2^32", [](Bytes& s, Endian o) { put32(s, makerNote + 8, 0xFFFFFFFC, o); },
       F::makerNoteOutside},
      {"MakerNote count near 2^32", [](Bytes& s, Endian o) { put32(s, makerNote + 4, 0xFFFFFFFF, o); },
       F::makerNoteOutside},
      {"Exif IFD offset near 2^32", [](Bytes& s, Endian o) { put32(s, DigitaApp1::kExifPointer + 8, 0xFFFFFFFE, o); },
       F::exifIfdOutside},
      {"Exif IFD count near 2^16", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kExifIfd, 0xFFFF, o); },
       F::exifIfdOutside},
      {"IFD0 count near 2^16", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kIfd0, 0xFFFE, o); }, F::ifd0Outside},
      // The segment's own length field bounds every read, whatever the view holds.
      {"length field one short", [](Bytes& s, Endian) { put16(s, 2, static_cast<std::uint16_t>(s.size() - 3), Endian::big); },
       F::makerNoteOutside},
      {"length field too short for the TIFF mark", [](Bytes& s, Endian) { put16(s, 2, 9, Endian::big); }, F::noTiffHeader},
  };
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (order == Endian::little ? "II: " : "MM: ") << c.name);
      Bytes s = fixtures::minimalApp1(order);
      c.change(s, order);
      // The fault names the reason and isDigitaImage gives just yes or no; both are asked so that
      // they cannot drift apart.
      EXPECT_EQ(digitaImageFault(ByteView(s)), c.fault);
      EXPECT_FALSE(isDigitaImage(ByteView(s)));
    }
  }
}

TEST(IsDigitaImage, RejectsAViewShorterThanTheSegment) {
  for (const Endian order : {Endian::little, Endian::big}) {
    const Bytes s = fixtures::minimalApp1(order);
    fixtures::forEachExactPrefix(s, [&](ByteView prefix) {
      // The record ends with the segment, so a view with even one byte less cuts it and only the
      // full length may pass.
      EXPECT_EQ(isDigitaImage(prefix), prefix.size() == s.size()) << prefix.size();
    });
  }
}

TEST(IsDigitaImage, ReadsAnyMarkOtherThanIIBigEndian) {
  Bytes s = fixtures::minimalApp1(Endian::big);
  // Bytes 10 and 11 are the byte order mark, behind the marker (2), the length (2) and the six
  // bytes of the Exif identifier. The rest of the segment stays big-endian, so it can still be
  // followed with 00 00 here.
  s[10] = 0x00;
  s[11] = 0x00;
  EXPECT_TRUE(isDigitaImage(ByteView(s)));
  s[10] = s[11] = 0x49;  // now read little-endian: the counts no longer make sense
  EXPECT_FALSE(isDigitaImage(ByteView(s)));
}

}  // namespace
}  // namespace lumquist
