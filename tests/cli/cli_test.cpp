// The command line as a user runs it: every row runs the built program in a
// fresh directory and checks standard output, standard error, the exit
// status and every entry of the directory afterwards.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <lumquist/container/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/jpeg_builder.h"
#include "run_program.h"

namespace lumquist::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = lumquist::fixtures;

// ---------------------------------------------------------------------------
// Inputs, built once from the fixture builders.

// The report the library writes for a file: the reference for the CLI's.
// Built before any test runs, so a failure here stops the program loudly.
Bytes reportOf(const Bytes& file, bool propertiesFormat) {
  DigitaImage image;
  ScratchDir scratch;
  const std::string path = (scratch.path() / "report").string();
  if (image.loadFromBytes(file, "report") != RESULT_OK ||
      image.saveImageInfo(path, propertiesFormat ? 1 : 0, CreateMode::replace) != RESULT_OK) {
    throw std::runtime_error("the fixture's image-info report cannot be written");
  }
  return readBytes(path);
}

// The thumbnail PNG the library encodes for a file; empty when it cannot.
Bytes pngOf(const Bytes& file) {
  DigitaImage image;
  ThumbnailLocation thumbnail;
  Bytes png;
  if (image.loadFromBytes(file, "png") != RESULT_OK || locateThumbnail(image.markerBlock(), thumbnail) != RESULT_OK ||
      encodeThumbnailPng(thumbnail, png) != RESULT_OK) {
    return {};
  }
  return png;
}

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
  Bytes file;
  Bytes primary, text, properties, screenNail, thumbnail, audio;
  bool hasSound = false;
  Bytes png;
  Bytes json;
};

Photo photoFrom(const fx::DigitaFileRecipe& recipe) {
  const fx::DigitaFile built = fx::buildDigitaFile(recipe);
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

struct Inputs {
  Photo withSound;     // all five outputs
  Photo withoutSound;  // a contents list of two entries: no .wav
  Photo noScreenNail;  // loads, but has no "Screen Nail" entry
  Bytes plainJpeg;     // no APP segment at all
  Bytes exifOnly;      // an EXIF APP1 without the Digita record
  Photo greyThumbnail;   // PhotometricInterpretation 1: no PNG
  Photo shortThumbnail;  // IFD1 claims 100 x 100 pixels: no PNG
};

const Inputs& inputs() {
  static const Inputs built = [] {
    Inputs in;
    in.withSound = photoFrom({});
    fx::DigitaFileRecipe silent;
    silent.withAudio = false;
    in.withoutSound = photoFrom(silent);
    silent.withScreenNail = false;
    in.noScreenNail = photoFrom(silent);
    in.plainJpeg = fx::minimalJpeg();
    fx::DigitaFileRecipe grey;
    grey.adjustExif = [](fx::ExifBuilder& x) { x.thumbnail(4, 3, fx::rgbPattern(4, 3), 1); };
    in.greyThumbnail = photoFrom(grey);
    fx::DigitaFileRecipe tooShort;
    tooShort.adjustExif = [](fx::ExifBuilder& x) { x.thumbnail(100, 100, fx::rgbPattern(4, 3)); };
    in.shortThumbnail = photoFrom(tooShort);
    in.exifOnly = fx::JpegBuilder{}.soi().app1(fx::ExifBuilder{}.omitMakerNote().bytes()).dqt().scan().eoi().bytes();
    return in;
  }();
  return built;
}

// ---------------------------------------------------------------------------
// The table.

// One entry of the work directory: a file, a directory or a symbolic link.
struct Entry {
  std::string path;
  Bytes bytes;            // a file's contents, or the Tree marker of a directory or link
  enum Kind { file, directory, link } kind = file;
  std::string target;     // of a link
};

Entry fileEntry(std::string path, Bytes bytes) { return {std::move(path), std::move(bytes), Entry::file, ""}; }
Entry dirEntry(std::string path) { return {std::move(path), directoryEntry(), Entry::directory, ""}; }
Entry symlinkEntry(std::string path, std::string target) {
  Bytes marker = linkEntry(target);
  return {std::move(path), std::move(marker), Entry::link, std::move(target)};
}

using Entries = std::vector<Entry>;

// Standard error is either exact or, for getopt's diagnostics, only required
// to hold a text (their wording belongs to the C library).
struct Diagnostic {
  std::string exact;
  std::optional<std::string> containing;
};
Diagnostic noDiagnostic() { return {}; }
Diagnostic diagnosticNaming(std::string text) { return {"", std::move(text)}; }
Diagnostic exactDiagnostic(std::string text) { return {std::move(text), std::nullopt}; }

struct CliCase {
  std::string name;
  std::vector<std::string> args;
  Entries before;    // the work directory before the run
  std::string out;   // expected standard output
  Diagnostic err;
  int exitStatus;
  Entries written;   // entries the run adds or changes; everything else stays as it was
  std::vector<std::string> env = {};
  std::vector<std::string> removed = {};  // entries the run removes
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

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
         "--version           display the version and exit\n";
}

// The outputs of `photo` for the file argument whose stem is `stem`,
// written into `dir` (a path relative to the work directory, "" for it).
Entries outputsOf(const Photo& photo, const std::string& dir, const std::string& stem, bool properties = false) {
  const std::string prefix = dir.empty() ? stem : dir + "/" + stem;
  Entries e{fileEntry(prefix + "_p.jpg", photo.primary),
            properties ? fileEntry(prefix + ".properties", photo.properties) : fileEntry(prefix + ".txt", photo.text),
            fileEntry(prefix + "_s.jpg", photo.screenNail), fileEntry(prefix + "_t.rgb", photo.thumbnail)};
  if (photo.hasSound) e.push_back(fileEntry(prefix + ".wav", photo.audio));
  return e;
}

Entries primaryOf(const Photo& photo, const std::string& path) { return {fileEntry(path, photo.primary)}; }

Entries concat(Entries a, const Entries& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The default set with the thumbnail PNG.
Entries outputsWithPng(const Photo& photo, const std::string& stem) {
  return concat(outputsOf(photo, "", stem), {fileEntry(stem + "_t.png", photo.png)});
}

std::string loadFailure(const std::string& message, const std::string& argument) {
  return message + "\nError parsing file, skipping: " + argument + "\n";
}

std::vector<CliCase> cases() {
  const Inputs& in = inputs();
  const Photo& photo = in.withSound;
  const Entries photoJpg{fileEntry("photo.jpg", photo.file)};
  const Bytes old = bytesOf("an earlier run's output\n");
  const std::string allFiveSaved =
      "Saving primary image ./photo_p.jpg...done.\n"
      "Saving image info ./photo.txt...done.\n"
      "Saving screen nail ./photo_s.jpg...done.\n"
      "Saving thumb nail ./photo_t.rgb...done.\n"
      "Saving audio ./photo.wav...done.\n";

  return {
      // Usage: exit 0, nothing read or written.
      {"no arguments", {}, {}, usageText(), noDiagnostic(), 0, {}},
      {"options but no file", {"-v", "-P"}, {}, usageText(), noDiagnostic(), 0, {}},
      {"-h before a file", {"-v", "-h", "photo.jpg"}, photoJpg, usageText(), noDiagnostic(), 0, {}},
      {"-h behind a file", {"photo.jpg", "-h"}, photoJpg, usageText(), noDiagnostic(), 0, {}},
      {"-h stops parsing, later options are not looked at", {"-h", "-p"}, {}, usageText(), noDiagnostic(), 0, {}},
      {"an unknown option before -h is diagnosed", {"-p", "-h"}, {}, usageText(), diagnosticNaming("'p'"), 0, {}},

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
       "Saving image info ./photo.properties...done.\n",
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
       "Saving primary image ./quiet_p.jpg...done.\n",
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
       "Saving primary image out//photo_p.jpg...done.\n",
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
       "Saving primary image ./_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "_p.jpg")},
      {"every argument gets its own stem",
       {"-P", "a.jpg", "b"},
       {fileEntry("a.jpg", photo.file), fileEntry("b", photo.file)},
       "",
       noDiagnostic(),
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
       noDiagnostic(),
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
       "./photo_p.jpg already exists, not overwriting\n"
       "Saving screen nail ./photo_s.jpg...done.\n",
       noDiagnostic(),
       0,
       {fileEntry("photo_s.jpg", photo.screenNail)}},
      {"-w overwrites",
       {"-w", "-v", "-P", "photo.jpg"},
       concat(photoJpg, {fileEntry("photo_p.jpg", old)}),
       "Saving primary image ./photo_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"a symbolic link at an output path is not followed",
       {"-v", "-P", "photo.jpg"},
       concat(photoJpg, {symlinkEntry("photo_p.jpg", "planted.jpg")}),
       "./photo_p.jpg already exists, not overwriting\n",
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
       "Saving primary image ./photo_p.jpg...error!\n"
       "Error while saving ./photo_p.jpg\n"
       "Can't open the file.\n"
       "Saving thumb nail ./photo_t.rgb...error!\n"
       "Error while saving ./photo_t.rgb\n"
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
       "Saving primary image ./photo_p.jpg...done.\n",
       noDiagnostic(),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"a save whose data is missing creates no file",
       {"nonail.jpg", "photo.jpg"},
       concat(photoJpg, {fileEntry("nonail.jpg", in.noScreenNail.file)}),
       "Error while saving ./nonail_s.jpg\n"
       "No index entry found for the screen nail.\n",
       noDiagnostic(),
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
       noDiagnostic(),
       1,
       primaryOf(photo, "photo_p.jpg")},
      {"a directory is not a photo",
       {"dir.jpg"},
       {dirEntry("dir.jpg")},
       loadFailure("Can't open the file.", "dir.jpg"),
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
       diagnosticNaming("'p'"),
       0,
       outputsOf(photo, "", "photo")},
      {"an unknown option beside a selection",
       {"-p", "-P", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'p'"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"-o without its argument",
       {"-P", "photo.jpg", "-o"},
       photoJpg,
       "",
       diagnosticNaming("'o'"),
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
       "Saving primary image ./photo_p.jpg...done.\n", noDiagnostic(), 0, primaryOf(photo, "photo_p.jpg")},
      {"an ambiguous abbreviation is diagnosed and ignored",
       {"--o", "-P", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'--o' is ambiguous"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      {"an unknown long option is diagnosed and ignored",
       {"--primary-image", "photo.jpg"},
       photoJpg,
       "",
       diagnosticNaming("'--primary-image'"),
       0,
       outputsOf(photo, "", "photo")},
      {"--output-dir without its argument",
       {"-P", "photo.jpg", "--output-dir"},
       photoJpg,
       "",
       diagnosticNaming("'--output-dir' requires an argument"),
       0,
       primaryOf(photo, "photo_p.jpg")},
      // --thumbnail-png: a PNG whenever the thumbnail is written.
      {"--thumbnail-png follows the thumbnail",
       {"-v", "--thumbnail-png", "photo.jpg"},
       photoJpg,
       "Saving primary image ./photo_p.jpg...done.\n"
       "Saving image info ./photo.txt...done.\n"
       "Saving screen nail ./photo_s.jpg...done.\n"
       "Saving thumb nail ./photo_t.rgb...done.\n"
       "Saving thumb nail PNG ./photo_t.png...done.\n"
       "Saving audio ./photo.wav...done.\n",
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
       "Saving thumb nail ./photo_t.rgb...done.\n"
       "./photo_t.png already exists, not overwriting\n",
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
       "Saving thumb nail ./grey_t.rgb...done.\n"
       "Saving thumb nail PNG ./grey_t.png...error!\n"
       "Error while saving ./grey_t.png\n"
       "Thumb nail colour model is neither RGB nor YCbCr; no PNG written.\n",
       noDiagnostic(),
       1,
       {fileEntry("grey_t.rgb", in.greyThumbnail.thumbnail)}},
      {"a strip shorter than its size gives no PNG",
       {"-T", "--thumbnail-png", "short.jpg"},
       {fileEntry("short.jpg", in.shortThumbnail.file)},
       "Error while saving ./short_t.png\n"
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
      {"--json", {"-v", "-I", "--json", "photo.jpg"}, photoJpg, "Saving image info ./photo.json...done.\n",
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
       "./photo.json already exists, not overwriting\n",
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
// Running a row.

void prepare(const fs::path& root, const Entries& entries) {
  for (const Entry& e : entries) {
    const fs::path at = root / e.path;
    switch (e.kind) {
      case Entry::file: writeBytes(at, e.bytes); break;
      case Entry::directory: fs::create_directories(at); break;
      case Entry::link: fs::create_symlink(e.target, at); break;
    }
  }
}

class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, Run) {
  const CliCase& c = GetParam();
  ScratchDir work;
  prepare(work.path(), c.before);
  Tree expected = readTree(work.path());
  for (const Entry& e : c.written) expected[e.path] = e.bytes;
  for (const std::string& path : c.removed) expected.erase(path);

  const ProgramRun run = runProgram(LUMQUIST_BINARY, c.args, work.path(), c.env);

  EXPECT_EQ(run.out, c.out);
  if (c.err.containing) {
    EXPECT_NE(run.err.find(*c.err.containing), std::string::npos) << "stderr: " << run.err;
  } else {
    EXPECT_EQ(run.err, c.err.exact);
  }
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  expectTree(readTree(work.path()), expected);
}

std::string caseName(const testing::TestParamInfo<CliCase>& info) {
  std::string name;
  for (const char ch : info.param.name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (keep) name.push_back(ch);
    else if (!name.empty() && name.back() != '_') name.push_back('_');
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, CommandLine, testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace lumquist::cli
