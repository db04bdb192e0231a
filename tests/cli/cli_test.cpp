// The command line as a user runs it: every row runs the built program in a
// fresh directory and checks standard output, standard error, the exit
// status and every entry of the directory afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

#include "driver/gallery/gallery.h"
#include "driver/gallery/gallery_pages.h"
#include "driver/gallery/gallery_record.h"
#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/host_path.h"
#include "fixtures/jpeg_builder.h"
#include "file_tree.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;

// The host's separator, '\\' on Windows: the program joins the output folder
// and a name with it, and a walked folder and what it holds. Paths the user
// typed are shown as typed, with their '/'.
const std::string S(1, fx::hostSeparator());

// ---------------------------------------------------------------------------
// Inputs, built once from the fixture builders.

// The report the library writes for a file: the reference for the CLI's.
// Built before any test runs, so a failure here stops the program loudly.
Bytes reportOf(const Bytes& file, bool propertiesFormat) {
  // The library writes this report to a path, not into memory, so it goes through a scratch
  // folder. The bytes are read back in the return statement, while scratch is still alive; its
  // folder belongs to this call only.
  DigitaImage image;
  fixtures::TempDir scratch;
  const std::string path = (scratch.path() / "report").string();
  // The || chain stops at the first failure, so nothing is saved from an image that did not load.
  // CreateMode::replace is passed although the folder is fresh. Unlike pngOf, this throws, because
  // a row built on a report that does not exist would compare against nothing useful.
  if (image.loadFromBytes(file, "report") != RESULT_OK ||
      image.saveImageInfo(path, propertiesFormat ? 1 : 0, CreateMode::replace) != RESULT_OK) {
    throw std::runtime_error("the fixture's image-info report cannot be written");
  }
  return fixtures::readFile(path).value();
}

// The thumbnail PNG the library encodes for a file; empty when it cannot.
Bytes pngOf(const Bytes& file) {
  // An empty result is an ordinary answer here, not an error: photoFrom calls this for each
  // recipe, including the ones whose thumbnail is made unusable on purpose. Rows for those photos
  // must leave the png field alone; they expect an error message and no _t.png. The three steps
  // depend on each other in order: load, locate the strip in the marker block, encode it.
  DigitaImage image;
  ThumbnailLocation thumbnail;
  Bytes png;
  if (image.loadFromBytes(file, "png") != RESULT_OK || locateThumbnail(image.markerBlock(), thumbnail) != RESULT_OK ||
      encodeThumbnailPng(thumbnail, png) != RESULT_OK) {
    return {};
  }
  return png;
}

// Needs no scratch file, unlike reportOf, since formatImageInfo returns the text and only a
// conversion to bytes is left. The comparison in a --json row therefore covers both the program's
// formatting and the way it writes the file. A fixture that cannot be read throws, as in reportOf.
Bytes jsonOf(const Bytes& file) {
  DigitaImage image;
  ImageInfo info;
  if (image.loadFromBytes(file, "json") != RESULT_OK || image.getImageInfo(info) != RESULT_OK) {
    throw std::runtime_error("the fixture's image info cannot be read");
  }
  return bytesOf(formatImageInfo(info, ReportForm::json));
}

// A Digita file and the outputs it must give.
struct Photo {
  // The input itself. Rows place these bytes in the work directory under a name of their choice,
  // and the same photo serves under several names, for example DCP_0001.JPG and a.jpg.
  Bytes file;
  // The field order matters: photoFrom fills the struct by position, and these six have one type,
  // so two swapped initialisers would still compile. The tests would then expect, say, the screen
  // nail's bytes in the thumbnail's file.
  Bytes primary, text, properties, screenNail, thumbnail, audio;
  // Decides whether a .wav is expected and whether a listing shows a size or a placeholder. It is
  // kept apart from audio so that the question does not depend on whether audio is empty.
  bool hasSound = false;
  Bytes png;
  Bytes json;
};

// Two sources feed the expectations. The extracted parts come from the fixture builder, which
// knows what it put into the file, so they check the library independently. The reports, the PNG
// and the JSON come from the library itself, so those rows check that the program passes the
// library's result on unchanged, not that the result is right.
Photo photoFrom(const fx::DigitaFileRecipe& recipe) {
  const fx::DigitaFile built = fx::buildDigitaFile(recipe);
  // Follows the declaration order of Photo exactly. The two reportOf calls differ only in the
  // flag: false gives the text report, true the properties one.
  return Photo{built.bytes,
               built.expectedPrimary,
               reportOf(built.bytes, false),
               reportOf(built.bytes, true),
               built.expectedScreenNail,
               built.expectedThumbnail,
               built.expectedAudio,
               recipe.withAudio,
               pngOf(built.bytes),
               jsonOf(built.bytes)};
}

// The variety of photos the rows draw on. Each differs from the default recipe in few respects, so
// that a failing row points at one property. The outputs stored with a photo are those of its own
// altered file, not those of withSound.
struct Inputs {
  Photo withSound;     // all five outputs
  Photo withoutSound;  // a contents list of two entries: no .wav
  Photo noScreenNail;  // loads, but has no "Screen Nail" entry
  Photo noThumbnail;   // IFD1 without StripOffsets; a sound note
  Bytes plainJpeg;     // no APP segment at all
  Bytes exifOnly;      // an EXIF APP1 without the Digita record
  Photo greyThumbnail;   // PhotometricInterpretation 1: no PNG
  Photo shortThumbnail;  // IFD1 claims 100 x 100 pixels: no PNG
};

// A function-local static, built on the first call, which is the one in cases() by way of
// allCases(). The returned reference stays valid for the rest of the program, and the row builders
// rely on that: they keep references to single photos in it. An exception thrown while building
// passes on to that caller.
const Inputs& inputs() {
  static const Inputs built = [] {
    // The recipes are changed step by step, so the order of the statements counts. An empty recipe
    // gives the photo with all parts; each later one starts from the defaults again unless it
    // reuses an earlier variable.
    Inputs in;
    in.withSound = photoFrom({});
    fx::DigitaFileRecipe silent;
    silent.withAudio = false;
    in.withoutSound = photoFrom(silent);
    // The same recipe is used on, so this photo lacks the screen nail as well as the sound note.
    // It therefore gives three outputs: primary image, report and thumbnail. That is the 3 in the
    // row that expects 8 written outputs for nonail.jpg and photo.jpg, the other 5 being those of
    // the full photo.
    silent.withScreenNail = false;
    in.noScreenNail = photoFrom(silent);
    fx::DigitaFileRecipe stripless;
    // Only the strip's offset is taken out; the recipe keeps its sound note and its screen nail.
    // existingOutputCases uses this to have an output, the .wav, that comes after the one which is
    // missing.
    stripless.adjustExif = [](fx::ExifBuilder& x) { x.omitStripOffsets(); };
    in.noThumbnail = photoFrom(stripless);
    in.plainJpeg = fx::minimalJpeg();
    fx::DigitaFileRecipe grey;
    // The size and the pixels stay consistent at 4 x 3 and only the last argument departs from
    // RGB. The raw _t.rgb can still be written, so the rows can show that the PNG alone fails.
    grey.adjustExif = [](fx::ExifBuilder& x) { x.thumbnail(4, 3, fx::rgbPattern(4, 3), 1); };
    in.greyThumbnail = photoFrom(grey);
    fx::DigitaFileRecipe tooShort;
    // A size of 100 x 100 needs 100 * 100 * 3 = 30000 bytes, but the pattern supplied was made for
    // 4 x 3. The raw strip is still extracted as it is, while the PNG is refused for want of data.
    tooShort.adjustExif = [](fx::ExifBuilder& x) { x.thumbnail(100, 100, fx::rgbPattern(4, 3)); };
    in.shortThumbnail = photoFrom(tooShort);
    // Made straight from the JPEG builder, as a Digita recipe would put the record in. Leaving out
    // the maker note is what turns this into an EXIF file that the program must turn down with a
    // different message from the one for plainJpeg, which fails earlier for having no APP segment.
    in.exifOnly = fx::JpegBuilder{}.soi().app1(fx::ExifBuilder{}.omitMakerNote().bytes()).dqt().scan().eoi().bytes();
    return in;
  }();
  return built;
}

// ---------------------------------------------------------------------------
// The table.

// One entry of the work directory: a file, a directory or a symbolic link.
struct Entry {
  // Relative to the work directory and written with '/' on each host. The same string is the key
  // into the tree that readTree returns, so it must be spelled as that tree spells it: no leading
  // "./" and no trailing slash.
  std::string path;
  // For directories and links this is what a Tree holds in place of contents, so a row compares
  // the kind of an entry with the same equality that compares file contents. A file that turned
  // into a folder shows up as a difference.
  Bytes bytes;            // a file's contents, or the Tree marker of a directory or link
  // Used only to set up the directory and to find rows that need links. The comparison after the
  // run looks at path and bytes alone.
  enum Kind { file, directory, link } kind = file;
  std::string target;     // of a link
};

Entry fileEntry(std::string path, Bytes bytes) { return {std::move(path), std::move(bytes), Entry::file, ""}; }
Entry dirEntry(std::string path) { return {std::move(path), directoryEntry(), Entry::directory, ""}; }
// Expected entries can be links too, though the rows use them as starting state. The target need
// not exist: "planted.jpg" and "nowhere" are names nothing stands behind, which makes it visible
// if the program follows the link and creates the file.
Entry symlinkEntry(std::string path, std::string target) {
  // Taken before the return statement, because that statement moves target away. Calling
  // linkEntry(target) after the move would build the marker from an unspecified string.
  Bytes marker = linkEntry(target);
  return {std::move(path), std::move(marker), Entry::link, std::move(target)};
}

using Entries = std::vector<Entry>;

// Standard error is either exact or, for getopt's diagnostics, only required
// to hold a text (their wording belongs to the C library).
struct Diagnostic {
  // Compared with the whole of standard error, so the empty string is a demand too: the run must
  // print nothing there. It is not looked at when containing is set.
  std::string exact;
  // When present, it replaces the exact comparison by a search. A row that uses it says nothing
  // about further text on standard error.
  std::optional<std::string> containing;
};
// The empty exact text with no search text, which the test reads as "standard error must be
// empty", not as "do not care". Rows with one file argument use this a lot, since the summary line
// comes with two or more files.
Diagnostic noDiagnostic() { return {}; }
// getopt's diagnostics in glibc's words on Linux, in mingw-w64's on Windows.
Diagnostic diagnosticNaming(std::string glibc, std::string mingw) {
  // The separator tells the host apart at run time, so both wordings are spelled out in each row
  // and only one of them is kept. Both parameters are taken by value, so moving from the chosen
  // one leaves the row's literals untouched.
  return {"", S == "\\" ? std::move(mingw) : std::move(glibc)};
}
// std::nullopt keeps the test on the exact branch. The text must contain its final newline, since
// nothing is trimmed before comparing.
Diagnostic exactDiagnostic(std::string text) { return {std::move(text), std::nullopt}; }

// One row of the table. Rows are written as brace lists filled by position, so a new field belongs
// at the end and needs a default, as env and removed have; otherwise the existing rows shift or
// stop compiling.
struct CliCase {
  std::string name;
  // The arguments behind the program's name, exactly as the program receives them. No shell stands
  // between, which is why "*.jpg" reaches it unexpanded.
  std::vector<std::string> args;
  Entries before;    // the work directory before the run
  std::string out;   // expected standard output
  Diagnostic err;
  int exitStatus;
  // Only differences are listed. The test starts from the directory as it was before the run and
  // applies these, so an input that the program altered by accident is reported even in a row that
  // does not mention it.
  Entries written;   // entries the run adds or changes; everything else stays as it was
  std::vector<std::string> env = {};
  // Comes after env, so a row that removes something must give an empty env first, as the gallery
  // row that drops index-2.html does.
  std::vector<std::string> removed = {};  // entries the run removes
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// A literal copy of the help text, deliberately not shared with the program, so that a change
// there has to be confirmed here. It is compared byte by byte, including the column alignment and
// the blank lines, and each usage row fails together when it differs.
std::string usageText() {
  return "Lumquist v1.03\n"
         "Usage: lumquist [-h] [-v] [-j] [-w] [-o dir] [-P] [-S] [-T] [-I] [-A] file1 file2...\n"
         "-h  display help message\n"
         "-v  use verbose message output\n"
         "-j  output image info in JAVA properties file format (instead of text)\n"
         "-w  overwrite existing files\n"
         "-o  sets the output directory where output files should be saved\n"
         "-P  specifically extracts the primary image data\n"
         "-S  specifically extracts the screen nail\n"
         "-T  specifically extracts the thumb nail\n"
         "-I  specifically extracts the image info\n"
         "-A  specifically extracts the audio data (sound note) if it exists\n"
         "<file>  is a exif JPEG with Digita image info to be extracted\n\n"
         "NOTE: wildcards are not supported\n"
         "\n"
         "Long options:\n"
         "--help              same as -h\n"
         "--verbose           same as -v\n"
         "--properties        same as -j\n"
         "--overwrite         same as -w\n"
         "--output-dir=DIR    same as -o DIR\n"
         "--primary           same as -P\n"
         "--screen-nail       same as -S\n"
         "--thumbnail         same as -T\n"
         "--image-info        same as -I\n"
         "--audio             same as -A\n"
         "--thumbnail-png     with the thumb nail, also write it as an RGB PNG (<stem>_t.png)\n"
         "--json              write the image info as JSON (<stem>.json) instead of text or properties\n"
         "--sync              write each output and its folder through to the disk before going on\n"
         "--exif              the primary image and the screen nail keep the photo's EXIF segment\n"
         "-r, --recursive     walk folder arguments for .jpg and .jpeg files; outputs mirror their folders\n"
         "-J N, --jobs=N      take N files apart at a time (default 1; 0: one per processor)\n"
         "-l, --list          one line per file saying what it holds, nothing written (--json: JSON Lines)\n"
         "-q, --quiet         neither the progress line nor the summary at the end\n"
         "--no-progress       no progress line on a terminal\n"
         "--gallery           write a page of the photos, index.html, into each output folder (adds -S -I -A)\n"
         "--keep-time         give a photo's outputs its capture time (or the input's time) as their modification time\n"
         "--version           display the version and exit\n";
}

// The outputs of `photo` for the file argument whose stem is `stem`,
// written into `dir` (a path relative to the work directory, "" for it).
Entries outputsOf(const Photo& photo, const std::string& dir, const std::string& stem, bool properties = false) {
  // An empty dir must not yield "/photo", which would be an absolute path and lead out of the work
  // directory. With dir "out" and stem "photo" the prefix is "out/photo", with "" it is plain
  // "photo".
  const std::string prefix = dir.empty() ? stem : dir + "/" + stem;
  // The positions are used elsewhere: exifCases replaces element 0, the primary image, and element
  // 2, the screen nail. Reordering this list would silently put the wrong bytes under a name
  // there. The report takes one place in either form, so the positions do not depend on
  // properties.
  Entries e{fileEntry(prefix + "_p.jpg", photo.primary),
            properties ? fileEntry(prefix + ".properties", photo.properties) : fileEntry(prefix + ".txt", photo.text),
            fileEntry(prefix + "_s.jpg", photo.screenNail), fileEntry(prefix + "_t.rgb", photo.thumbnail)};
  // Kept last, so that the four outputs before it have the same positions with and without a sound
  // note.
  if (photo.hasSound) e.push_back(fileEntry(prefix + ".wav", photo.audio));
  return e;
}

// Takes the complete path of the output rather than a stem, since the rows using it are mostly
// about which name the program derives, for example "photo.tar_p.jpg" from "photo.tar.jpg".
Entries primaryOf(const Photo& photo, const std::string& path) { return {fileEntry(path, photo.primary)}; }

// The first list is taken by value and grown, the second is copied from, so both can be reused by
// the caller. Duplicates are not merged. In the written list a later entry for the same path would
// win, because the test assigns them in order.
Entries concat(Entries a, const Entries& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The default set with the thumbnail PNG.
Entries outputsWithPng(const Photo& photo, const std::string& stem) {
  // The PNG is appended at the end, although the program saves it before the audio. The order does
  // not matter for files, only for the expected text, which the verbose row spells out itself.
  return concat(outputsOf(photo, "", stem), {fileEntry(stem + "_t.png", photo.png)});
}

// Both lines go to standard output, so this belongs in a row's out field and not in err. The
// message is the library's and ends without a newline; the argument appears as the user typed it
// or, for a walked file, as the walk put it together.
std::string loadFailure(const std::string& message, const std::string& argument) {
  return message + "\nError parsing file, skipping: " + argument + "\n";
}

// The rows for the basic options. A row is a complete statement about one run; none depends on
// another, as each gets a directory of its own. The values built first are only shorthands for
// what many rows share.
std::vector<CliCase> cases() {
  const Inputs& in = inputs();
  const Photo& photo = in.withSound;
  const Entries photoJpg{fileEntry("photo.jpg", photo.file)};
  // Differs from anything the program writes, so an output that was kept and one that was replaced
  // cannot be confused. It also serves as a file that is no photo.
  const Bytes old = bytesOf("an earlier run's output\n");
  // The order is the program's order of saving, whatever the order of the options: the row that
  // lists --image-info before --screen-nail expects the same text. The folder is shown as "."
  // followed by the host's separator, since without -o the program joins "." and the name.
  const std::string allFiveSaved =
      "Saving primary image ." + S + "photo_p.jpg...done.\n"
      "Saving image info ." + S + "photo.txt...done.\n"
      "Saving screen nail ." + S + "photo_s.jpg...done.\n"
      "Saving thumb nail ." + S + "photo_t.rgb...done.\n"
      "Saving audio ." + S + "photo.wav...done.\n";

  // Fields in order: name, arguments, entries before, standard output, standard error, exit
  // status, entries written, and optionally the environment. One file argument brings no summary;
  // two do, even if one fails to load. In the nonail.jpg and photo.jpg row, 3 + 5 = 8 outputs are
  // written and 1 fails. A kept output leaves the status at 0, whereas a failed save or load makes
  // it 1 while the run goes on. Diagnosed options leave it at 0.
  return {
      // Usage: exit 0, nothing read or written.
      {"no arguments", {}, {}, usageText(), noDiagnostic(), 0, {}},
      {"options but no file", {"-v", "-P"}, {}, usageText(), noDiagnostic(), 0, {}},
      {"-h before a file", {"-v", "-h", "photo.jpg"}, photoJpg, usageText(), noDiagnostic(), 0, {}},
      {"-h behind a file", {"photo.jpg", "-h"}, photoJpg, usageText(), noDiagnostic(), 0, {}},
      {"-h stops parsing, later options are not looked at", {"-h", "-p"}, {}, usageText(), noDiagnostic(), 0, {}},
      {"an unknown option before -h is diagnosed", {"-p", "-h"}, {}, usageText(),
       diagnosticNaming("'p'", "unknown option -- p"), 0, {}},

      // The default set, into the current directory.
      {"all five outputs into .", {"photo.jpg"}, photoJpg, "", noDiagnostic(), 0, outputsOf(photo, "", "photo")},
      {"verbose progress of all five",
       {"-v", "photo.jpg"},
       photoJpg,
       allFiveSaved,
       noDiagnostic(),
       0,
       outputsOf(photo, "", "photo")},
      {"-j writes the properties report", {"-j", "photo.jpg"}, photoJpg, "", noDiagnostic(), 0,
       outputsOf(photo, "", "photo", true)},
      {"-v -j names the properties report",
       {"-v", "-j", "-I", "photo.jpg"},
       photoJpg,
       "Saving image info ." + S + "photo.properties...done.\n",
       noDiagnostic(),
       0,
       {fileEntry("photo.properties", photo.properties)}},

      // Selection.
      {"each letter selects its output",
       {"-S", "-T", "photo.jpg"},
       photoJpg,
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo_s.jpg", photo.screenNail), fileEntry("photo_t.rgb", photo.thumbnail)}},
      {"-A alone", {"-A", "photo.jpg"}, photoJpg, "", noDiagnostic(), 0, {fileEntry("photo.wav", photo.audio)}},
      {"-P -A without a sound note says nothing about audio",
       {"-v", "-P", "-A", "quiet.jpg"},
       {fileEntry("quiet.jpg", in.withoutSound.file)},
       "Saving primary image ." + S + "quiet_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(in.withoutSound, "quiet_p.jpg")},
      {"default set without a sound note: four outputs",
       {"quiet.jpg"},
       {fileEntry("quiet.jpg", in.withoutSound.file)},
       "",
       noDiagnostic(),
       0,
       outputsOf(in.withoutSound, "", "quiet")},

      // Output directory and names.
      {"the last -o wins",
       {"-o", "out", "-o", "res", "photo.jpg"},
       concat(photoJpg, {dirEntry("out"), dirEntry("res")}),
       "",
       noDiagnostic(),
       0,
       outputsOf(photo, "res", "photo")},
      {"a trailing / on -o is kept",
       {"-v", "-o", "out/", "-P", "photo.jpg"},
       concat(photoJpg, {dirEntry("out")}),
       "Saving primary image out/" + S + "photo_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "out/photo_p.jpg")},
      {"options behind the file names",
       {"photo.jpg", "-P", "-o", "out"},
       concat(photoJpg, {dirEntry("out")}),
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "out/photo_p.jpg")},
      {"a dot in a directory name is not the extension",
       {"-P", "a.b/photo"},
       {dirEntry("a.b"), fileEntry("a.b/photo", photo.file)},
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"only the last dot starts the extension",
       {"-P", "photo.tar.jpg"},
       {fileEntry("photo.tar.jpg", photo.file)},
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo.tar_p.jpg")},
      {"a name that is all extension gives the empty stem",
       {"-v", "-P", ".jpg"},
       {fileEntry(".jpg", photo.file)},
       "Saving primary image ." + S + "_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "_p.jpg")},
      {"every argument gets its own stem",
       {"-P", "a.jpg", "b"},
       {fileEntry("a.jpg", photo.file), fileEntry("b", photo.file)},
       "",
       exactDiagnostic("lumquist: 2 files taken apart, 0 not loaded; 2 outputs written, 0 skipped as existing, 0 failed\n"),
       0,
       {fileEntry("a_p.jpg", photo.primary), fileEntry("b_p.jpg", photo.primary)}},
      {"-- ends the options",
       {"-P", "--", "-x.jpg"},
       {fileEntry("-x.jpg", photo.file)},
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "-x_p.jpg")},
      {"POSIXLY_CORRECT takes options behind a file as file names",
       {"photo.jpg", "-P"},
       photoJpg,
       loadFailure("Can't open the file.", "-P"),
       exactDiagnostic("lumquist: 1 file taken apart, 1 not loaded; 5 outputs written, 0 skipped as existing, 0 failed\n"),
       1,
       outputsOf(photo, "", "photo"),
       {"POSIXLY_CORRECT=1"}},

      // Existing outputs.
      {"an existing output is kept without a word",
       {"-P", "-S", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo_s.jpg", photo.screenNail)}},
      {"-v says an existing output is kept",
       {"-v", "-P", "-S", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       "." + S + "photo_p.jpg already exists, not overwriting\n"
       "Saving screen nail ." + S + "photo_s.jpg...done.\n",
       noDiagnostic(),
       0,
       {fileEntry("photo_s.jpg", photo.screenNail)}},
      {"-w overwrites",
       {"-w", "-v", "-P", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       "Saving primary image ." + S + "photo_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"a symbolic link at an output path is not followed",
       {"-v", "-P", "photo.jpg"},
       concat(photoJpg, {symlinkEntry("photo_p.jpg", "planted.jpg")}),
       "." + S + "photo_p.jpg already exists, not overwriting\n",
       noDiagnostic(),
       0,
       {}},
      {"a directory at an output path counts as existing",
       {"-P", "photo.jpg"},
       concat(photoJpg, {dirEntry("photo_p.jpg")}),
       "",
       noDiagnostic(),
       0,
       {}},

      // Failing saves: the later outputs and files go on, exit status 1.
      {"a save that cannot create its file, verbose",
       {"-w", "-v", "-P", "-T", "photo.jpg"},
       concat(photoJpg, {dirEntry("photo_p.jpg"), dirEntry("photo_t.rgb")}),
       "Saving primary image ." + S + "photo_p.jpg...error!\n"
       "Error while saving ." + S + "photo_p.jpg\n"
       "Can't open the file.\n"
       "Saving thumb nail ." + S + "photo_t.rgb...error!\n"
       "Error while saving ." + S + "photo_t.rgb\n"
       "Can't open the file.\n",
       noDiagnostic(),
       1,
       {}},
      {"a missing output folder is reported once, before any file is read",
       {"-v", "-o", "missing", "photo.jpg", "absent.jpg"},
       photoJpg,
       "",
       exactDiagnostic("lumquist: output folder 'missing': No such file or directory\n"),
       1,
       {}},
      {"-w replaces a symbolic link at an output path, not what it leads to",
       {"-w", "-v", "-P", "photo.jpg"},
       concat(photoJpg, {symlinkEntry("photo_p.jpg", "/dev/full")}),
       "Saving primary image ." + S + "photo_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"a save whose data is missing creates no file",
       {"nonail.jpg", "photo.jpg"},
       concat(photoJpg, {fileEntry("nonail.jpg", in.noScreenNail.file)}),
       "Error while saving ." + S + "nonail_s.jpg\n"
       "No index entry found for the screen nail.\n",
       exactDiagnostic("lumquist: 2 files taken apart, 0 not loaded; 8 outputs written, 0 skipped as existing, 1 failed\n"),
       1,
       concat({fileEntry("nonail_p.jpg", in.noScreenNail.primary), fileEntry("nonail.txt", in.noScreenNail.text),
               fileEntry("nonail_t.rgb", in.noScreenNail.thumbnail)},
              outputsOf(photo, "", "photo"))},

      // Load failures: message, then the skipping line; the run goes on.
      {"a missing file", {"missing.jpg"}, {}, loadFailure("Can't open the file.", "missing.jpg"), noDiagnostic(), 1,
       {}},
      {"wildcards are a plain name", {"*.jpg"}, photoJpg, loadFailure("Can't open the file.", "*.jpg"),
       noDiagnostic(), 1, {}},
      {"a failed load does not stop the next file",
       {"-P", "missing.jpg", "photo.jpg"},
       photoJpg,
       loadFailure("Can't open the file.", "missing.jpg"),
       exactDiagnostic("lumquist: 1 file taken apart, 1 not loaded; 1 output written, 0 skipped as existing, 0 failed\n"),
       1,
       primaryOf(photo, "photo_p.jpg")},
      {"a directory is not a photo: without -r it is named and fails",
       {"dir.jpg"},
       {dirEntry("dir.jpg"), fileEntry("dir.jpg/inside.jpg", photo.file)},
       "Skipping folder (use -r to walk it): dir.jpg\n",
       noDiagnostic(),
       1,
       {}},
      {"a JPEG without APP segments",
       {"-v", "plain.jpg"},
       {fileEntry("plain.jpg", in.plainJpeg)},
       loadFailure("No App Markers found in the JPEG image.", "plain.jpg"),
       noDiagnostic(),
       1,
       {}},
      {"an EXIF JPEG without the Digita record",
       {"exif.jpg"},
       {fileEntry("exif.jpg", in.exifOnly)},
       loadFailure("The image is not a Digita Image", "exif.jpg"),
       noDiagnostic(),
       1,
       {}},

      // getopt's diagnostics go to standard error and change nothing else.
      {"an unknown option is diagnosed and ignored",
       {"-p", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'p'", "unknown option -- p"),
       0,
       outputsOf(photo, "", "photo")},
      {"an unknown option beside a selection",
       {"-p", "-P", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'p'", "unknown option -- p"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"-o without its argument",
       {"-P", "photo.jpg", "-o"},
       photoJpg,
       "",
       diagnosticNaming("'o'", "requires an argument -- o"),
       0,
       primaryOf(photo, "photo_p.jpg")},

      // Long options: each the alias of its letter.
      {"--help", {"--verbose", "--help", "photo.jpg"}, photoJpg, usageText(), noDiagnostic(), 0, {}},
      {"--version", {"--version"}, {}, "lumquist 1.03\n", noDiagnostic(), 0, {}},
      {"--version behind a file reads no file", {"photo.jpg", "--version", "-h"}, photoJpg, "lumquist 1.03\n",
       noDiagnostic(), 0, {}},
      {"--verbose with every selection by its long name",
       {"--verbose", "--primary", "--image-info", "--screen-nail", "--thumbnail", "--audio", "photo.jpg"},
       photoJpg,
       allFiveSaved,
       noDiagnostic(),
       0,
       outputsOf(photo, "", "photo")},
      {"each long selection alone",
       {"--screen-nail", "photo.jpg", "--audio"},
       photoJpg,
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo_s.jpg", photo.screenNail), fileEntry("photo.wav", photo.audio)}},
      {"--properties", {"--properties", "--image-info", "photo.jpg"}, photoJpg, "", noDiagnostic(), 0,
       {fileEntry("photo.properties", photo.properties)}},
      {"--output-dir=DIR",
       {"--output-dir=out", "-P", "photo.jpg"},
       concat(photoJpg, {dirEntry("out")}),
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "out/photo_p.jpg")},
      {"--output-dir DIR, the last directory wins",
       {"-o", "res", "--output-dir", "out", "-P", "photo.jpg"},
       concat(photoJpg, {dirEntry("out"), dirEntry("res")}),
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "out/photo_p.jpg")},
      {"--overwrite",
       {"--overwrite", "-P", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"an unambiguous abbreviation", {"--prim", "--verb", "photo.jpg"}, photoJpg,
       "Saving primary image ." + S + "photo_p.jpg...done.\n", noDiagnostic(), 0, primaryOf(photo, "photo_p.jpg")},
      {"an ambiguous abbreviation is diagnosed and ignored",
       {"--o", "-P", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'--o' is ambiguous", "ambiguous option -- o"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"an unknown long option is diagnosed and ignored",
       {"--primary-image", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'--primary-image'", "unknown option -- primary-image"),
       0,
       outputsOf(photo, "", "photo")},
      {"--output-dir without its argument",
       {"-P", "photo.jpg", "--output-dir"},
       photoJpg,
       "",
       diagnosticNaming("'--output-dir' requires an argument", "requires an argument -- output-dir"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      // --thumbnail-png: a PNG whenever the thumbnail is written.
      {"--thumbnail-png follows the thumbnail",
       {"-v", "--thumbnail-png", "photo.jpg"},
       photoJpg,
       "Saving primary image ." + S + "photo_p.jpg...done.\n"
       "Saving image info ." + S + "photo.txt...done.\n"
       "Saving screen nail ." + S + "photo_s.jpg...done.\n"
       "Saving thumb nail ." + S + "photo_t.rgb...done.\n"
       "Saving thumb nail PNG ." + S + "photo_t.png...done.\n"
       "Saving audio ." + S + "photo.wav...done.\n",
       noDiagnostic(),
       0,
       outputsWithPng(photo, "photo")},
      {"--thumbnail-png with -T", {"-T", "--thumbnail-png", "photo.jpg"}, photoJpg, "", noDiagnostic(), 0,
       {fileEntry("photo_t.rgb", photo.thumbnail), fileEntry("photo_t.png", photo.png)}},
      {"--thumbnail-png without the thumbnail selected", {"--thumbnail-png", "-P", "photo.jpg"}, photoJpg, "",
       noDiagnostic(), 0, primaryOf(photo, "photo_p.jpg")},
      {"an existing PNG is kept",
       {"-v", "-T", "--thumbnail-png", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_t.png", old)}),
       "Saving thumb nail ." + S + "photo_t.rgb...done.\n"
       "." + S + "photo_t.png already exists, not overwriting\n",
       noDiagnostic(),
       0,
       {fileEntry("photo_t.rgb", photo.thumbnail)}},
      {"-w overwrites the PNG",
       {"-w", "-T", "--thumbnail-png", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_t.png", old)}),
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo_t.rgb", photo.thumbnail), fileEntry("photo_t.png", photo.png)}},
      {"a thumbnail of another colour model gives no PNG",
       {"-v", "-T", "--thumbnail-png", "grey.jpg"},
       {fileEntry("grey.jpg", in.greyThumbnail.file)},
       "Saving thumb nail ." + S + "grey_t.rgb...done.\n"
       "Saving thumb nail PNG ." + S + "grey_t.png...error!\n"
       "Error while saving ." + S + "grey_t.png\n"
       "Thumb nail colour model is neither RGB nor YCbCr; no PNG written.\n",
       noDiagnostic(),
       1,
       {fileEntry("grey_t.rgb", in.greyThumbnail.thumbnail)}},
      {"a strip shorter than its size gives no PNG",
       {"-T", "--thumbnail-png", "short.jpg"},
       {fileEntry("short.jpg", in.shortThumbnail.file)},
       "Error while saving ." + S + "short_t.png\n"
       "Thumb nail strip is shorter than width x height x 3 bytes; no PNG written.\n",
       noDiagnostic(),
       1,
       {fileEntry("short_t.rgb", in.shortThumbnail.thumbnail)}},
      {"the same colour model without --thumbnail-png succeeds",
       {"-T", "grey.jpg"},
       {fileEntry("grey.jpg", in.greyThumbnail.file)},
       "",
       noDiagnostic(),
       0,
       {fileEntry("grey_t.rgb", in.greyThumbnail.thumbnail)}},

      // --json: the image info as STEM.json, in place of either report.
      {"--json", {"-v", "-I", "--json", "photo.jpg"}, photoJpg, "Saving image info ." + S + "photo.json...done.\n",
       noDiagnostic(), 0, {fileEntry("photo.json", photo.json)}},
      {"--json wins over -j",
       {"--json", "-j", "photo.jpg"},
       photoJpg,
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo_p.jpg", photo.primary), fileEntry("photo.json", photo.json),
        fileEntry("photo_s.jpg", photo.screenNail), fileEntry("photo_t.rgb", photo.thumbnail),
        fileEntry("photo.wav", photo.audio)}},
      {"an existing JSON report is kept",
       {"-v", "-I", "--json", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo.json", old)}),
       "." + S + "photo.json already exists, not overwriting\n",
       noDiagnostic(),
       0,
       {}},
      {"-w overwrites the JSON report", {"-w", "-I", "--json", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo.json", old)}), "", noDiagnostic(), 0,
       {fileEntry("photo.json", photo.json)}},
      {"-w replaces a symbolic link at the JSON report's path",
       {"-w", "-I", "--json", "photo.jpg"},
       concat(photoJpg, {symlinkEntry("photo.json", "/dev/full")}),
       "",
       noDiagnostic(),
       0,
       {fileEntry("photo.json", photo.json)}},

      {"--sync writes the same outputs",
       {"--sync", "-v", "-w", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       allFiveSaved,
       noDiagnostic(),
       0,
       outputsOf(photo, "", "photo")},

      {"-- before a file named like a long option",
       {"-P", "--", "--primary"},
       {fileEntry("--primary", photo.file)},
       "",
       noDiagnostic(),
       0,
       primaryOf(photo, "--primary_p.jpg")},
  };
}

// ---------------------------------------------------------------------------
// An existing output is skipped as existing even when the photo lacks its
// part and earlier outputs of the same file were just written: the look at
// the path comes before the data is sought.

std::vector<CliCase> existingOutputCases() {
  // Builds its rows by walking the outputs in saving order and predicting the fate of each one,
  // instead of spelling out the text. Two photos times quiet and verbose give four rows.
  const Inputs& in = inputs();
  // One case: a photo, the part it does not have, and the suffix of the output that part would go
  // to. That output is planted before the run.
  struct Lacking {
    std::string part;
    // A reference into the static Inputs, which outlives the local array. Copying would duplicate
    // the photo's bytes for nothing.
    const Photo& photo;
    std::string suffix;
  };
  const Lacking lacking[] = {{"thumbnail strip", in.noThumbnail, "_t.rgb"},
                             {"screen nail", in.noScreenNail, "_s.jpg"}};
  struct Output {
    std::string label, suffix;
    // A pointer to member, so that one loop can pick the expected bytes of each kind of output
    // from whichever photo is at hand.
    Bytes Photo::*bytes;
  };
  // The saving order of the program, which the verbose text must follow line by line. The labels
  // are the words of its progress lines, such as "thumb nail" in two words.
  const Output order[] = {{"primary image", "_p.jpg", &Photo::primary}, {"image info", ".txt", &Photo::text},
                          {"screen nail", "_s.jpg", &Photo::screenNail}, {"thumb nail", "_t.rgb", &Photo::thumbnail},
                          {"audio", ".wav", &Photo::audio}};
  std::vector<CliCase> rows;
  for (const Lacking& l : lacking) {
    // The quiet variant matters as much as the verbose one: it must print nothing at all about the
    // output it skipped, and still succeed.
    for (const bool verbose : {false, true}) {
      std::string out;
      Entries written;
      // For the photo without a thumbnail strip this writes _p.jpg, .txt and _s.jpg, skips _t.rgb
      // and goes on to .wav: four written entries. For the photo without a screen nail it writes
      // _p.jpg and .txt, skips _s.jpg and writes _t.rgb: three entries, as it has no sound note
      // either.
      for (const Output& o : order) {
        // A missing sound note is not an error and gets no progress line, so it leaves no trace in
        // the expectation. The missing thumbnail or screen nail is different, which is why the
        // planted file decides the outcome there.
        if (o.suffix == ".wav" && !l.photo.hasSound) continue;
        if (o.suffix == l.suffix) {
          // The output is left out of written, so the test requires the planted file to keep its
          // bytes. No error line is added either: the photo's lack of this part must not come to
          // light once the path is found taken.
          if (verbose) out += "." + S + "x" + o.suffix + " already exists, not overwriting\n";
          continue;
        }
        if (verbose) out += "Saving " + o.label + " ." + S + "x" + o.suffix + "...done.\n";
        // The member access binds tighter than the pointer-to-member operator, so this reads as
        // (l.photo).*(o.bytes).
        written.push_back(fileEntry("x" + o.suffix, l.photo.*o.bytes));
      }
      std::vector<std::string> args{"x.jpg"};
      // The option goes in front of the file name, but any position would do, as the row with
      // options behind the file names shows.
      if (verbose) args.insert(args.begin(), "-v");
      // Exit status 0 is the point of the row. Without the planted file the same photo would make
      // the run fail, as the nonail.jpg row in cases() expects for the missing screen nail.
      rows.push_back({std::string(verbose ? "-v: " : "") + "an existing x" + l.suffix + " of a photo without its " +
                          l.part + " is skipped after the outputs before it are written",
                      args, {fileEntry("x.jpg", l.photo.file), fileEntry("x" + l.suffix, bytesOf("old\n"))}, out,
                      noDiagnostic(), 0, written});
    }
  }
  // The rows own copies of all their bytes and strings, so nothing in them refers to the local
  // arrays.
  return rows;
}

// ---------------------------------------------------------------------------
// Archives: folder trees (-r), several jobs (-J), the listing (-l), the
// summary on standard error and what silences it (-q).

std::string summary(const std::string& counts) { return "lumquist: " + counts + "\n"; }

// The listing's facts of the fixture photos: a screen nail of 8 x 8, an RGB
// thumbnail of 4 x 3, the realistic record; the sound note when there is one.
std::string listingLine(const std::string& path, const Photo& photo) {
  // Sizes are taken from the photo, but the dimensions, the colour model and the camera's details
  // are fixed text. So this fits photos that keep the default thumbnail, screen nail and record;
  // greyThumbnail or shortThumbnail would need a line of their own. An absent sound note turns two
  // fields into "-", its size and its audioInfo.
  const std::string sound = photo.hasSound ? std::to_string(photo.audio.size()) : "-";
  return path + "\tprimaryBytes=" + std::to_string(photo.primary.size()) + "\tscreenNail=8x8\tscreenNailBytes=" +
         std::to_string(photo.screenNail.size()) + "\tthumbnail=4x3\tthumbnailColourModel=RGB\tthumbnailBytes=" +
         std::to_string(photo.thumbnail.size()) + "\tsoundBytes=" + sound +
         "\taudioInfo=" + (photo.hasSound ? "8000" : "-") +
         "\tvendor=Acme Imaging\tmodel=Acme DC-4200 Zoom\tdate=99/04/12\ttime=14:30:05\tcaptured=-\n";
}

// The same facts as listingLine in JSON, with null in place of "-" and numbers without quotes. The
// path goes in unescaped, so callers must pass one without a backslash or quote; the rows use bare
// file names. On Windows a walked path would have to go through an escape first.
std::string listingJson(const std::string& path, const Photo& photo) {
  const std::string sound = photo.hasSound ? std::to_string(photo.audio.size()) : "null";
  return "{\"file\":\"" + path + "\",\"error\":null,\"primaryBytes\":" + std::to_string(photo.primary.size()) +
         ",\"primaryEndsWithEoi\":true,\"screenNailWidth\":8,\"screenNailHeight\":8,\"screenNailBytes\":" +
         std::to_string(photo.screenNail.size()) +
         ",\"thumbnailWidth\":4,\"thumbnailHeight\":3,\"thumbnailColourModel\":\"RGB\",\"thumbnailBytes\":" +
         std::to_string(photo.thumbnail.size()) + ",\"soundBytes\":" + sound +
         ",\"audioInfo\":" + (photo.hasSound ? "8000" : "null") +
         ",\"vendor\":\"Acme Imaging\",\"model\":\"Acme DC-4200 Zoom\",\"date\":\"99/04/12\",\"time\":\"14:30:05\",\"captured\":null}\n";
}

// A file that cannot be read still yields a line with the full set of keys, so that a reader of
// the JSON Lines finds the same keys on each line. The sixteen names must keep the order in which
// listingJson writes them, since the lines are compared as text.
std::string listingFailureJson(const std::string& path, const std::string& message) {
  std::string line = "{\"file\":\"" + path + "\",\"error\":\"" + message + "\"";
  for (const char* key : {"primaryBytes", "primaryEndsWithEoi", "screenNailWidth", "screenNailHeight",
                          "screenNailBytes", "thumbnailWidth", "thumbnailHeight", "thumbnailColourModel",
                          "thumbnailBytes", "soundBytes", "audioInfo", "vendor", "model", "date", "time", "captured"}) {
    // The std::string around the first literal is needed: a string literal and a const char*
    // cannot be added with +.
    line += std::string(",\"") + key + "\":null";
  }
  return line + "}\n";
}

// The rows for runs over many files. What they have in common is determinism: text, files and
// status follow the order of the arguments and of the walk, whatever the number of jobs. Most rows
// start from one of the small trees built first.
std::vector<CliCase> archiveCases() {
  const Inputs& in = inputs();
  const Photo& photo = in.withSound;
  const Photo& quiet = in.withoutSound;
  // Serves twice: as notes.txt, a file the walk must pass over because of its extension, and as an
  // earlier output whose bytes must survive.
  const Bytes old = bytesOf("an earlier run's output\n");
  // A card dump: two folders, the same file name in both, a file that is no photo's.
  const Entries card{dirEntry("DCIM"),
                     dirEntry("DCIM/100DIGIT"),
                     fileEntry("DCIM/100DIGIT/DCP_0001.JPG", photo.file),
                     fileEntry("DCIM/100DIGIT/DCP_0002.jpg", quiet.file),
                     fileEntry("DCIM/100DIGIT/notes.txt", old),
                     dirEntry("DCIM/101DIGIT"),
                     fileEntry("DCIM/101DIGIT/DCP_0001.JPG", quiet.file),
                     dirEntry("out")};
  // The folder named on the command line is not mirrored, only what lies below it: DCIM/100DIGIT
  // becomes out/100DIGIT, not out/DCIM/100DIGIT. The photo with sound gives 5 outputs and the two
  // without give 4 each, which is the 13 in the summary. The two files called DCP_0001.JPG stay
  // apart because their folders do.
  const Entries cardOutputs =
      concat(concat({dirEntry("out/100DIGIT"), dirEntry("out/101DIGIT")}, outputsOf(photo, "out/100DIGIT", "DCP_0001")),
             concat(outputsOf(quiet, "out/100DIGIT", "DCP_0002"), outputsOf(quiet, "out/101DIGIT", "DCP_0001")));
  // Used with a missing.jpg named between a and b on the command line, so that a failure falls
  // into the middle of the run.
  const Entries three{fileEntry("a.jpg", photo.file), fileEntry("b.jpg", quiet.file), fileEntry("c.jpg", photo.file)};
  // The message about missing.jpg must stand between the lines for a and b, where a single job
  // would print it. With -J 3 a later file may be finished earlier, so these rows check that the
  // text is put out in argument order all the same.
  const std::string threeSaved =
      "Saving primary image ." + S + "a_p.jpg...done.\n"
      "Can't open the file.\nError parsing file, skipping: missing.jpg\n"
      "Saving primary image ." + S + "b_p.jpg...done.\n"
      "Saving primary image ." + S + "c_p.jpg...done.\n";
  const Entries threePrimaries{fileEntry("a_p.jpg", photo.primary), fileEntry("b_p.jpg", quiet.primary),
                               fileEntry("c_p.jpg", photo.primary)};
  // Four arguments: three load and one does not. With -P each loaded file gives one output, hence
  // 3 written. The same text is expected with one job, three jobs and one per processor.
  const std::string threeSummary = summary("3 files taken apart, 1 not loaded; 3 outputs written, 0 skipped as existing, 0 failed");
  // One entry for each outcome of a listing: a photo with sound, one without, a JPEG that fails to
  // load and a folder. The last two count as not loaded, so the summary says 2 listed and 2 not
  // loaded.
  const Entries listed{fileEntry("photo.jpg", photo.file), fileEntry("quiet.jpg", quiet.file),
                       fileEntry("plain.jpg", in.plainJpeg), dirEntry("folder")};
  // Starts with the closing quote of the value, because the text in front of it, such as "-J 'x",
  // differs from row to row and ends with the value itself.
  const std::string badJobs = "': not a number of jobs (1 to 256, or 0 for one per processor)\n";
  // The only photo lies in the folder that is also the output folder. The walk leaves that folder
  // out, so the run takes no file at all and still succeeds.
  const Entries inOutput{dirEntry("DCIM"), dirEntry("DCIM/100DIGIT"), fileEntry("DCIM/100DIGIT/DCP_0001.JPG", photo.file)};
  // The photo sits one level down, so its outputs would need out/sub. As its thumbnail cannot be
  // extracted, the rows can check that out/sub does not come into being.
  const Entries stripless{dirEntry("tree"), dirEntry("tree/sub"), fileEntry("tree/sub/x.jpg", in.noThumbnail.file),
                          dirEntry("out")};
  const std::string noStrip = "No Thumb Nail found in the App Markers.\n";

  // In the row with -o DCIM over DCIM, the primary image of a.jpg would land on a_p.jpg, which is
  // itself a photo of this run. That save fails even with -w, while a_p.jpg gives a_p_p.jpg: 1
  // written, 1 failed. In the rerun rows the line about the output folder comes first and the
  // summary follows only when more than one file was taken. Rows with -l expect an empty list of
  // written entries, including no sub-folders.
  std::vector<CliCase> rows = {
      // ---- -r: folder trees
      {"-r walks a tree, its outputs mirror the folders, same names do not meet",
       {"-r", "-o", "out", "DCIM"}, card, "",
       exactDiagnostic(summary("3 files taken apart, 0 not loaded; 13 outputs written, 0 skipped as existing, 0 failed")),
       0, cardOutputs},
      {"-r -v names the mirrored paths, in name order",
       {"-r", "-v", "-P", "-o", "out", "DCIM"}, card,
       "Saving primary image out" + S + "100DIGIT" + S + "DCP_0001_p.jpg...done.\n"
       "Saving primary image out" + S + "100DIGIT" + S + "DCP_0002_p.jpg...done.\n"
       "Saving primary image out" + S + "101DIGIT" + S + "DCP_0001_p.jpg...done.\n",
       exactDiagnostic(summary("3 files taken apart, 0 not loaded; 3 outputs written, 0 skipped as existing, 0 failed")),
       0,
       {dirEntry("out/100DIGIT"), dirEntry("out/101DIGIT"), fileEntry("out/100DIGIT/DCP_0001_p.jpg", photo.primary),
        fileEntry("out/100DIGIT/DCP_0002_p.jpg", quiet.primary),
        fileEntry("out/101DIGIT/DCP_0001_p.jpg", quiet.primary)}},
      {"-r: a file named directly and a walked folder share an output name, the earlier wins",
       {"-r", "-v", "-P", "-o", "out", "DCIM/100DIGIT/DCP_0001.JPG", "DCIM/101DIGIT"}, card,
       "Saving primary image out" + S + "DCP_0001_p.jpg...done.\n"
       "out" + S + "DCP_0001_p.jpg already exists, not overwriting\n",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 1 output written, 1 skipped as existing, 0 failed")),
       0, {fileEntry("out/DCP_0001_p.jpg", photo.primary)}},
      {"without -r a folder argument is named, fails, and the run goes on",
       {"-P", "DCIM", "photo.jpg"}, concat(card, {fileEntry("photo.jpg", photo.file)}),
       "Skipping folder (use -r to walk it): DCIM\n",
       exactDiagnostic(summary("1 file taken apart, 1 not loaded; 1 output written, 0 skipped as existing, 0 failed")),
       1, {fileEntry("photo_p.jpg", photo.primary)}},
      {"-r: the output folder inside the tree is not walked, so a rerun takes no output",
       {"-r", "-v", "-P", "-o", "DCIM/OUT", "DCIM"},
       {dirEntry("DCIM"), fileEntry("DCIM/a.jpg", photo.file), dirEntry("DCIM/OUT"),
        fileEntry("DCIM/OUT/a_p.jpg", old), fileEntry("DCIM/OUT/planted.jpg", photo.file)},
       "DCIM/OUT" + S + "a_p.jpg already exists, not overwriting\n",
       exactDiagnostic("lumquist: not walking the output folder DCIM" + S + "OUT\n"), 0, {}},
      {"-r: a photo inside the -o folder is not taken, and the run says so",
       {"-r", "-o", "DCIM/100DIGIT", "DCIM"}, inOutput, "",
       exactDiagnostic("lumquist: not walking the output folder DCIM" + S + "100DIGIT\n"), 0, {}},
      {"-r -q: the output folder is left out without a word", {"-r", "-q", "-o", "DCIM/100DIGIT", "DCIM"}, inOutput,
       "", noDiagnostic(), 0, {}},
      {"-r: the line about the output folder comes before the summary",
       {"-r", "-P", "-o", "DCIM/OUT", "DCIM"},
       {dirEntry("DCIM"), fileEntry("DCIM/a.jpg", photo.file), fileEntry("DCIM/b.jpg", quiet.file), dirEntry("DCIM/OUT")},
       "",
       exactDiagnostic("lumquist: not walking the output folder DCIM" + S + "OUT\n" +
                       summary("2 files taken apart, 0 not loaded; 2 outputs written, 0 skipped as existing, 0 failed")),
       0, {fileEntry("DCIM/OUT/a_p.jpg", photo.primary), fileEntry("DCIM/OUT/b_p.jpg", quiet.primary)}},
      {"-r: a folder whose files all fail gets no output folder",
       {"-r", "-P", "-o", "out", "DCIM"},
       {dirEntry("DCIM"), dirEntry("DCIM/bad"), fileEntry("DCIM/bad/x.jpg", in.plainJpeg),
        fileEntry("DCIM/good.jpg", photo.file), dirEntry("out")},
       loadFailure("No App Markers found in the JPEG image.", "DCIM" + S + "bad" + S + "x.jpg"),
       exactDiagnostic(summary("1 file taken apart, 1 not loaded; 1 output written, 0 skipped as existing, 0 failed")),
       1, {fileEntry("out/good_p.jpg", photo.primary)}},
      {"-r -w -J 4: a walked photo named like another's output is an input, never replaced",
       {"-r", "-w", "-J", "4", "-P", "-o", "DCIM", "DCIM"},
       {dirEntry("DCIM"), fileEntry("DCIM/a.jpg", photo.file), fileEntry("DCIM/a_p.jpg", quiet.file)},
       "Error while saving DCIM" + S + "a_p.jpg\nThe output would replace an input file.\n",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 1 output written, 0 skipped as existing, 1 failed")),
       1, {fileEntry("DCIM/a_p_p.jpg", quiet.primary)}},
      // A sub-folder is made when an output is published into it, not before a save that fails.
      {"-r: a sub-folder whose only output fails is not made", {"-r", "-T", "-o", "out", "tree"}, stripless,
       "Error while saving out" + S + "sub" + S + "x_t.rgb\n" + noStrip, noDiagnostic(), 1, {}},
      {"-r --thumbnail-png: a sub-folder whose outputs all fail is not made",
       {"-r", "-T", "--thumbnail-png", "-o", "out", "tree"}, stripless,
       "Error while saving out" + S + "sub" + S + "x_t.rgb\n" + noStrip + "Error while saving out" + S + "sub" + S + "x_t.png\n" + noStrip,
       noDiagnostic(), 1, {}},
      {"-r over an empty folder does nothing and succeeds", {"-r", "DCIM"}, {dirEntry("DCIM")}, "", noDiagnostic(), 0,
       {}},

      // ---- -J: the bytes of one job
      {"-J 3: the text, the files and the status of one job",
       {"-v", "-J", "3", "-P", "a.jpg", "missing.jpg", "b.jpg", "c.jpg"}, three, threeSaved,
       exactDiagnostic(threeSummary), 1, threePrimaries},
      {"--jobs=0: one job per processor", {"-v", "--jobs=0", "-P", "a.jpg", "missing.jpg", "b.jpg", "c.jpg"}, three,
       threeSaved, exactDiagnostic(threeSummary), 1, threePrimaries},
      {"-J 2: of two files with one stem the earlier wins",
       {"-v", "-J", "2", "-P", "x/photo.jpg", "y/photo.jpg"},
       {dirEntry("x"), dirEntry("y"), fileEntry("x/photo.jpg", photo.file), fileEntry("y/photo.jpg", quiet.file)},
       "Saving primary image ." + S + "photo_p.jpg...done.\n"
       "." + S + "photo_p.jpg already exists, not overwriting\n",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 1 output written, 1 skipped as existing, 0 failed")),
       0, {fileEntry("photo_p.jpg", photo.primary)}},
      {"-J with options but no file shows the usage", {"-J", "4", "-r"}, {}, usageText(), noDiagnostic(), 0, {}},

      // ---- -l: a look inside, nothing written
      {"-l lists each file, writes nothing and ignores the extraction options and -o",
       {"-l", "-P", "-w", "-o", "missing", "photo.jpg", "quiet.jpg", "plain.jpg", "folder"}, listed,
       listingLine("photo.jpg", photo) + listingLine("quiet.jpg", quiet) +
           "plain.jpg\terror=No App Markers found in the JPEG image.\n"
           "folder\terror=Is a folder (use -r to walk it)\n",
       exactDiagnostic(summary("2 files listed, 2 not loaded")), 1, {}},
      {"-l --json: JSON Lines",
       {"--list", "--json", "photo.jpg", "quiet.jpg", "plain.jpg", "folder"}, listed,
       listingJson("photo.jpg", photo) + listingJson("quiet.jpg", quiet) +
           listingFailureJson("plain.jpg", "No App Markers found in the JPEG image.") +
           listingFailureJson("folder", "Is a folder (use -r to walk it)"),
       exactDiagnostic(summary("2 files listed, 2 not loaded")), 1, {}},
      {"-r -l -J 2 lists a tree in walk order and makes no folder",
       {"-r", "-l", "-J", "2", "-o", "out", "DCIM"}, card,
       listingLine("DCIM" + S + "100DIGIT" + S + "DCP_0001.JPG", photo) + listingLine("DCIM" + S + "100DIGIT" + S + "DCP_0002.jpg", quiet) +
           listingLine("DCIM" + S + "101DIGIT" + S + "DCP_0001.JPG", quiet),
       exactDiagnostic(summary("3 files listed, 0 not loaded")), 0, {}},
      {"-l of one file: no summary", {"-l", "photo.jpg"}, {fileEntry("photo.jpg", photo.file)},
       listingLine("photo.jpg", photo), noDiagnostic(), 0, {}},

      // ---- the summary, and what silences it
      {"-q: no summary", {"-q", "-P", "a.jpg", "missing.jpg", "b.jpg", "c.jpg"}, three,
       "Can't open the file.\nError parsing file, skipping: missing.jpg\n", noDiagnostic(), 1, threePrimaries},
      {"--quiet -l: no summary", {"--quiet", "-l", "a.jpg", "b.jpg"}, three,
       listingLine("a.jpg", photo) + listingLine("b.jpg", quiet), noDiagnostic(), 0, {}},
      {"--no-progress keeps the summary", {"--no-progress", "-P", "a.jpg", "missing.jpg", "b.jpg", "c.jpg"}, three,
       "Can't open the file.\nError parsing file, skipping: missing.jpg\n", exactDiagnostic(threeSummary), 1,
       threePrimaries},
      // After a look finds an output missing, the file's later outputs are
      // saved without one: those that exist are found by the save, and read the same.
      {"an existing output after a missing one is kept, in the same words",
       {"-v", "-P", "-S", "-T", "photo.jpg"},
       {fileEntry("photo.jpg", photo.file), fileEntry("photo_s.jpg", old), symlinkEntry("photo_t.rgb", "nowhere")},
       "Saving primary image ." + S + "photo_p.jpg...done.\n"
       "." + S + "photo_s.jpg already exists, not overwriting\n"
       "." + S + "photo_t.rgb already exists, not overwriting\n",
       noDiagnostic(), 0, {fileEntry("photo_p.jpg", photo.primary)}},
      {"the summary counts outputs skipped and failed, singular for one",
       {"-P", "-S", "photo.jpg", "nonail.jpg"},
       {fileEntry("photo.jpg", photo.file), fileEntry("nonail.jpg", in.noScreenNail.file),
        fileEntry("photo_p.jpg", old)},
       "Error while saving ." + S + "nonail_s.jpg\nNo index entry found for the screen nail.\n",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 2 outputs written, 1 skipped as existing, 1 failed")),
       1, {fileEntry("photo_s.jpg", photo.screenNail), fileEntry("nonail_p.jpg", in.noScreenNail.primary)}},
  };

  // The inputs are the files that exist when the run begins: an output
  // written meanwhile under a later argument's name is replaced (-w) and
  // then loaded as that argument, at any number of jobs.
  for (const char* jobs : {"1", "8"}) {
    // Contrast with the row where a_p.jpg existed before the run and could not be replaced. Here
    // photo_p.jpg appears only during the run, so the second photo.jpg overwrites it under -w.
    // Loaded as the third argument it fails, because an extracted primary image has no APP
    // segment: 2 taken apart, 1 not loaded, 2 written. Eight jobs must not load the third argument
    // before the second has been saved.
    rows.push_back({std::string("-w -J ") + jobs + ": a later argument named like an earlier output is no input",
                    {"-w", "-v", "-J", jobs, "-P", "photo.jpg", "photo.jpg", "photo_p.jpg"},
                    {fileEntry("photo.jpg", photo.file)},
                    "Saving primary image ." + S + "photo_p.jpg...done.\n"
                    "Saving primary image ." + S + "photo_p.jpg...done.\n" +
                        loadFailure("No App Markers found in the JPEG image.", "photo_p.jpg"),
                    exactDiagnostic(summary(
                        "2 files taken apart, 1 not loaded; 2 outputs written, 0 skipped as existing, 0 failed")),
                    1, primaryOf(photo, "photo_p.jpg")});
  }

  // A bad number of jobs ends the run before any file is read.
  struct BadJobs {
    // The option as typed, in one or two arguments; the file name is appended later, so that the
    // row would have work to do if the number were accepted.
    std::vector<std::string> args;
    // The option's name as the message shows it, then an opening quote and the rejected value. For
    // "-J2x" the value is "2x", split from its letter. badJobs closes the quote.
    std::string shown;
  };
  // One value for each way to be wrong: no number, below the range, just above the limit of 256, a
  // leading blank, digits followed by a letter, nothing at all, an exponent, and a value too large
  // for 32 bits. Zero is missing because it is allowed and means one job per processor.
  const BadJobs bad[] = {
      {{"-J", "x"}, "-J 'x"},        {{"-J", "-1"}, "-J '-1"},       {{"-J", "257"}, "-J '257"},
      {{"-J", " 2"}, "-J ' 2"},      {{"-J2x"}, "-J '2x"},           {{"--jobs="}, "--jobs '"},
      {{"--jobs", "1e3"}, "--jobs '1e3"}, {{"--jobs=99999999999"}, "--jobs '99999999999"},
  };
  for (const BadJobs& b : bad) {
    // A copy, since the table entry is const and the file name must come behind the option and its
    // value.
    std::vector<std::string> args = b.args;
    args.push_back("photo.jpg");
    // The name needs the rejected value in it: caseName turns the text into an identifier, and
    // identical names would clash. For instance "-J '257'" ends in J_257 and "--jobs '1e3'" in
    // jobs_1e3. No entry is expected to be written, although photo.jpg is a valid photo.
    rows.push_back({"a bad number of jobs: " + b.shown + "'", args, {fileEntry("photo.jpg", photo.file)}, "",
                    exactDiagnostic("lumquist: " + b.shown + badJobs), 1, {}});
  }
  return rows;
}

// ---------------------------------------------------------------------------
// --gallery: the pages a run writes, made here by the same renderer from the
// cards the run must give (the renderer's own tests look at the HTML), and
// the folder's record of them.

// Stands for the work directory, resolved, in an expected file's bytes: the
// record names each input by its absolute path.
// On Windows it looks like a path of a drive, so that the page's links to
// the inputs are made relative as they are to the real one.
const std::string kWorkDir = S == "\\" ? "W:\\@WORK@" : "@WORK@";

// `text` as JSON writes it inside a string: a backslash of a Windows path doubled.
std::string jsonEscaped(std::string_view text) {
  // Handles the two printable characters that JSON requires to be escaped, so the text may hold no
  // control characters. A Windows placeholder W:\@WORK@ becomes W:\\@WORK@; a path with '/' comes
  // out unchanged.
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// The names a card shows for the stem's outputs: the report is always there.
GalleryOutputs shownOutputs(const std::string& stem, bool primary, bool screenNail, bool png, bool sound) {
  // The flags state what the card must offer, which is what the folder really holds after the run,
  // not what the options asked for. Names not set keep their default. Passing true for an output
  // that failed or was skipped as another photo's would expect a link the page must not have.
  GalleryOutputs o;
  if (primary) o.primaryImage = stem + "_p.jpg";
  if (screenNail) o.screenNail = stem + "_s.jpg";
  if (png) o.thumbnailPng = stem + "_t.png";
  o.report = stem + ".txt";
  if (sound) o.sound = stem + ".wav";
  return o;
}

// The card of the input at `path` (relative to the work directory).
GalleryPhoto cardOf(const Photo& photo, const std::string& path, GalleryOutputs outputs, std::string note = "",
                    std::string_view workDir = kWorkDir) {
  // The card is made from the loaded image by the same function the library offers the program, so
  // the facts on it are not repeated here. What the rows check is which outputs, note and path
  // belong on it.
  DigitaImage image;
  // Works without a slash too: rfind then returns npos, adding 1 wraps to 0, and the whole string
  // is the name. "DCIM/top.jpg" gives "top.jpg".
  const std::string name = path.substr(path.rfind('/') + 1);
  if (image.loadFromBytes(photo.file, name) != RESULT_OK) throw std::runtime_error("the fixture does not load");
  GalleryPhoto card = galleryPhoto(image, name, std::move(outputs));
  card.note = std::move(note);
  // An absolute path in the host's spelling. By default it begins with the placeholder, which
  // withWorkDir later exchanges for the real directory; a caller that knows the directory passes
  // it and skips that step.
  card.inputPath = std::string(workDir) + S + fx::hostPath(path);
  return card;
}

// The card of an input that did not load. It carries no outputs, only the failure, and recordOf
// leaves it out of the count of photos. It still has an input path, since the record names failed
// inputs as well.
GalleryPhoto failureOf(const std::string& path, ResultCode code) {
  GalleryPhoto card = galleryFailure(path.substr(path.rfind('/') + 1), code);
  card.inputPath = std::string(kWorkDir) + S + fx::hostPath(path);
  return card;
}

// A card with every output of the -P --gallery set.
GalleryPhoto fullCard(const Photo& photo, const std::string& path, const std::string& stem,
                      std::string_view workDir = kWorkDir) {
  return cardOf(photo, path, shownOutputs(stem, true, true, false, photo.hasSound), "", workDir);
}

// The page of the folder `trail` names below the work directory.
Bytes pageOf(std::vector<std::string> trail, std::vector<GalleryFolder> folders, std::vector<GalleryPhoto> photos,
             std::string_view workDir = kWorkDir) {
  // The arguments are moved in by position. folderPath starts as the work directory alone, and the
  // next line lengthens it by one name at a time: a trail of out and 100DIGIT gives the work
  // directory, then out, then 100DIGIT, joined by the host's separator.
  GalleryPage page{std::move(trail), std::move(folders), std::move(photos), std::string(workDir)};
  for (const std::string& name : page.trail) page.folderPath += S + name;
  // Sorted here so that rows can name their cards in any order. The folders are not sorted, so
  // callers must list those in the order the page shows them.
  sortGalleryPhotos(page.photos);
  return bytesOf(renderGalleryPage(page));
}

// The record of `cards`, which with the folders below hold `photos` photos
// in all (the fixtures' photos give no capture time).
Bytes recordOf(std::vector<GalleryPhoto> cards, std::optional<std::size_t> photos = std::nullopt) {
  // Sorts its own copy; the caller's cards keep their order. The record and the page must agree on
  // the order, so both use the same sort.
  sortGalleryPhotos(cards);
  GalleryFolder totals;
  // Without an explicit number, failed cards are left out of the count. The explicit number is for
  // a folder that has others below it: the record of out holds one card, top.jpg, but says 3,
  // because 100DIGIT below it holds two more photos.
  totals.photos = photos ? *photos
                         : static_cast<std::size_t>(std::count_if(cards.begin(), cards.end(),
                                                                  [](const GalleryPhoto& c) { return c.failure.empty(); }));
  for (const GalleryPhoto& card : cards) {
    // Finds the earliest and latest capture time. Plain string comparison is enough, as a form
    // like 1999-01-01T08:00:00 sorts as text in the order of time. Cards without a time must be
    // skipped, or the empty string would count as the earliest. An empty first means none seen
    // yet, while an empty last needs no special case, since any time is greater.
    if (card.captured.empty()) continue;
    if (totals.first.empty() || card.captured < totals.first) totals.first = card.captured;
    if (card.captured > totals.last) totals.last = card.captured;
  }
  return bytesOf(formatGalleryRecord(cards, totals));
}

// The two empty strings are the first and last capture time, right for folders whose photos give
// none. A folder with known times is written out in full in its row.
GalleryFolder folderHolding(std::string name, std::size_t photos) { return {std::move(name), photos, "", ""}; }

// The outputs -P --gallery writes: primary image, report, screen nail, sound note.
Entries galleryOutputsOf(const Photo& photo, const std::string& dir, const std::string& stem) {
  // Unlike outputsOf there is no _t.rgb, since --gallery together with -P selects the screen nail,
  // the report and the audio but not the thumbnail. The folder must be named: an empty dir would
  // give a path starting with '/'.
  const std::string prefix = dir + "/" + stem;
  Entries e{fileEntry(prefix + "_p.jpg", photo.primary), fileEntry(prefix + ".txt", photo.text),
            fileEntry(prefix + "_s.jpg", photo.screenNail)};
  if (photo.hasSound) e.push_back(fileEntry(prefix + ".wav", photo.audio));
  return e;
}

// Goes to standard error, unlike the messages of failed saves. The rows that expect it also expect
// exit status 1, and the summary counts the page as failed.
std::string notOurs(const std::string& path) {
  return "lumquist: " + path + " is not a page lumquist made; leaving it as it is\n";
}

// The rows for --gallery. A folder's record lists the inputs behind its page, so a later run that
// names other photos can still show the earlier ones. Expected pages and records are made from
// cards with the placeholder path and get the real directory when the row runs.
std::vector<CliCase> galleryCases() {
  const Inputs& in = inputs();
  const Photo& photo = in.withSound;
  const Photo& quiet = in.withoutSound;
  // A valid page, but without any sign that the program made it. It must survive with and without
  // -w, under index.html as well as under a numbered name.
  const Bytes foreign = bytesOf("<!DOCTYPE html>\n<title>my own page</title>\n");
  const Entries photoInOut{fileEntry("photo.jpg", photo.file), dirEntry("out")};
  // The same card goes into the page and into the record. Making it once ensures that both
  // expectations speak of the same outputs.
  const GalleryPhoto photoCard = fullCard(photo, "photo.jpg", "photo");
  const Bytes photoPage = pageOf({"out"}, {}, {photoCard});
  const Bytes photoRecord = recordOf({photoCard});
  // A page an earlier run made, and the record it kept: a photo whose outputs
  // are all gone since, and one whose report alone is still there.
  const GalleryPhoto gone = fullCard(quiet, "gone.jpg", "gone");
  // Only its text report is put into the folder before the run, so its card must remain but lose
  // the links to the other outputs. The gone photo has nothing left there and its card must
  // disappear.
  const GalleryPhoto half = fullCard(quiet, "half.jpg", "half");
  // Also stands in as an old index-2.html, which the run may delete because it recognises it as
  // its own. The copy called index-04.html must stay although its content is the same: the
  // decision rests on the name as well as the content.
  const Bytes earlierPage = pageOf({"out"}, {}, {gone, half});
  GalleryPhoto halfNow = half;
  // The four flags off leave the report as the only output. Everything else on the card, such as
  // the camera's details and the input path, comes from the earlier record, as half.jpg itself is
  // not in the directory.
  halfNow.outputs = shownOutputs("half", false, false, false, false);
  // Three levels with photos on each: one at the top, two in the middle and a file that does not
  // load at the bottom. The last makes sure that a folder gets a page even if all it has to show
  // is a failure.
  const Entries tree{dirEntry("DCIM"),
                     dirEntry("DCIM/100DIGIT"),
                     fileEntry("DCIM/100DIGIT/DCP_0001.JPG", photo.file),
                     fileEntry("DCIM/100DIGIT/DCP_0002.jpg", quiet.file),
                     dirEntry("DCIM/100DIGIT/bad"),
                     fileEntry("DCIM/100DIGIT/bad/DCP_0003.JPG", in.plainJpeg),
                     fileEntry("DCIM/top.jpg", quiet.file),
                     dirEntry("out")};
  const GalleryPhoto first = fullCard(photo, "DCIM/100DIGIT/DCP_0001.JPG", "DCP_0001");
  const GalleryPhoto second = fullCard(quiet, "DCIM/100DIGIT/DCP_0002.jpg", "DCP_0002");
  const GalleryPhoto top = fullCard(quiet, "DCIM/top.jpg", "top");
  // The code has to match the reason why plainJpeg fails, which is the same one the expected
  // standard output names.
  const GalleryPhoto broken = failureOf("DCIM/100DIGIT/bad/DCP_0003.JPG", ERR_NO_APP_MARKERS);

  // Pages and records count as outputs. For the tree, 4 + 3 + 3 files for the photos and a record
  // and a page in each of 3 folders make 16. With a foreign index.html, 4 + 3 files and the record
  // make 8 written, and the page is the 1 failed. With a shared stem, 4 files, the record and the
  // page are 6 written, and the second photo's 3 are skipped. In verbose text each folder's record
  // comes before its page, parents before children, after all photos.
  return {
      {"--gallery -v: every output, then the folder's record and page",
       {"-v", "--gallery", "-o", "out", "photo.jpg"}, photoInOut,
       "Saving primary image out" + S + "photo_p.jpg...done.\n"
       "Saving image info out" + S + "photo.txt...done.\n"
       "Saving screen nail out" + S + "photo_s.jpg...done.\n"
       "Saving thumb nail out" + S + "photo_t.rgb...done.\n"
       "Saving audio out" + S + "photo.wav...done.\n"
       "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
       "Saving gallery page out" + S + "index.html...done.\n",
       noDiagnostic(), 0,
       concat(outputsOf(photo, "out", "photo"),
              {fileEntry("out/index.html", photoPage), fileEntry("out/.gallery.jsonl", photoRecord)})},
      {"--gallery -P adds -S -I -A; a missing screen nail fails and its thumbnail PNG stands in",
       {"-v", "--gallery", "-P", "-o", "out", "nonail.jpg"},
       {fileEntry("nonail.jpg", in.noScreenNail.file), dirEntry("out")},
       "Saving primary image out" + S + "nonail_p.jpg...done.\n"
       "Saving image info out" + S + "nonail.txt...done.\n"
       "Saving screen nail out" + S + "nonail_s.jpg...error!\n"
       "Error while saving out" + S + "nonail_s.jpg\n"
       "No index entry found for the screen nail.\n"
       "Saving thumb nail PNG out" + S + "nonail_t.png...done.\n"
       "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
       "Saving gallery page out" + S + "index.html...done.\n",
       noDiagnostic(), 1,
       {fileEntry("out/nonail_p.jpg", in.noScreenNail.primary), fileEntry("out/nonail.txt", in.noScreenNail.text),
        fileEntry("out/nonail_t.png", in.noScreenNail.png),
        fileEntry("out/.gallery.jsonl",
                  recordOf({cardOf(in.noScreenNail, "nonail.jpg", shownOutputs("nonail", true, false, true, false))})),
        fileEntry("out/index.html",
                  pageOf({"out"}, {}, {cardOf(in.noScreenNail, "nonail.jpg", shownOutputs("nonail", true, false, true, false))}))}},
      {"--gallery replaces its own page without -w, showing what the folder holds",
       {"-v", "--gallery", "-P", "-o", "out", "photo.jpg"},
       concat(photoInOut, {fileEntry("out/index.html", earlierPage), fileEntry("out/half.txt", quiet.text),
                           fileEntry("out/.gallery.jsonl", recordOf({gone, half}))}),
       "Saving primary image out" + S + "photo_p.jpg...done.\n"
       "Saving image info out" + S + "photo.txt...done.\n"
       "Saving screen nail out" + S + "photo_s.jpg...done.\n"
       "Saving audio out" + S + "photo.wav...done.\n"
       "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
       "Saving gallery page out" + S + "index.html...done.\n",
       noDiagnostic(), 0,
       concat(galleryOutputsOf(photo, "out", "photo"),
              {fileEntry("out/index.html", pageOf({"out"}, {}, {photoCard, halfNow})),
               fileEntry("out/.gallery.jsonl", recordOf({photoCard, halfNow}))})},
      {"--gallery never touches an index.html lumquist did not make",
       {"--gallery", "-P", "-o", "out", "photo.jpg"}, concat(photoInOut, {fileEntry("out/index.html", foreign)}), "",
       exactDiagnostic(notOurs("out" + S + "index.html")), 1,
       concat(galleryOutputsOf(photo, "out", "photo"), {fileEntry("out/.gallery.jsonl", photoRecord)})},
      {"--gallery -w never touches an index.html lumquist did not make either",
       {"-w", "--gallery", "-P", "-o", "out", "photo.jpg", "quiet.jpg"},
       concat(photoInOut, {fileEntry("quiet.jpg", quiet.file), fileEntry("out/index.html", foreign)}), "",
       exactDiagnostic(notOurs("out" + S + "index.html") +
                       summary("2 files taken apart, 0 not loaded; 8 outputs written, 0 skipped as existing, 1 failed")),
       1,
       concat(concat(galleryOutputsOf(photo, "out", "photo"), galleryOutputsOf(quiet, "out", "quiet")),
              {fileEntry("out/.gallery.jsonl", recordOf({photoCard, fullCard(quiet, "quiet.jpg", "quiet")}))})},
      {"--gallery removes the pages of its own a shrunk folder no longer needs, and no other",
       {"-v", "--gallery", "-P", "-o", "out", "photo.jpg"},
       concat(photoInOut, {fileEntry("out/index.html", earlierPage), fileEntry("out/index-2.html", earlierPage),
                           fileEntry("out/index-3.html", foreign), fileEntry("out/index-04.html", earlierPage)}),
       "Saving primary image out" + S + "photo_p.jpg...done.\n"
       "Saving image info out" + S + "photo.txt...done.\n"
       "Saving screen nail out" + S + "photo_s.jpg...done.\n"
       "Saving audio out" + S + "photo.wav...done.\n"
       "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
       "Saving gallery page out" + S + "index.html...done.\n"
       "Removing gallery page out" + S + "index-2.html...done.\n",
       noDiagnostic(), 0,
       concat(galleryOutputsOf(photo, "out", "photo"),
              {fileEntry("out/index.html", photoPage), fileEntry("out/.gallery.jsonl", photoRecord)}),
       {}, {"out/index-2.html"}},
      {"--gallery: a page that cannot be written fails like any output",
       {"-v", "-w", "--gallery", "-I", "-o", "out", "quiet.jpg"},
       {fileEntry("quiet.jpg", quiet.file), dirEntry("out"), dirEntry("out/index.html")},
       "Saving image info out" + S + "quiet.txt...done.\n"
       "Saving screen nail out" + S + "quiet_s.jpg...done.\n"
       "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
       "Saving gallery page out" + S + "index.html...error!\n"
       "Error while saving out" + S + "index.html\n"
       "Can't open the file.\n",
       noDiagnostic(), 1,
       {fileEntry("out/quiet.txt", quiet.text), fileEntry("out/quiet_s.jpg", quiet.screenNail),
        fileEntry("out/.gallery.jsonl",
                  recordOf({cardOf(quiet, "quiet.jpg", shownOutputs("quiet", false, true, false, false))}))}},
      {"--gallery -w never writes its page over an input",
       {"-w", "--gallery", "-S", "-o", "out", "out/index.html"},
       {dirEntry("out"), fileEntry("out/index.html", quiet.file)}, "", exactDiagnostic(notOurs("out" + S + "index.html")), 1,
       {fileEntry("out/index.txt", quiet.text), fileEntry("out/index_s.jpg", quiet.screenNail),
        fileEntry("out/.gallery.jsonl",
                  recordOf({cardOf(quiet, "out/index.html", shownOutputs("index", false, true, false, false))}))}},
      {"--gallery -w never writes its record over an input",
       {"-w", "--gallery", "-S", "-o", "out", "out/.gallery.jsonl"},
       {dirEntry("out"), fileEntry("out/.gallery.jsonl", quiet.file)},
       "Error while saving out" + S + ".gallery.jsonl\nThe output would replace an input file.\n", noDiagnostic(), 1,
       {fileEntry("out/.gallery.txt", quiet.text), fileEntry("out/.gallery_s.jpg", quiet.screenNail),
        fileEntry("out/index.html",
                  pageOf({"out"}, {}, {cardOf(quiet, "out/.gallery.jsonl", shownOutputs(".gallery", false, true, false, false))}))}},
      {"--gallery with --list writes nothing", {"-l", "--gallery", "-o", "out", "photo.jpg"}, photoInOut,
       listingLine("photo.jpg", photo), noDiagnostic(), 0, {}},
      {"--gallery: of two files with one stem the later card shows none of the earlier's outputs",
       {"--gallery", "-P", "-o", "out", "x/photo.jpg", "y/photo.jpg"},
       {dirEntry("x"), dirEntry("y"), fileEntry("x/photo.jpg", photo.file), fileEntry("y/photo.jpg", quiet.file),
        dirEntry("out")},
       "",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 6 outputs written, 3 skipped as existing, 0 failed")),
       0,
       concat(galleryOutputsOf(photo, "out", "photo"),
              {fileEntry("out/index.html",
                         pageOf({"out"}, {},
                                {fullCard(photo, "x/photo.jpg", "photo"),
                                 cardOf(quiet, "y/photo.jpg", {}, std::string(kSharedNamesNote))})),
               fileEntry("out/.gallery.jsonl",
                         recordOf({fullCard(photo, "x/photo.jpg", "photo"),
                                   cardOf(quiet, "y/photo.jpg", {}, std::string(kSharedNamesNote))}))})},
      {"-r --gallery: a parent page lists the folders an earlier run gave a gallery, with what they hold",
       {"-r", "--gallery", "-P", "-o", "out", "DCIM"},
       {dirEntry("DCIM"), dirEntry("DCIM/100DIGIT"), fileEntry("DCIM/100DIGIT/DCP_0001.JPG", photo.file),
        dirEntry("out"), dirEntry("out/101DIGIT"), dirEntry("out/other"),
        fileEntry("out/101DIGIT/.gallery.jsonl",
                  bytesOf(formatGalleryRecord({}, {"", 5, "1999-01-01T08:00:00", "1999-02-01T09:00:00"})))},
       "", noDiagnostic(), 0,
       concat(concat({dirEntry("out/100DIGIT")}, galleryOutputsOf(photo, "out/100DIGIT", "DCP_0001")),
              {fileEntry("out/index.html",
                         pageOf({"out"},
                                {folderHolding("100DIGIT", 1), {"101DIGIT", 5, "1999-01-01T08:00:00", "1999-02-01T09:00:00"}},
                                {})),
               fileEntry("out/.gallery.jsonl",
                         bytesOf(formatGalleryRecord({}, {"", 6, "1999-01-01T08:00:00", "1999-02-01T09:00:00"}))),
               fileEntry("out/100DIGIT/index.html", pageOf({"out", "100DIGIT"}, {}, {first})),
               fileEntry("out/100DIGIT/.gallery.jsonl", recordOf({first}))})},
      {"-r --gallery: a page per folder, those above included, linked both ways with what each holds",
       {"-r", "-v", "--gallery", "-P", "-o", "out", "DCIM"}, tree,
       "Saving primary image out" + S + "100DIGIT" + S + "DCP_0001_p.jpg...done.\n"
       "Saving image info out" + S + "100DIGIT" + S + "DCP_0001.txt...done.\n"
       "Saving screen nail out" + S + "100DIGIT" + S + "DCP_0001_s.jpg...done.\n"
       "Saving audio out" + S + "100DIGIT" + S + "DCP_0001.wav...done.\n"
       "Saving primary image out" + S + "100DIGIT" + S + "DCP_0002_p.jpg...done.\n"
       "Saving image info out" + S + "100DIGIT" + S + "DCP_0002.txt...done.\n"
       "Saving screen nail out" + S + "100DIGIT" + S + "DCP_0002_s.jpg...done.\n" +
           loadFailure("No App Markers found in the JPEG image.", "DCIM" + S + "100DIGIT" + S + "bad" + S + "DCP_0003.JPG") +
           "Saving primary image out" + S + "top_p.jpg...done.\n"
           "Saving image info out" + S + "top.txt...done.\n"
           "Saving screen nail out" + S + "top_s.jpg...done.\n"
           "Saving gallery record out" + S + ".gallery.jsonl...done.\n"
           "Saving gallery page out" + S + "index.html...done.\n"
           "Saving gallery record out" + S + "100DIGIT" + S + ".gallery.jsonl...done.\n"
           "Saving gallery page out" + S + "100DIGIT" + S + "index.html...done.\n"
           "Saving gallery record out" + S + "100DIGIT" + S + "bad" + S + ".gallery.jsonl...done.\n"
           "Saving gallery page out" + S + "100DIGIT" + S + "bad" + S + "index.html...done.\n",
       exactDiagnostic(summary("3 files taken apart, 1 not loaded; 16 outputs written, 0 skipped as existing, 0 failed")),
       1,
       concat(concat(concat({dirEntry("out/100DIGIT"), dirEntry("out/100DIGIT/bad")},
                            galleryOutputsOf(photo, "out/100DIGIT", "DCP_0001")),
                     concat(galleryOutputsOf(quiet, "out/100DIGIT", "DCP_0002"), galleryOutputsOf(quiet, "out", "top"))),
              {fileEntry("out/index.html", pageOf({"out"}, {folderHolding("100DIGIT", 2)}, {top})),
               fileEntry("out/.gallery.jsonl", recordOf({top}, 3)),
               fileEntry("out/100DIGIT/index.html",
                         pageOf({"out", "100DIGIT"}, {folderHolding("bad", 0)}, {first, second})),
               fileEntry("out/100DIGIT/.gallery.jsonl", recordOf({first, second})),
               fileEntry("out/100DIGIT/bad/index.html", pageOf({"out", "100DIGIT", "bad"}, {}, {broken})),
               fileEntry("out/100DIGIT/bad/.gallery.jsonl", recordOf({broken}))})},
  };
}

// ---------------------------------------------------------------------------
// --exif: the primary image and the screen nail keep the photo's EXIF.

// A photo of 640 x 480 with what --exif must make of it: the file's APP1
// segment behind FF D8 in both, the screen nail's copy as a camera would
// have written it for the screen nail's 8 x 8.
struct ExifPhoto {
  // Its primary and screenNail fields are the outputs without --exif. The two fields of the same
  // names outside it are what --exif must write instead, so a row has to choose consciously
  // between ii.photo.primary and ii.primary.
  Photo photo;
  Bytes primary, screenNail;
};

// The expectation for the screen nail is not calculated by patching bytes here. A second file is
// built from the same recipe with the size changed to 8 x 8, and its APP1 segment is what the
// program must produce. So the two segments differ by what withImageSize changes and by nothing
// else.
ExifPhoto exifPhoto(Endian order, std::uint16_t dimensionType) {
  fx::DigitaFileRecipe base;
  base.tiffOrder = order;
  const fx::DigitaFileRecipe recipe = fx::withImageSize(base, 640, 480, dimensionType);
  const fx::DigitaFile built = fx::buildDigitaFile(recipe);
  // Only the segment of this second file is used. It starts from recipe and not from base, but
  // with the same dimensionType, as the program must keep the field type it finds when it alters
  // the values.
  const Bytes screenNailApp1 = fx::buildDigitaFile(fx::withImageSize(recipe, 8, 8, dimensionType)).app1;
  return {photoFrom(recipe), fx::behindStartOfImage(built.app1, built.expectedPrimary),
          fx::behindStartOfImage(screenNailApp1, built.expectedScreenNail)};
}

// Two files cover both byte orders and both field types for the image size: little-endian with
// SHORT and big-endian with LONG. Altering the size in place depends on both, as a SHORT and a
// LONG hold their value in a different number of bytes.
std::vector<CliCase> exifCases() {
  const ExifPhoto ii = exifPhoto(Endian::little, fx::kTiffShort);
  const ExifPhoto mm = exifPhoto(Endian::big, fx::kTiffLong);
  const Entries iiJpg{fileEntry("photo.jpg", ii.photo.file)};
  const Bytes old = bytesOf("an earlier run's output\n");
  // Starts from the outputs without --exif and replaces two of them, which states in code that the
  // report, the thumbnail and the audio stay the same.
  Entries allOfMm = outputsOf(mm.photo, "out", "photo");
  // Element 0 is the primary image in the list outputsOf returns, and element 2 in the next line
  // is the screen nail. The path is repeated here and must match the one being replaced, or the
  // row would expect an extra file and miss the original.
  allOfMm[0] = fileEntry("out/photo_p.jpg", mm.primary);
  allOfMm[2] = fileEntry("out/photo_s.jpg", mm.screenNail);
  // The row with x.jpg and x_p.jpg shows that rewriting the segment does not get round the
  // protection of inputs: the primary image of x.jpg would fall on x_p.jpg and fails, while
  // x_p.jpg gives x_p_p.jpg. The last row uses a photo from inputs(), whose missing screen nail
  // must be reported with the same words as without the option.
  return {
      {"--exif -P -S, II: the EXIF segment in both",
       {"--exif", "-v", "-P", "-S", "photo.jpg"}, iiJpg,
       "Saving primary image ." + S + "photo_p.jpg...done.\nSaving screen nail ." + S + "photo_s.jpg...done.\n", noDiagnostic(), 0,
       {fileEntry("photo_p.jpg", ii.primary), fileEntry("photo_s.jpg", ii.screenNail)}},
      {"--exif, MM: of all five outputs only the primary image and the screen nail change",
       {"-o", "out", "photo.jpg", "--exif"}, {fileEntry("photo.jpg", mm.photo.file), dirEntry("out")}, "",
       noDiagnostic(), 0, allOfMm},
      {"--exif leaves an existing output alone without -w",
       {"--exif", "-v", "-P", "-S", "photo.jpg"}, concat(iiJpg, {fileEntry("photo_p.jpg", old)}),
       "." + S + "photo_p.jpg already exists, not overwriting\nSaving screen nail ." + S + "photo_s.jpg...done.\n", noDiagnostic(), 0,
       {fileEntry("photo_s.jpg", ii.screenNail)}},
      {"--exif -w replaces it", {"--exif", "-w", "-P", "photo.jpg"}, concat(iiJpg, {fileEntry("photo_p.jpg", old)}),
       "", noDiagnostic(), 0, {fileEntry("photo_p.jpg", ii.primary)}},
      {"--exif -w never over an input",
       {"--exif", "-w", "-P", "x.jpg", "x_p.jpg"},
       {fileEntry("x.jpg", ii.photo.file), fileEntry("x_p.jpg", mm.photo.file)},
       "Error while saving ." + S + "x_p.jpg\nThe output would replace an input file.\n",
       exactDiagnostic(summary("2 files taken apart, 0 not loaded; 1 output written, 0 skipped as existing, 1 failed")),
       1, {fileEntry("x_p_p.jpg", mm.primary)}},
      {"--exif -l lists as -l does", {"--exif", "-l", "photo.jpg"}, iiJpg,
       listingLine("photo.jpg", ii.photo), noDiagnostic(), 0, {}},
      {"--exif -S of a photo without a screen nail fails as without",
       {"--exif", "-S", "nonail.jpg"}, {fileEntry("nonail.jpg", inputs().noScreenNail.file)},
       "Error while saving ." + S + "nonail_s.jpg\nNo index entry found for the screen nail.\n", noDiagnostic(), 1, {}},
  };
}

// Brings the groups together for one parameterised test. A new group of rows has to be added here,
// otherwise it compiles but does not run.
std::vector<CliCase> allCases() {
  std::vector<CliCase> rows = cases();
  // The loop keeps the temporary vector alive until it ends, and binding its elements as non-const
  // lets each row be moved. That saves copying the file contents a row carries.
  for (CliCase& row : existingOutputCases()) rows.push_back(std::move(row));
  for (CliCase& row : archiveCases()) rows.push_back(std::move(row));
  for (CliCase& row : galleryCases()) rows.push_back(std::move(row));
  for (CliCase& row : exifCases()) rows.push_back(std::move(row));
  return rows;
}

// ---------------------------------------------------------------------------
// Running a row.

// `bytes` with every kWorkDir replaced by `workDir`.
// The placeholder stands in the records' JSON strings, escaped as JSON
// escapes it; the work directory goes there escaped too.
Bytes withWorkDir(const Bytes& bytes, const std::string& workDir) {
  // On Windows the placeholder contains a backslash, so the records hold it doubled and a search
  // for the plain form would not find it there. Elsewhere escaping changes nothing and both forms
  // are the same.
  const std::string placeholder = jsonEscaped(kWorkDir);
  const std::string escaped = jsonEscaped(workDir);
  std::string text(bytes.begin(), bytes.end());
  // The search resumes behind the inserted text, so a work directory whose own name contained the
  // placeholder would not be replaced again without end. For example, with the six characters of
  // @WORK@ found at 12 and a directory of 20 characters, the next search begins at 32. Bytes
  // without the placeholder come back unchanged.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + escaped.size())) {
    text.replace(at, placeholder.size(), escaped);
  }
  return Bytes(text.begin(), text.end());
}

// Creates the entries in the order of the list, which is why the tables name a folder ahead of the
// files in it. Records from an earlier run are inputs as well, so the placeholder is replaced here
// too and not only in the expectations.
void prepare(const fs::path& root, const Entries& entries) {
  // The resolved form, because the temporary folder may be reached through a symbolic link while
  // the record names its inputs by the resolved path. root must exist by now, as canonical fails
  // on a path that does not.
  const std::string workDir = fs::canonical(root).string();
  for (const Entry& e : entries) {
    // e.path must be relative: joining an absolute path would discard root and write outside the
    // temporary directory.
    const fs::path at = root / e.path;
    switch (e.kind) {
      case Entry::file: fixtures::writeFile(at, withWorkDir(e.bytes, workDir)); break;
      case Entry::directory: fs::create_directories(at); break;
      // The target is stored as given and not checked, so links into nowhere can be made. A
      // relative target counts from the folder the link is in.
      case Entry::link: fs::create_symlink(e.target, at); break;
    }
  }
}

// Carries the parameter type for TEST_P and nothing else. There is no shared set-up, so rows
// cannot influence each other and may run in any order or alone.
class CommandLine : public testing::TestWithParam<CliCase> {};

// Whether this system lets the tests make symbolic links: Windows asks for a
// privilege, or developer mode, that a test run has no reason to hold.
bool symbolicLinksCanBeMade() {
  // Tried once by really making a link, and the answer is kept for later calls. The overload with
  // an error code is needed, since a refusal is an expected answer here and must not throw. The
  // target does not have to exist for the attempt to count.
  static const bool can = [] {
    const fixtures::TempDir dir;
    std::error_code error;
    fs::create_symlink("target", dir.path() / "link", error);
    return !error;
  }();
  return can;
}

TEST_P(CommandLine, Run) {
  const CliCase& c = GetParam();
  const auto isLink = [](const Entry& e) { return e.kind == Entry::link; };
  // Only the rows that start with a link are skipped, and before anything is put on the disk. The
  // other rows still run on such a system.
  if (std::any_of(c.before.begin(), c.before.end(), isLink) && !symbolicLinksCanBeMade()) {
    GTEST_SKIP() << "this system makes no symbolic links for the test";
  }
  fixtures::TempDir work;
  prepare(work.path(), c.before);
  // The expectation starts from the directory as readTree sees it, not from the row's list. Both
  // sides of the comparison are thus read the same way, and parent folders that came into being
  // along the way are included. It must be read before the program runs.
  Tree expected = readTree(work.path());
  const std::string workDir = fs::canonical(work.path()).string();
  // Assigning by path covers both meanings of written: a new path is added, an existing one gets
  // its new contents. Removals come after, so a path named in both lists would end up removed.
  for (const Entry& e : c.written) expected[e.path] = withWorkDir(e.bytes, workDir);
  for (const std::string& path : c.removed) expected.erase(path);

  // The work directory is the program's current directory, so the relative paths in a row's
  // arguments lead into it. LUMQUIST_BINARY must be defined by the build as the path of the
  // program under test.
  const fixtures::ProgramRun run = fixtures::runProgram(LUMQUIST_BINARY, c.args, work.path(), {.env = c.env});

  // The checks do not stop at the first failure, so one run shows the text, the status and the
  // files together. A wrong status is often explained by the standard error printed beside it.
  EXPECT_EQ(run.out, c.out);
  if (c.err.containing) {
    EXPECT_NE(run.err.find(*c.err.containing), std::string::npos) << "stderr: " << run.err;
  } else {
    EXPECT_EQ(run.err, c.err.exact);
  }
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  // Compares the complete directory, so a temporary file left behind or an unwanted folder fails
  // the row just like a wrong output.
  expectTree(readTree(work.path()), expected);
}

// GoogleTest accepts only letters, digits and underscores here and requires the names in a suite
// to be unique. Each run of other characters becomes one underscore, with none at either end: "-r
// -q: the output folder" becomes r_q_the_output_folder. Two rows whose names differ only in
// punctuation or in a leading dash would therefore clash.
std::string caseName(const testing::TestParamInfo<CliCase>& info) {
  std::string name;
  for (const char ch : info.param.name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    // The tests use explicit ranges, so the result does not depend on the locale, and a byte
    // outside ASCII counts as a separator.
    if (keep) name.push_back(ch);
    else if (!name.empty() && name.back() != '_') name.push_back('_');
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Must not be empty, so a row's name needs at least one letter or digit.
  return name;
}

// The tests appear as Golden/CommandLine.Run/ followed by the converted name, which is what a
// filter has to match to run a single row.
INSTANTIATE_TEST_SUITE_P(Golden, CommandLine, testing::ValuesIn(allCases()), caseName);

// Several runs into one folder, as a user makes them: after each, the page
// is the one the folder's outputs give, whatever the run named. The photos'
// capture times run against their names, so that the page's order shows.
TEST(GalleryOverRuns, ThePageListsEveryPhotoTheFolderHoldsInCaptureTimeOrder) {
  // Builds a photo with a given capture time, or without one for nullptr. Whether it has a sound
  // note varies too, so the pages show cards with and without a sound link.
  const auto takenAt = [](const char* when, bool sound) {
    fx::DigitaFileRecipe recipe;
    recipe.withAudio = sound;
    if (when != nullptr) {
      const std::string text = when;
      // The lambda holds its own copy of the text, because it is stored in the recipe and called
      // from photoFrom, after the block with the local string has ended.
      recipe.adjustExif = [text](fx::ExifBuilder& x) { x.exifField(fx::asciiField(kTagDateTimeOriginal, text)); };
    }
    return photoFrom(recipe);
  };
  // By time the order is d (December 1998), b (January 1999), a (March 1999), and c without a time
  // comes last. By name it would be a, b, c, d, so a page sorted by name could not pass.
  const Photo a = takenAt("1999:03:01 10:00:00", true);
  const Photo b = takenAt("1999:01:27 12:13:14", false);
  const Photo c = takenAt(nullptr, false);  // no capture time: after the others
  const Photo d = takenAt("1998:12:31 23:59:59", true);
  fixtures::TempDir scratch;
  // The real directory, resolved, goes straight into the expected cards and pages. There is no
  // placeholder to exchange here, because the expectations are built after the directory exists.
  const fs::path root = fs::canonical(scratch.path());
  // Pointers, so that the pairs do not copy the photos; the four variables above live as long as
  // this array. The single letter is both the stem of the file and the key pageShowing searches
  // for.
  const std::pair<std::string, const Photo*> photos[] = {{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d}};
  for (const auto& [stem, photo] : photos) fixtures::writeFile(root / (stem + ".jpg"), photo->file);
  fs::create_directories(root / "out");

  // Puts the common options in front, so a call names only what differs. An additional option such
  // as -w can be part of the list. The folder is not cleaned between calls: each run finds what
  // the ones before left, which is the subject of this test.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--gallery", "-P", "-o", "out"});
    return fixtures::runProgram(LUMQUIST_BINARY, args, root);
  };
  // The page of the photos named, as the folder then holds them.
  const auto pageShowing = [&](const std::string& stems) {
    // The string of stems works as a set, which is only right because each stem is one letter:
    // "abd" contains a, b and d. The order of the letters is of no importance, as pageOf sorts the
    // cards.
    std::vector<GalleryPhoto> cards;
    for (const auto& [stem, photo] : photos) {
      if (stems.find(stem) != std::string::npos) cards.push_back(fullCard(*photo, stem + ".jpg", stem, root.string()));
    }
    return pageOf({"out"}, {}, cards, root.string());
  };
  // Reads the file anew at each call, so it must be called after the run it is meant to check.
  const auto page = [&] { return fixtures::readFile(root / "out/index.html").value(); };

  // The status is checked but standard error is only shown on failure: runs with two or more files
  // end with a summary line there, which is not an error.
  fixtures::ProgramRun done = run({"a.jpg", "b.jpg"});
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  EXPECT_EQ(page(), pageShowing("ab"));
  const Bytes firstPage = page();
  const std::string twoCards(firstPage.begin(), firstPage.end());
  // States the order in plain terms, apart from the comparison before it. That one uses the
  // library's sort on both sides and would also pass if the sort itself were by name.
  EXPECT_LT(twoCards.find(">b.jpg</h2>"), twoCards.find(">a.jpg</h2>"));

  // A rerun with one photo more: its page is renewed without -w.
  done = run({"a.jpg", "b.jpg", "c.jpg"});
  // The outputs of a and b already exist and are kept, which leaves the status at 0. Their cards
  // must stay complete even though this run did not write those files.
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  EXPECT_EQ(page(), pageShowing("abc"));

  // Runs of one photo each keep those of the runs before.
  done = run({"d.jpg"});
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  // Only d.jpg was named, so the other three cards can come only from the record in the folder.
  // The new card does not go to the end but to the front, having the earliest time.
  EXPECT_EQ(page(), pageShowing("abcd"));
  done = run({"-w", "c.jpg"});
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  // Writing c again with -w must neither add a second card for it nor drop those of the photos
  // that were not named.
  EXPECT_EQ(page(), pageShowing("abcd"));

  // A photo whose outputs are deleted drops out at the next run.
  for (const char* suffix : {"_p.jpg", ".txt", "_s.jpg", ".wav"}) fs::remove(root / "out" / (std::string("a") + suffix));
  // Removing only some of the files would have left a card with fewer links, as for half.jpg in
  // galleryCases. The four suffixes are the full set that these options write for a photo with a
  // sound note, so nothing of a remains. Its input a.jpg still exists and must not keep the card
  // alive.
  done = run({"c.jpg"});
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  EXPECT_EQ(page(), pageShowing("bcd"));
  const Bytes record = fixtures::readFile(root / "out/.gallery.jsonl").value();
  // One line each, so the newlines count the lines: 1 + 3 = 4. This makes sure that the photo is
  // dropped from the record too, not merely hidden on the page.
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 4);  // the header and three cards
}

}  // namespace
}  // namespace lumquist::cli
