#include "driver/work_plan.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumquist {

namespace {

void appendFolded(std::string& key, std::string_view text) {
  for (const char c : text) key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
}

}  // namespace

std::vector<std::size_t> sharedNamePredecessors(std::span<const WorkItem> items) {
  std::vector<std::size_t> predecessors(items.size(), kNoPredecessor);
  std::unordered_map<std::string, std::size_t> lastWithName;
  lastWithName.reserve(items.size());
  std::string key;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != WorkItem::Kind::file) continue;
    // No path holds a NUL, so the key names one folder and one stem.
    key.clear();
    appendFolded(key, items[i].subFolder);
    key.push_back('\0');
    appendFolded(key, items[i].stem);
    auto [it, inserted] = lastWithName.try_emplace(key, i);
    if (!inserted) {
      predecessors[i] = it->second;
      it->second = i;
    }
  }
  return predecessors;
}

unsigned effectiveJobs(unsigned requested, std::size_t itemCount) {
  std::size_t jobs = requested;
  if (jobs == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    jobs = online > 0 ? static_cast<std::size_t>(online) : 1;
  }
  jobs = std::min(jobs, itemCount);
  return jobs == 0 ? 1u : static_cast<unsigned>(jobs);
}

std::vector<std::size_t> outputFolderGroups(std::span<const WorkItem> items) {
  std::vector<std::size_t> groups(items.size());
  std::unordered_map<std::string_view, std::size_t> firstInFolder;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A folder item writes nothing: a group of its own.
    groups[i] = items[i].kind == WorkItem::Kind::file ? firstInFolder.try_emplace(items[i].subFolder, i).first->second : i;
  }
  return groups;
}

}  // namespace lumquist
