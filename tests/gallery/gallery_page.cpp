// gallery_page INPUT_DIR OUTPUT_DIR
//
// Writes OUTPUT_DIR/index.html for the photos of INPUT_DIR (the files whose
// names end in .jpg or .jpeg, in any case) whose outputs a lumquist run
// wrote into OUTPUT_DIR: each photo is loaded again for its record or its
// load failure, and its outputs are the files of its stem that exist.
// Exit status 0, or 1 when a directory cannot be read or the page cannot be
// written.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <lumquist/container/digita_image.h>
#include <lumquist/container/output_file.h>

#include "driver/gallery.h"
#include "driver/paths.h"
#include "driver/result_messages.h"

namespace {

namespace fs = std::filesystem;
using namespace lumquist;

bool isJpegName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(".jpg") || name.ends_with(".jpeg");
}

// The first of `suffixes` for which `stem` has a file in `dir`, as its name.
std::string existing(const fs::path& dir, const std::string& stem, std::initializer_list<const char*> suffixes) {
  for (const char* suffix : suffixes) {
    const std::string name = stem + suffix;
    std::error_code error;
    if (fs::is_regular_file(dir / name, error)) return name;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gallery_page INPUT_DIR OUTPUT_DIR\n");
    return 2;
  }
  const fs::path input = argv[1];
  const fs::path output = argv[2];

  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(input, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && isJpegName(name)) names.push_back(name);
  }
  if (error) {
    std::fprintf(stderr, "gallery_page: cannot read %s: %s\n", input.c_str(), error.message().c_str());
    return 1;
  }
  std::sort(names.begin(), names.end());

  GalleryPage page;
  page.trail.push_back(fs::canonical(output, error).filename().string());
  if (error) {
    std::fprintf(stderr, "gallery_page: cannot find %s: %s\n", output.c_str(), error.message().c_str());
    return 1;
  }
  DigitaImage image;
  for (const std::string& name : names) {
    const ResultCode loaded = image.load((input / name).string());
    if (loaded != RESULT_OK) {
      page.photos.push_back(galleryFailure(name, loaded));
      continue;
    }
    const std::string stem(stemOf(name));
    GalleryOutputs outputs;
    outputs.primaryImage = existing(output, stem, {"_p.jpg"});
    outputs.screenNail = existing(output, stem, {"_s.jpg"});
    outputs.thumbnailPng = existing(output, stem, {"_t.png"});
    outputs.report = existing(output, stem, {".txt", ".properties", ".json"});
    outputs.sound = existing(output, stem, {".wav"});
    page.photos.push_back(galleryPhoto(image, name, std::move(outputs)));
  }

  const std::string html = renderGalleryPage(page);
  const std::string path = (output / kGalleryPageName).string();
  const ResultCode written = writeOutputFile(
      path, ByteView(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()), CreateMode::replace);
  if (written != RESULT_OK) {
    std::fprintf(stderr, "gallery_page: %s: %s\n", path.c_str(), std::string(resultMessage(written)).c_str());
    return 1;
  }
  return 0;
}
