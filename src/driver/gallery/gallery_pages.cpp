#include "driver/gallery/gallery_pages.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <lumquist/container/output_file.h>

#include "driver/outputs/output_kinds.h"
#include "driver/plan/names.h"
#include "driver/outputs/output_folder.h"
#include "driver/gallery/gallery_record.h"
#include "driver/reports/console.h"
#include "driver/reports/result_messages.h"
#include "platform/folders.h"
#include "platform/input_file.h"

namespace lumquist {

namespace {

constexpr std::string_view kPageProgress = "Saving gallery page ";
constexpr std::string_view kRecordProgress = "Saving gallery record ";
constexpr std::string_view kRemoveProgress = "Removing gallery page ";

ByteView asBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool isRegularFile(const std::string& path) {
  platform::FileStatus status;
  return platform::statusOf(path, false, status) == 0 && status.type == platform::FileType::regular;
}

// The whole of the file at `path`; false when there is none to read.
bool readWhole(const std::string& path, std::string& out) {
  out.clear();
  platform::InputFile file;
  if (file.open(path) != 0) return false;
  if (file.size() > std::uint64_t{1} << 32) return false;  // no record of ours
  out.resize(static_cast<std::size_t>(file.size()));
  return file.readAt(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()), 0);
}

// The first bytes of the file at `path`, as many as tell a page of ours.
bool readHead(const std::string& path, std::string& out) {
  out.assign(1024, '\0');
  platform::InputFile file;
  if (file.open(path) != 0) return false;
  const std::optional<std::size_t> got =
      file.readSomeAt(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()), 0);
  if (!got) return false;
  out.resize(*got);
  return true;
}

// Whether a page may be published at `path`: nothing is there, or a page
// lumquist made is. Anything else (a folder, say) is left for the
// publication to fail on as it would for any output.
bool mayReplacePage(const std::string& path) {
  platform::FileStatus status;
  if (platform::statusOf(path, false, status) != 0) return true;
  if (status.type == platform::FileType::link) return false;
  if (status.type != platform::FileType::regular) return true;
  std::string head;
  return readHead(path, head) && isGalleryPage(head);
}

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

// The input's path made absolute from the working folder, its folder's links
// resolved and its own name as given; empty when its folder is not there.
std::string absoluteInputPath(std::string_view path) {
  const std::string_view name = baseName(path);
  const std::string_view folder = path.substr(0, path.size() - name.size());
  const std::optional<std::string> real = platform::resolvedPath(folder.empty() ? std::string(".") : std::string(folder));
  if (!real) return {};
  std::string out = *real;
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out.push_back(hostSeparator());
  out.append(name);
  return out;
}

}  // namespace

GalleryPhoto galleryCard(const DigitaImage& image, const WorkItem& item, const DriverOptions& options,
                         std::uint32_t outputsPresent) {
  GalleryOutputs outputs;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (output.galleryName == nullptr || (outputsPresent & (std::uint32_t{1} << index)) == 0) continue;
    std::string& name = outputs.*output.galleryName;
    name = item.stem();
    name.append(output.suffixFor(options));
  }
  GalleryPhoto card = galleryPhoto(image, baseName(item.path()), std::move(outputs));
  card.inputPath = absoluteInputPath(item.path());
  return card;
}

GalleryPhoto galleryFailureCard(const WorkItem& item, ResultCode code) {
  GalleryPhoto card = galleryFailure(baseName(item.path()), code);
  card.inputPath = absoluteInputPath(item.path());
  return card;
}

void GalleryPages::add(const WorkItem& item, ItemResult& result) {
  if (!result.card) return;
  Folder& folder = folders_[std::string(item.subFolder())];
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

  const std::string top = topFolderName(rules.options.outputDirectory);
  // Children before their parents, so that a parent's page shows what its
  // folders hold; what each folder's work says is told in byte order of the
  // folders all the same.
  std::map<std::string, GalleryFolder> totals;
  std::vector<FolderWork> done(pages.size());
  std::size_t at = pages.size();
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
    FolderWork& work = done[--at];
    std::vector<GalleryPhoto> cards;
    if (const auto found = folders_.find(page->first); found != folders_.end()) {
      cards = std::move(found->second.photos);
      folders_.erase(found);
    }
    std::vector<GalleryFolder> children;
    for (const std::string& child : page->second) {
      std::string path = page->first;
      if (!path.empty()) path.push_back(hostSeparator());
      path.append(child);
      GalleryFolder folder = totals[path];
      folder.name = child;
      children.push_back(std::move(folder));
    }
    totals[page->first] = writeFolder(rules, top, page->first, std::move(cards), std::move(children), work);
  }
  for (FolderWork& work : done) {
    for (Report::FolderNotice& notice : work.report.folderNotices) {
      notice.at += report.out.size();
      report.folderNotices.push_back(std::move(notice));
    }
    report.out.append(work.report.out);
    report.counts += work.report.counts;
    if (!work.err.empty()) writeError(work.err);
  }
  folders_.clear();
}

GalleryFolder GalleryPages::writeFolder(const PublishRules& rules, const std::string& top, const std::string& folder,
                                        std::vector<GalleryPhoto> cards, std::vector<GalleryFolder> children,
                                        FolderWork& work) {
  const std::string& outputDirectory = rules.options.outputDirectory;
  OutputFolder made;
  // A folder whose files all failed has none yet: made as every output's is.
  made.moveTo(outputDirectory, folder);
  const std::string where = made.path();

  // What the folder holds now, names folded as its file system may fold
  // them, and the folders in it that have a gallery of their own, from runs
  // before this one too.
  std::unordered_set<std::string> names;
  std::vector<std::string> subFolders;
  // A folder that cannot be read through says nothing of what is gone: the
  // earlier cards are then kept as they are.
  bool listed = false;
  {
    platform::FolderReader reader;
    int error = reader.open(where);
    listed = error == ENOENT;
    if (error == 0) {
      platform::FolderEntry entry;
      platform::FileStatus status;
      while (reader.next(entry, error)) {
        names.insert(folded(entry.name));
        const std::string name(entry.name);
        if (entry.type == platform::FileType::folder ||
            (!entry.type && reader.statusOf(name, false, status) == 0 && status.type == platform::FileType::folder)) {
          subFolders.push_back(name);
        }
      }
      listed = error == 0;
    }
  }
  std::sort(subFolders.begin(), subFolders.end());
  for (const std::string& name : subFolders) {
    if (std::any_of(children.begin(), children.end(), [&](const GalleryFolder& c) { return c.name == name; })) continue;
    std::string sub = where;
    sub.push_back(hostSeparator());
    sub.append(name);
    sub.push_back(hostSeparator());
    sub.append(kGalleryRecordName);
    std::string head;
    GalleryFolder child;
    if (!isRegularFile(sub) || !readHead(sub, head) || !parseGalleryHeader(head.substr(0, head.find('\n')), child)) {
      continue;
    }
    child.name = name;
    children.push_back(std::move(child));
  }
  std::sort(children.begin(), children.end(),
            [](const GalleryFolder& a, const GalleryFolder& b) { return a.name < b.name; });

  // The cards of earlier runs: replaced by this run's of the same stem,
  // showing only the outputs still there, and gone with the last of them.
  // A failure's card holds no output, so it stays for its own run only.
  std::string text;
  made.target(kGalleryRecordName, "");
  readWhole(made.outputPath(), text);
  {
    std::set<std::string> replaced;
    for (const GalleryPhoto& card : cards) {
      if (card.failure.empty()) replaced.insert(folded(card.stem));
    }
    for (GalleryPhoto& old : parseGalleryRecord(text)) {
      if (!old.failure.empty() || replaced.count(folded(old.stem)) != 0) continue;
      bool any = false;
      for (const OutputKind& output : kOutputs) {
        if (output.galleryName == nullptr) continue;
        std::string& name = old.outputs.*output.galleryName;
        if (name.empty()) continue;
        if (!listed || names.count(folded(name)) != 0) any = true;
        else name.clear();
      }
      if (any) cards.push_back(std::move(old));
    }
  }
  text.clear();
  sortGalleryPhotos(cards);

  GalleryFolder totals;
  for (const GalleryPhoto& card : cards) {
    if (!card.failure.empty()) continue;
    ++totals.photos;
    if (card.captured.empty()) continue;
    if (totals.first.empty() || card.captured < totals.first) totals.first = card.captured;
    if (card.captured > totals.last) totals.last = card.captured;
  }
  for (const GalleryFolder& child : children) {
    totals.photos += child.photos;
    if (!child.first.empty() && (totals.first.empty() || child.first < totals.first)) totals.first = child.first;
    if (child.last > totals.last) totals.last = child.last;
  }

  OutputMode mode = rules.mode();
  mode.create = CreateMode::replace;
  {
    const std::string record = formatGalleryRecord(cards, totals);
    const OutputTarget target = made.target(kGalleryRecordName, "");
    const ResultCode code = writeOutputFile(target, asBytes(record), mode);
    settlePublication(work.report, rules, made, code, kRecordProgress, true, {});
  }

  GalleryPage page;
  page.trail.push_back(top);
  for (std::string_view rest = folder; !rest.empty();) {
    const std::size_t cut = rest.find(hostSeparator());
    page.trail.emplace_back(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  page.folders = std::move(children);
  page.photos = std::move(cards);
  if (const std::optional<std::string> real = platform::resolvedPath(where)) page.folderPath = *real;

  const std::size_t count = galleryPageCount(page.photos.size());
  renderGalleryPages(page, [&](std::size_t number, const std::string& html) {
    const OutputTarget target = made.target(galleryPageName(number), "");
    const std::string& path = made.outputPath();
    if (!mayReplacePage(path)) {
      ++work.report.counts.outputsFailed;
      work.err.append("lumquist: ");
      work.err.append(path);
      work.err.append(" is not a page lumquist made; leaving it as it is\n");
      return;
    }
    const ResultCode code = writeOutputFile(target, asBytes(html), mode);
    settlePublication(work.report, rules, made, code, kPageProgress, true, {});
  });

  // The pages a larger folder had, and only those lumquist made.
  std::vector<std::string> surplus;
  {
    platform::FolderReader reader;
    if (reader.open(where) == 0) {
      platform::FolderEntry entry;
      int error = 0;
      while (reader.next(entry, error)) {
        if (galleryPageNumber(entry.name) > count) surplus.emplace_back(entry.name);
      }
    }
  }
  std::sort(surplus.begin(), surplus.end());
  for (const std::string& name : surplus) {
    made.target(name, "");
    const std::string& path = made.outputPath();
    std::string head;
    if (!isRegularFile(path) || !readHead(path, head) || !isGalleryPage(head)) continue;
    if (const int error = platform::removeFile(path); error != 0) {
      reportFailure(work.report, rules.options.verbose, kRemoveProgress, path,
                    std::error_code(error, std::generic_category()).message());
    } else if (rules.options.verbose) {
      work.report.out.append(kRemoveProgress);
      work.report.out.append(path);
      work.report.out.append("...done.\n");
    }
  }
  return totals;
}

}  // namespace lumquist
