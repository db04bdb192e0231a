#include "driver/plan/work_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/plan/names.h"
#include "platform/folders.h"
#include "platform/path_style.h"
#include "platform/process.h"

namespace lumquist {

namespace {

// A folder as a key: its identity when it exists, otherwise its path with
// "." components and repeated separators left out ("./out//a" is "out/a").
std::string folderKey(std::string_view path, std::map<std::string, std::string, std::less<>>& known) {
  if (const auto found = known.find(path); found != known.end()) return found->second;
  std::string key;
  platform::FileStatus status;
  if (platform::statusOf(std::string(path), true, status) == 0) {
    key.push_back('#');
    key.append(std::to_string(status.identity.device)).push_back(':');
    key.append(std::to_string(status.identity.file));
  } else {
    const platform::PathStyle style = platform::hostPathStyle();
    if (!path.empty() && platform::isPathSeparator(path.front(), style)) key.push_back('/');
    for (std::size_t from = 0; from <= path.size();) {
      std::size_t cut = from;
      while (cut < path.size() && !platform::isPathSeparator(path[cut], style)) ++cut;
      const std::string_view part = path.substr(from, cut - from);
      if (!part.empty() && part != ".") {
        if (!key.empty() && key.back() != '/') key.push_back('/');
        key.append(part);
      }
      from = cut + 1;
    }
    if (key.empty()) key.push_back('.');
  }
  known.emplace(std::string(path), key);
  return key;
}

// The folder an argument names its file in: "." for a bare name.
std::string_view folderOf(std::string_view path) {
  const platform::PathStyle style = platform::hostPathStyle();
  const std::size_t name = platform::nameStart(path, style);
  if (name == 0) return ".";
  if (!platform::isPathSeparator(path[name - 1], style)) return path.substr(0, name);  // "Z:"
  return name == 1 ? path.substr(0, 1) : path.substr(0, name - 1);
}

std::string outputFolderOf(std::string_view outputDirectory, const WorkItem& item) {
  std::string folder(outputDirectory);
  if (!item.subFolder().empty()) {
    appendSeparator(folder);
    folder.append(item.subFolder());
  }
  return folder;
}

// The chains of sharedNamePredecessors. An open-addressed table, at most
// half full, holds the last file item so far with each key, found by the
// key's hash and told apart by the key made again: each slot is an item's
// number plus one (0: empty), a few bytes a file where a map of key strings
// held a node and a string each, for every file of a large tree.
template <class Slot>
void chainSharedNames(const WorkItems& items, std::vector<std::size_t>& predecessors) {
  // No path holds a NUL, so the key names one folder and one stem.
  const auto keyOf = [&items](std::size_t item, std::string& key) {
    key.clear();
    appendFolded(key, items[item].subFolder());
    key.push_back('\0');
    appendFolded(key, items[item].stem());
  };
  std::size_t files = 0;
  for (const WorkItem& item : items) {
    if (item.kind() == WorkItem::Kind::file) ++files;
  }
  std::size_t size = 1;
  while (size < 2 * files) size <<= 1;
  std::vector<Slot> lastWithKey(size, 0);
  std::string key;
  std::string other;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind() != WorkItem::Kind::file) continue;
    keyOf(i, key);
    for (std::size_t at = std::hash<std::string>{}(key) & (size - 1);; at = (at + 1) & (size - 1)) {
      const Slot slot = lastWithKey[at];
      if (slot == 0) {
        lastWithKey[at] = static_cast<Slot>(i + 1);
        break;
      }
      keyOf(slot - 1, other);
      if (other != key) continue;
      predecessors[i] = slot - 1;
      lastWithKey[at] = static_cast<Slot>(i + 1);
      break;
    }
  }
}

}  // namespace

std::vector<std::size_t> sharedNamePredecessors(const WorkItems& items) {
  std::vector<std::size_t> predecessors(items.size(), kNoPredecessor);
  // A table of 32-bit slots is half the size, for every run but one of four
  // billion items.
  if (items.size() < std::numeric_limits<std::uint32_t>::max()) {
    chainSharedNames<std::uint32_t>(items, predecessors);
  } else {
    chainSharedNames<std::size_t>(items, predecessors);
  }
  return predecessors;
}

void bindReadersOfOutputs(const WorkItems& items, std::string_view outputDirectory,
                          std::span<const std::string_view> suffixes, Precedence& precedence) {
  // Readers are rare (an argument that names nothing yet), so the outputs'
  // names are looked at only when there is one.
  std::vector<std::string> tails;
  for (const std::string_view suffix : suffixes) tails.push_back(folded(suffix));
  const auto mayRead = [&](const WorkItem& item) {
    if (item.kind() != WorkItem::Kind::file || item.identity()) return false;
    const std::string base = folded(baseName(item.path()));
    return std::any_of(tails.begin(), tails.end(), [&](const std::string& tail) { return base.ends_with(tail); });
  };
  if (std::none_of(items.begin(), items.end(), mayRead)) return;

  std::map<std::string, std::string, std::less<>> folders;
  // Output folder and stem, folded, to the last item so far that writes them.
  std::unordered_map<std::string, std::size_t> writers;
  const auto key = [](const std::string& folder, std::string_view stem) {
    std::string k = folder;
    k.push_back('\0');
    appendFolded(k, stem);
    return k;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WorkItem& item = items[i];
    if (item.kind() != WorkItem::Kind::file) continue;
    if (mayRead(item)) {
      const std::string folder = folderKey(folderOf(item.path()), folders);
      const std::string base = folded(baseName(item.path()));
      std::size_t writer = kNoPredecessor;
      for (const std::string& tail : tails) {
        if (!base.ends_with(tail)) continue;
        const auto found = writers.find(key(folder, std::string_view(base).substr(0, base.size() - tail.size())));
        if (found != writers.end() && (writer == kNoPredecessor || found->second > writer)) writer = found->second;
      }
      if (writer != kNoPredecessor) precedence.add(i, writer);
    }
    writers[key(folderKey(outputFolderOf(outputDirectory, item), folders), item.stem())] = i;
  }
}

RunPlan planRun(const DriverOptions& options, std::span<const std::string_view> arguments,
                std::optional<FileIdentity> outputFolder, std::span<const std::string_view> outputSuffixes) {
  RunPlan plan;
  // Only a run that may replace files needs to know its inputs before it
  // begins: without -w no save replaces anything.
  const bool lookAtArguments = options.overwrite && !options.list;
  Expansion expansion = expandArguments(arguments, options.recursive, lookAtArguments, outputFolder);
  plan.items = std::move(expansion.items);
  plan.skippedFolder = std::move(expansion.skippedFolder);
  // A listing writes nothing: nothing to order, nothing to spread.
  if (!options.list) {
    // Items that write outputs of the same name run in argument order, so
    // the same one wins as in a single thread; an item that reads an earlier
    // one's output runs after it.
    const std::vector<std::size_t> predecessors = sharedNamePredecessors(plan.items);
    plan.precedence = Precedence(predecessors);
    if (!options.overwrite) plan.unclaimed = outputsUnclaimed(plan.items, options.outputDirectory, predecessors);
    bindReadersOfOutputs(plan.items, options.outputDirectory, outputSuffixes, plan.precedence);
    // Workers spread over the output folders, so that they do not all queue
    // for one folder's lock.
    plan.groups = outputFolderGroups(plan.items);
  }
  plan.jobs = std::min(effectiveJobs(options.jobs, plan.items.size()), kMaxJobs);
  return plan;
}

std::vector<bool> outputsUnclaimed(const WorkItems& items, std::string_view outputDirectory,
                                   std::span<const std::size_t> predecessors) {
  std::vector<bool> unclaimed(items.size(), false);
  // By sub-folder: whether it held nothing (or was not there) as the run began.
  std::unordered_map<std::string_view, bool> emptyFolders;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WorkItem& item = items[i];
    if (item.kind() != WorkItem::Kind::file || (i < predecessors.size() && predecessors[i] != kNoPredecessor)) continue;
    auto [known, inserted] = emptyFolders.try_emplace(item.subFolder(), false);
    if (inserted) {
      platform::FolderReader folder;
      const int error = folder.open(outputFolderOf(outputDirectory, item));
      if (error == ENOENT) {
        known->second = !item.subFolder().empty();  // a sub-folder the run makes; the -o folder is checked before
      } else if (error == 0) {
        platform::FolderEntry entry;
        int readError = 0;
        known->second = !folder.next(entry, readError) && readError == 0;
      }
    }
    unclaimed[i] = known->second;
  }
  return unclaimed;
}

unsigned effectiveJobs(unsigned requested, std::size_t itemCount) {
  std::size_t jobs = requested;
  if (jobs == 0) jobs = platform::onlineProcessors();
  jobs = std::min(jobs, itemCount);
  return jobs == 0 ? 1u : static_cast<unsigned>(jobs);
}

std::vector<std::size_t> outputFolderGroups(const WorkItems& items) {
  std::vector<std::size_t> groups(items.size());
  std::unordered_map<std::string_view, std::size_t> firstInFolder;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A folder item writes nothing: a group of its own.
    groups[i] = items[i].kind() == WorkItem::Kind::file ? firstInFolder.try_emplace(items[i].subFolder(), i).first->second : i;
  }
  return groups;
}

}  // namespace lumquist
