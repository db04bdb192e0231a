// Hostile input through the command line: each row takes a good Digita file,
// changes one field (the row's name says which), runs the real program on it
// in a fresh directory, and checks the exact messages, the exit status (1 for
// any load or save failure) and which output files are left behind. Rows that
// lower the file-size limit or drop root's privileges do so in the child
// before exec. The input files are never modified: their bytes and times are
// compared before and after the whole table.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumquist/container/bytes.h>
#include <lumquist/container/jpeg_edit.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/result_code.h>

#include "fixtures/block_readers.h"
#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"
#include "fixtures/exif_builder.h"
#include "fixtures/image_info_record.h"
#include "fixtures/jpeg_parts.h"
#include "fixtures/posix/run_limits.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace {

using lumquist::ByteView;
using lumquist::Endian;

namespace fx = lumquist::fixtures;
namespace fs = std::filesystem;
using fx::Bytes;
using fx::Ifd;
using fx::JpegParts;
using fx::PropertySetAt;

// ---------------------------------------------------------------- the good file

// Small parts so that a lying 16-bit length reaches past the file; the sound
// note spans several segments, and its run is the last of the marker block.
fx::DigitaFile goodFile(Endian order, const std::function<void(fx::DigitaFileRecipe&)>& change = {}) {
  fx::DigitaFileRecipe recipe;
  recipe.tiffOrder = order;
  recipe.audioPayloadPerSegment = 256;
  if (change) change(recipe);
  return fx::buildDigitaFile(recipe);
}

// A recipe change that gives the APP1 segment a lying field.
std::function<void(fx::DigitaFileRecipe&)> exif(std::function<void(fx::ExifBuilder&)> change) {
  return [change](fx::DigitaFileRecipe& r) { r.adjustExif = change; };
}

std::size_t audioStreamSegment(const JpegParts& p) {
  return p.streamIndex(fx::contentsIndexOf(p.segments[p.contentsListIndex()], "Audio Stream"));
}

Bytes& screenNailSegment(JpegParts& p) {
  return p.segments[p.streamIndex(fx::contentsIndexOf(p.contentsList(), "Screen Nail"))];
}

void setLength(Bytes& segment, std::uint16_t length) { fx::put16(segment, 2, length, Endian::big); }

// A contents list of 5 entries whose first, of size 0, has a name of 16-bit
// units that never terminates; `tail` are the segment's last bytes.
Bytes unterminatedList(std::string_view name, std::initializer_list<std::uint8_t> tail = {}) {
  fx::ByteWriter entry;
  entry.fill(5);
  for (const char c : name) entry.u8(static_cast<std::uint8_t>(c)).u8(0);
  entry.raw(tail);
  return fx::contentsListSegmentRaw(5, entry.view());
}

// The outputs of the default run, in the order the program writes them.
constexpr const char* kPrimary = "_p.jpg";
constexpr const char* kReport = ".txt";
constexpr const char* kScreenNail = "_s.jpg";
constexpr const char* kThumbnail = "_t.rgb";
constexpr const char* kAudio = ".wav";
const std::vector<std::string> kAllOutputs = {kPrimary, kReport, kScreenNail, kThumbnail, kAudio};

std::vector<std::string> allBut(std::initializer_list<const char*> missing) {
  std::vector<std::string> left;
  for (const auto& s : kAllOutputs) {
    if (std::find_if(missing.begin(), missing.end(), [&](const char* m) { return s == m; }) == missing.end()) {
      left.push_back(s);
    }
  }
  return left;
}

// "{in}" in an expected text stands for the input argument.
std::string parseFailure(const std::string& message) { return message + "\nError parsing file, skipping: {in}\n"; }

std::string saveFailure(const std::string& suffix, const std::string& message, const std::string& dir = ".") {
  return "Error while saving " + dir + "/input" + suffix + "\n" + message + "\n";
}

const std::string kNotDigita = parseFailure("The image is not a Digita Image");
const std::string kNoAppMarkers = parseFailure("No App Markers found in the JPEG image.");
const std::string kApp1Null = parseFailure("App1 Marker is null. ");
const std::string kCorrupt = "App Markers are corrupt.";
const std::string kBadFormat = "Bad data format was specified.";

enum class Place {
  normal,            // input in its own directory, outputs into the current directory
  readOnlyOutput,    // outputs into a directory without write permission (-o ro)
  readOnlyInputDir,  // the input's directory has no write permission
  unreadableInput,   // the input file has no read permission
};

struct Row {
  std::string name;
  Endian order = Endian::little;
  std::function<void(fx::DigitaFileRecipe&)> recipe{};  // how the good file is built
  std::function<void(JpegParts&)> edit{};              // applied to the good file
  std::optional<Bytes> raw{};              // the whole input, in place of an edited good file
  bool directoryInput = false;
  std::vector<std::string> options{};
  std::string expectedOut{};
  int status = 0;
  std::vector<std::string> outputs{};  // suffixes of the files left in the output directory
  fx::RunOptions limits{};
  Place place = Place::normal;
};

std::vector<Row> hostileRows() {
  const auto both = [](Row row) {
    Row big = row;
    row.name += " (II)";
    big.name += " (MM)";
    big.order = Endian::big;
    return std::vector<Row>{row, big};
  };
  std::vector<Row> rows;
  const auto add = [&rows](std::vector<Row> more) { rows.insert(rows.end(), more.begin(), more.end()); };

  // ---- lengths of 0, 1 and 0xFFFF; segments that claim to run past the file
  // A length of 0 or 1 steps the walk 2 or 3 bytes on, into the segment's own
  // length field, where no APP marker stands: the block ends with APP1's
  // first bytes in it, too short for a segment header.
  add({{.name = "APP1 length 0", .recipe = exif([](fx::ExifBuilder& b) { b.lengthField(0); }),
        .expectedOut = kApp1Null, .status = 1}});
  add({{.name = "APP1 length 1", .recipe = exif([](fx::ExifBuilder& b) { b.lengthField(1); }),
        .expectedOut = kApp1Null, .status = 1}});
  // The same on the contents list: the block ends inside it, the image loads
  // without it (so without a sound note), and the primary image takes in the
  // segments behind.
  for (const std::uint8_t length : std::initializer_list<std::uint8_t>{0, 1}) {
    add({{.name = "contents-list length " + std::to_string(length),
          .edit = [length](JpegParts& p) { setLength(p.contentsList(), length); },
          .expectedOut = saveFailure(kScreenNail, "No index entry found for the screen nail."), .status = 1,
          .outputs = {kPrimary, kReport, kThumbnail}}});
  }
  // 0xFFFF reaches past the end of the (small) file: the walk never finds the block's end.
  add({{.name = "APP1 length 0xFFFF", .recipe = exif([](fx::ExifBuilder& b) { b.lengthField(0xFFFF); }),
        .expectedOut = kNoAppMarkers, .status = 1}});
  add({{.name = "last APP segment runs past the end of the file",
        .edit = [](JpegParts& p) {
          Bytes& last = p.segments.back();
          setLength(last, static_cast<std::uint16_t>(last.size() - 2 + p.rest.size() + 1));
        },
        .expectedOut = kNoAppMarkers, .status = 1}});
  add({{.name = "file ends right after its APP segments", .edit = [](JpegParts& p) { p.rest.clear(); },
        .expectedOut = kNoAppMarkers, .status = 1}});

  // ---- IFD counts, offsets and MakerNote counts near 2^16 and 2^32
  add(both({.name = "IFD0 entry count 0xFFFF", .recipe = exif([](fx::ExifBuilder& b) { b.entryCount(Ifd::ifd0, 0xFFFF); }),
            .expectedOut = kNotDigita, .status = 1}));
  add(both({.name = "Exif IFD offset 0xFFFFFFFF",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryValue(Ifd::ifd0, 0x8769, 0xFFFFFFFF); }),
            .expectedOut = kNotDigita, .status = 1}));
  // Offset + 2 wraps to 0 in 32-bit arithmetic.
  add(both({.name = "Exif IFD offset 0xFFFFFFFE",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryValue(Ifd::ifd0, 0x8769, 0xFFFFFFFE); }),
            .expectedOut = kNotDigita, .status = 1}));
  add(both({.name = "Exif IFD entry count 0xFFFF",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryCount(Ifd::exif, 0xFFFF); }),
            .expectedOut = kNotDigita, .status = 1}));
  add(both({.name = "MakerNote count 0xFFFFFFFF",
            .recipe = exif([](fx::ExifBuilder& b) { b.makerNoteCount(0xFFFFFFFF); }),
            .expectedOut = kNotDigita, .status = 1}));
  add(both({.name = "MakerNote offset 0xFFFFFFFC",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryValue(Ifd::exif, 0x927C, 0xFFFFFFFC); }),
            .expectedOut = kNotDigita, .status = 1}));
  // The size field agrees with the count, but 2^16 bytes cannot lie inside the segment.
  add(both({.name = "MakerNote count and record size 0x10000",
            .recipe = [](fx::DigitaFileRecipe& r) {
              r.makerNote = fx::RecordBuilder::realistic().set("imageInfoSize", 0x10000).bytes();
              r.adjustExif = [](fx::ExifBuilder& b) { b.makerNoteCount(0x10000); };
            },
            .expectedOut = kNotDigita, .status = 1}));
  // A MakerNote too short for the 1021-byte record passes the Digita check
  // (its size field matches) but gives no report.
  for (const std::uint32_t count : {8u, 1020u}) {
    add(both({.name = "MakerNote count and record size " + std::to_string(count),
              .recipe = [count](fx::DigitaFileRecipe& r) {
                r.makerNote = fx::RecordBuilder::realistic().set("imageInfoSize", count).bytes();
                r.adjustExif = [count](fx::ExifBuilder& b) { b.makerNoteCount(count); };
              },
              .expectedOut = saveFailure(kReport, kBadFormat), .status = 1, .outputs = allBut({kReport})}));
  }
  // Only the low 16 bits of IFD0's next-IFD offset count: IFD1 lies far beyond the segment.
  for (const std::uint32_t next : {0x0000FFFFu, 0xFFFFFFFFu}) {
    add(both({.name = "IFD1 offset " + std::to_string(next),
              .recipe = exif([next](fx::ExifBuilder& b) { b.ifd1Pointer(next); }),
              .expectedOut = saveFailure(kThumbnail, kCorrupt), .status = 1, .outputs = allBut({kThumbnail})}));
  }
  add(both({.name = "IFD1 entry count 0xFFFF",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryCount(Ifd::ifd1, 0xFFFF); }),
            .expectedOut = saveFailure(kThumbnail, kCorrupt), .status = 1, .outputs = allBut({kThumbnail})}));
  // The strip would start beyond the segment (a SHORT's 16 bits, a LONG's low 16 bits).
  add(both({.name = "StripOffsets 0xFFFF",
            .recipe = exif([](fx::ExifBuilder& b) { b.entryValue(Ifd::ifd1, 273, 0xFFFFFFFF); }),
            .expectedOut = saveFailure(kThumbnail, "No Thumb Nail found in the App Markers."), .status = 1,
            .outputs = allBut({kThumbnail})}));

  // ---- contents lists whose names never terminate
  // The list keeps its count of 5 (so the image still has a sound note) but
  // its first entry's name, which holds "Screen Nail", runs to the segment's
  // end without a terminating unit; the segments behind it hold zero bytes.
  add({{.name = "contents-list name never terminates",
        .edit = [](JpegParts& p) { p.contentsList() = unterminatedList("Screen Nail Audio Stream and more"); },
        .expectedOut = saveFailure(kScreenNail, "No index entry found for the screen nail.") +
                       saveFailure(kAudio, "No index entry found for the audio stream."),
        .status = 1, .outputs = allBut({kScreenNail, kAudio})}});
  // The same with the last unit cut in half.
  add({{.name = "contents-list name ends in half a unit",
        .edit = [](JpegParts& p) { p.contentsList() = unterminatedList("Screen Nail", {'x'}); },
        .expectedOut = saveFailure(kScreenNail, "No index entry found for the screen nail.") +
                       saveFailure(kAudio, "No index entry found for the audio stream."),
        .status = 1, .outputs = allBut({kScreenNail, kAudio})}});

  // ---- property-set offsets pointing backwards and far beyond the block
  // (32-bit offsets: "backwards" is an offset that wraps in 32-bit arithmetic)
  const auto screenNailFails = [](std::string name, std::function<void(PropertySetAt&)> change) {
    return Row{.name = std::move(name),
               .edit = [change](JpegParts& p) {
                 PropertySetAt set{screenNailSegment(p)};
                 change(set);
               },
               .expectedOut = saveFailure(kScreenNail, kCorrupt), .status = 1,
               .outputs = allBut({kScreenNail})};
  };
  add({screenNailFails("stream offset far beyond the block",
                       [](PropertySetAt& s) { fx::put32(s.segment, 13, 0x7FFFFFFF, Endian::big); }),
       screenNailFails("stream offset backwards", [](PropertySetAt& s) { fx::put32(s.segment, 13, 0xFFFFFFF0, Endian::big); }),
       screenNailFails("section offset backwards", [](PropertySetAt& s) { s.setLe32(s.start() + fx::kPropertySetSectionOffsetField, 0xFFFFFFD0); }),
       screenNailFails("section offset far beyond the block",
                       [](PropertySetAt& s) { s.setLe32(s.start() + fx::kPropertySetSectionOffsetField, 0x7FFFFFFF); }),
       screenNailFails("property count 0xFFFFFFFF",
                       [](PropertySetAt& s) { s.setLe32(s.section() + 4, 0xFFFFFFFF); }),
       screenNailFails("JPEG value offset backwards",
                       [](PropertySetAt& s) { s.setLe32(s.tableEntry(7) + 4, 0xFFFFFFF8); }),
       screenNailFails("JPEG value offset far beyond the block",
                       [](PropertySetAt& s) { s.setLe32(s.tableEntry(7) + 4, 0x7FFFFFFF); }),
       screenNailFails("JPEG byte count 0xFFFFFFFF", [](PropertySetAt& s) {
         const std::size_t value = s.section() + s.le32(s.tableEntry(7) + 4);
         s.setLe32(value + 4, 0xFFFFFFFF);
       })});

  // ---- sound-note runs that stop at the end of the block
  const auto audioFails = [](std::string name, const std::string& message) {
    return Row{.name = std::move(name), .expectedOut = saveFailure(kAudio, message), .status = 1,
               .outputs = allBut({kAudio})};
  };
  const auto entitySize = [](std::function<std::uint32_t(const fx::DigitaFileRecipe&)> size) {
    return [size](fx::DigitaFileRecipe& r) { r.audioEntitySize = size(r); };
  };
  {
    Row more = audioFails("sound note wants one byte more than the block holds", kBadFormat);
    more.recipe = entitySize([](const fx::DigitaFileRecipe& r) {
      return static_cast<std::uint32_t>(fx::kSoundHeaderSize + r.soundNote.size() + 1);
    });
    Row huge = audioFails("sound note entity size 0xFFFFFFFF", kBadFormat);
    huge.recipe = entitySize([](const fx::DigitaFileRecipe&) { return 0xFFFFFFFFu; });
    Row small = audioFails("sound note entity size below its header", kBadFormat);
    small.recipe = entitySize([](const fx::DigitaFileRecipe&) { return 27u; });
    // The run's second segment is APP3: the run is broken while bytes are still wanted.
    Row broken = audioFails("sound note run broken by an APP3 segment", kCorrupt);
    broken.edit = [](JpegParts& p) {
      const std::size_t first = audioStreamSegment(p);
      ASSERT_LT(first + 1, p.segments.size());
      p.segments[first + 1][1] = 0xE3;
    };
    add({more, huge, small, broken});
  }
  // The run ending exactly at the block's end with the last wanted byte is no failure.
  add({{.name = "sound note run ends exactly at the block end", .outputs = kAllOutputs}});

  // ---- inputs that are no JPEG file at all
  add({{.name = "directory as input", .directoryInput = true,
        .expectedOut = "Skipping folder (use -r to walk it): {in}\n", .status = 1}});
  add({{.name = "empty file", .raw = Bytes{}, .expectedOut = kNoAppMarkers, .status = 1}});
  add({{.name = "1-byte file", .raw = Bytes{0xFF}, .expectedOut = kNoAppMarkers, .status = 1}});
  add({{.name = "start-of-image marker only", .raw = Bytes{0xFF, 0xD8}, .expectedOut = kNoAppMarkers, .status = 1}});
  add({{.name = "file ends inside the first marker", .raw = Bytes{0xFF, 0xD8, 0xFF}, .expectedOut = kNoAppMarkers,
        .status = 1}});

  // ---- read-only directories (root ignores permission bits: these rows run as nobody)
  {
    std::string out;
    for (const auto& s : kAllOutputs) out += saveFailure(s, "Can't open the file.", "ro");
    add({{.name = "output into a read-only directory", .options = {"-o", "ro"}, .expectedOut = out, .status = 1,
          .limits = {.dropPrivileges = true}, .place = Place::readOnlyOutput}});
  }
  add({{.name = "input in a read-only directory", .outputs = kAllOutputs, .limits = {.dropPrivileges = true},
        .place = Place::readOnlyInputDir}});
  add({{.name = "input without read permission", .expectedOut = parseFailure("Can't open the file."), .status = 1,
        .limits = {.dropPrivileges = true}, .place = Place::unreadableInput}});

  // ---- full disks: every write fails once the file-size limit is reached
  struct FullDisk {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> outputs;  // in the order they are written
  };
  const std::vector<FullDisk> fullDisks = {
      {"file-size limit", {}, kAllOutputs},
      {"file-size limit, properties report", {"-j"}, {kPrimary, ".properties", kScreenNail, kThumbnail, kAudio}},
      {"file-size limit, JSON report and PNG thumbnail", {"--json", "--thumbnail-png"},
       {kPrimary, ".json", kScreenNail, kThumbnail, "_t.png", kAudio}},
  };
  for (const FullDisk& disk : fullDisks) {
    std::string out;
    for (const auto& s : disk.outputs) out += saveFailure(s, "Bad write to the file.");
    add({{.name = disk.name, .options = disk.options, .expectedOut = out, .status = 1, .limits = {.fileSize = 1}}});
  }
  return rows;
}

// The bytes each output must hold when it is written from `input`.
std::map<std::string, Bytes> expectedOutputs(const fx::DigitaFile& good, const Bytes& input) {
  const JpegParts parts = fx::splitJpeg(input);
  Bytes primary{0xFF, 0xD8};
  primary.insert(primary.end(), parts.rest.begin(), parts.rest.end());
  const Bytes& segment = parts.segments[parts.app1Index()];
  const Bytes thumbnail(segment.begin() + static_cast<std::ptrdiff_t>(10 + good.exif.stripOffset), segment.end());
  return {{kPrimary, primary}, {kScreenNail, good.expectedScreenNail}, {kThumbnail, thumbnail},
          {kAudio, good.expectedAudio}};
}

// Every reader of the library straight over the input's marker block, in a
// copy of exactly its size: the program reads it in front of the primary
// image, where a read past its end would go unseen.
void expectReadersInside(const Bytes& input) {
  lumquist::MarkerBlockFile split;
  if (lumquist::readMarkerBlock(ByteView(input), false, split) != lumquist::RESULT_OK) return;
  const fx::ExactCopy block(split.markerBlock);
  for (const fx::BlockReader& reader : fx::blockReaders()) {
    EXPECT_TRUE(fx::viewsInside(reader.read(block), block)) << reader.name;
  }
}

TEST(HostileInput, EachRowFailsCleanlyAndLeavesTheInputAlone) {
  fx::TempDir scratch{fx::TempDir::Access::everyone};  // the rows that drop root enter it
  const auto rows = hostileRows();

  struct Prepared {
    fs::path input;
    fs::path outDir;
    std::optional<std::map<std::string, Bytes>> expected;
  };
  std::vector<Prepared> prepared;
  std::map<fs::path, fx::Snapshot> before;

  // Every input is written before any row runs, so that the check at the end
  // covers each input across the whole table.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    const fs::path dir = scratch.path() / ("row" + std::to_string(i));
    const fs::path inDir = dir / "in";
    const fs::path outDir = dir / "out";
    fs::create_directories(inDir);
    fs::create_directories(outDir);
    Prepared p{inDir / "input.jpg", outDir, std::nullopt};
    if (row.directoryInput) {
      fs::create_directory(p.input);
    } else if (row.raw) {
      fx::writeFile(p.input, *row.raw);
      expectReadersInside(*row.raw);
    } else {
      const fx::DigitaFile good = goodFile(row.order, row.recipe);
      JpegParts parts = fx::splitJpeg(good.bytes);
      ASSERT_EQ(parts.join(), good.bytes) << "the good file splits into its segments";
      if (row.edit) row.edit(parts);
      const Bytes input = parts.join();
      fx::writeFile(p.input, input);
      expectReadersInside(input);
      if (!row.outputs.empty()) p.expected = expectedOutputs(good, input);
    }
    constexpr auto open = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    fs::permissions(dir, open);
    fs::permissions(outDir, open);
    fs::permissions(inDir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    if (!row.directoryInput) {
      fs::permissions(p.input, row.place == Place::unreadableInput ? fs::perms::none
                                                                     : fs::perms::owner_read | fs::perms::owner_write |
                                                                           fs::perms::others_read);
    }
    if (row.place == Place::readOnlyInputDir) {
      fs::permissions(inDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    }
    if (row.place == Place::readOnlyOutput) {
      fs::create_directory(outDir / "ro");
      fs::permissions(outDir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    }
    before[p.input] = fx::snapshot(p.input);
    before[inDir] = fx::snapshot(inDir);
    prepared.push_back(p);
  }

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Prepared& p = prepared[i];
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.options;
    args.push_back(p.input.string());
    const fx::ProgramRun run = fx::runProgram(LUMQUIST_BINARY, args, p.outDir, row.limits);

    std::string expectedOut = row.expectedOut;
    for (std::size_t at; (at = expectedOut.find("{in}")) != std::string::npos;) {
      expectedOut.replace(at, 4, p.input.string());
    }
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, row.status);

    std::vector<std::string> wanted;
    for (const auto& s : row.outputs) wanted.push_back("input" + s);
    if (row.place == Place::readOnlyOutput) {
      wanted.push_back("ro");
      EXPECT_EQ(fx::listDirectory(p.outDir / "ro"), std::vector<std::string>{});
    }
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(fx::listDirectory(p.outDir), wanted);
    if (p.expected) {
      for (const auto& [suffix, bytes] : *p.expected) {
        const fs::path output = p.outDir / ("input" + suffix);
        if (fs::exists(output)) {
          EXPECT_EQ(fx::readFile(output), bytes) << output;
        }
      }
    }
  }

  for (const auto& [path, was] : before) {
    SCOPED_TRACE(path.string());
    EXPECT_TRUE(fx::snapshot(path) == was) << "input changed";
  }
}

// insertMarkerBlock rewrites its file through a temporary in the same
// directory: when the disk fills up, on the first write or the last, the
// original stays byte for byte as it was and no temporary remains.
TEST(HostileInput, InsertMarkerBlockOnAFullDiskLeavesTheOriginal) {
  const fx::DigitaFile good = goodFile(Endian::little);
  const JpegParts parts = fx::splitJpeg(good.bytes);
  Bytes block;
  for (const auto& s : parts.segments) block.insert(block.end(), s.begin(), s.end());
  const Bytes original = good.expectedPrimary;

  for (const rlim_t limit : {rlim_t{1}, rlim_t{original.size()}, rlim_t{original.size() + block.size() - 1}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    fx::TempDir dir;
    const fs::path path = dir.path() / "photo.jpg";
    fx::writeFile(path, original);
    const fx::Snapshot was = fx::snapshot(path);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      fx::applyRunLimits({.fileSize = limit});
      const lumquist::ResultCode code = lumquist::insertMarkerBlock(path.string(), ByteView(block));
      (void)!write(report[1], &code, sizeof code);
      _exit(0);
    }
    close(report[1]);
    lumquist::ResultCode code = 0;
    const ssize_t got = read(report[0], &code, sizeof code);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof code));
    EXPECT_EQ(code, lumquist::ERR_BAD_WRITE);
    EXPECT_TRUE(fx::snapshot(path) == was) << "original changed";
    EXPECT_EQ(fx::listDirectory(dir.path()), std::vector<std::string>{"photo.jpg"});
  }
}

}  // namespace
