#include "driver/gallery_pages.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <lumquist/container/output_file.h>

#include "driver/outputs.h"
#include "driver/paths.h"
#include "driver/result_messages.h"
#include "driver/save_report.h"

namespace lumquist {

namespace {

constexpr std::string_view kPageProgress = "Saving gallery page ";

std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The folder holding `folder` ("" for a top-level one), or "" for "" itself.
std::string_view parentOf(std::string_view folder) {
  const std::size_t cut = folder.rfind('/');
  return cut == std::string_view::npos ? std::string_view{} : folder.substr(0, cut);
}

// What the page of the -o folder is called: the folder's own name, as the
// user knows it ("." names the current folder).
std::string topFolderName(const std::string& outputDirectory) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(outputDirectory.c_str(), nullptr), &std::free);
  if (!real) return outputDirectory;
  const std::string_view path = real.get();
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.empty() ? std::string(path) : std::string(name);
}

}  // namespace

GalleryPhoto galleryCard(const DigitaImage& image, const WorkItem& item, const DriverOptions& options,
                         std::uint32_t outputsPresent) {
  GalleryOutputs outputs;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (output.galleryName == nullptr || (outputsPresent & (std::uint32_t{1} << index)) == 0) continue;
    std::string& name = outputs.*output.galleryName;
    name = item.stem;
    name.append(output.suffixFor(options));
  }
  return galleryPhoto(image, baseName(item.path), std::move(outputs));
}

GalleryPhoto galleryFailureCard(const WorkItem& item, ResultCode code) {
  return galleryFailure(baseName(item.path), code);
}

void GalleryPages::add(const WorkItem& item, ItemResult& result) {
  if (!result.card) return;
  Folder& folder = folders_[item.subFolder];
  GalleryPhoto& card = *result.card;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (output.galleryName == nullptr) continue;
    std::string& name = card.outputs.*output.galleryName;
    if (name.empty()) continue;
    const bool written = (result.outputsWritten & (std::uint32_t{1} << index)) != 0;
    std::string key = folded(name);
    if (!written && folder.claimed.count(key) != 0) {
      name.clear();
      card.note = kSharedNamesNote;
      continue;
    }
    folder.claimed.insert(std::move(key));
  }
  folder.photos.push_back(std::move(card));
  result.card.reset();
}

void GalleryPages::write(const DriverOptions& options, const InputFiles& inputs, std::string& out,
                         RunCounts& counts) {
  // Every folder with cards and every folder above it, each with the child
  // folders that have a page.
  std::map<std::string, std::set<std::string>> pages;
  for (const auto& entry : folders_) {
    std::string_view folder = entry.first;
    pages[std::string(folder)];
    while (!folder.empty()) {
      const std::string_view parent = parentOf(folder);
      pages[std::string(parent)].insert(std::string(baseName(folder)));
      folder = parent;
    }
  }
  if (pages.empty()) return;

  const std::string top = topFolderName(options.outputDirectory);
  OutputFolders made;
  std::string folderPath;
  std::string path;
  for (const auto& [folder, children] : pages) {
    GalleryPage page;
    page.trail.push_back(top);
    for (std::string_view rest = folder; !rest.empty();) {
      const std::size_t cut = rest.find('/');
      page.trail.emplace_back(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    page.folders.assign(children.begin(), children.end());
    if (const auto found = folders_.find(folder); found != folders_.end()) page.photos = std::move(found->second.photos);
    const std::string html = renderGalleryPage(page);

    // A folder whose files all failed has none yet; one that cannot be made
    // fails the save, which reports it.
    made.ensure(options.outputDirectory, folder);
    formatOutputFolder(folderPath, options.outputDirectory, folder);
    formatOutputPath(path, folderPath, kGalleryPageName, "");
    OutputMode mode(options.overwrite ? CreateMode::replace : CreateMode::exclusive, options.sync);
    mode.mayReplace = replacesNoInput;
    mode.replaceContext = &inputs;
    const ResultCode code = writeOutputFile(
        path, ByteView(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()), mode);
    if (code == RESULT_OK) {
      reportSaved(out, counts, options.verbose, kPageProgress, path);
    } else if (code == RESULT_OUTPUT_EXISTS) {
      reportExisting(out, counts, options.verbose, path);
    } else {
      reportFailure(out, counts, options.verbose, kPageProgress, path,
                    code == ERR_OUTPUT_REFUSED ? kReplacesInputMessage : resultMessage(code));
    }
  }
  folders_.clear();
}

}  // namespace lumquist
