#include "driver/gallery/gallery_pages.h"

#include <optional>
#include <string_view>

#include <lumquist/container/output_file.h>

#include "driver/outputs/output_kinds.h"
#include "driver/plan/names.h"
#include "driver/outputs/output_folder.h"
#include "driver/reports/result_messages.h"
#include "platform/folders.h"

namespace lumquist {

namespace {

constexpr std::string_view kPageProgress = "Saving gallery page ";

// The folder holding `folder` ("" for a top-level one), or "" for "" itself.
// Sub-folders are joined with the host's separator (driver/plan/file_walk.h).
std::string_view parentOf(std::string_view folder) {
  const std::size_t cut = folder.rfind(hostSeparator());
  return cut == std::string_view::npos ? std::string_view{} : folder.substr(0, cut);
}

// What the page of the -o folder is called: the folder's own name, as the
// user knows it ("." names the current folder).
std::string topFolderName(const std::string& outputDirectory) {
  const std::optional<std::string> real = platform::resolvedPath(outputDirectory);
  if (!real) return outputDirectory;
  const std::string_view path = *real;
  const std::string_view name = baseName(path);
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

void GalleryPages::write(const PublishRules& rules, Report& report) {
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

  const std::string& outputDirectory = rules.options.outputDirectory;
  const std::string top = topFolderName(outputDirectory);
  OutputFolder made;
  for (const auto& [folder, children] : pages) {
    GalleryPage page;
    page.trail.push_back(top);
    for (std::string_view rest = folder; !rest.empty();) {
      const std::size_t cut = rest.find(hostSeparator());
      page.trail.emplace_back(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    page.folders.assign(children.begin(), children.end());
    if (const auto found = folders_.find(folder); found != folders_.end()) page.photos = std::move(found->second.photos);
    const std::string html = renderGalleryPage(page);

    // A folder whose files all failed has none yet: made as every output's is.
    made.moveTo(outputDirectory, folder);
    bool lookFirst = true;
    publish(
        report, rules, made, kGalleryPageName, "", kPageProgress, lookFirst,
        [&html](const OutputTarget& target, OutputMode mode) {
          return writeOutputFile(target, ByteView(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()),
                                 mode);
        },
        [](ResultCode) { return std::string_view{}; });
  }
  folders_.clear();
}

}  // namespace lumquist
