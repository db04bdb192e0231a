#include "driver/ordered_executor.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace lumquist {

namespace {

void appendFolded(std::string& key, std::string_view text) {
  for (const char c : text) key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
}

// The state the workers and the emitter share, all of it under `lock`.
//
// An item is ready when its predecessor has finished (or it has none). The
// ready items are the chain heads not yet taken, met in order by `nextHead`,
// and the items released by their predecessor's end, in `released`. A worker
// always takes the lowest ready item, so the next item to emit is running or
// ready whenever it is not done, and some worker can always go on: no wait
// can close a circle.
class Schedule {
 public:
  Schedule(std::size_t itemCount, std::span<const std::size_t> predecessors, std::size_t window)
      : count_(itemCount), window_(window), slots_(window), filled_(window, false),
        firstSuccessor_(itemCount, kNoPredecessor), nextSibling_(itemCount, kNoPredecessor), isHead_(itemCount, true) {
    if (predecessors.size() == itemCount) {
      // Backwards, so that each list of successors comes out in item order.
      for (std::size_t i = itemCount; i-- > 0;) {
        const std::size_t before = predecessors[i];
        if (before >= i) continue;
        nextSibling_[i] = firstSuccessor_[before];
        firstSuccessor_[before] = i;
        isHead_[i] = false;
      }
    }
    skipToHead();
  }

  void workerLoop(unsigned worker, const ItemWork& work) {
    ItemResult result;
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t item = kNoPredecessor;
      workerWake_.wait(lock, [&] {
        if (taken_ == count_) return true;
        item = lowestReady();
        return item != kNoPredecessor && item < nextEmit_ + window_;
      });
      if (taken_ == count_) return;
      take(item);
      lock.unlock();
      result = ItemResult{};
      work(worker, item, result);
      lock.lock();
      slots_[item % window_] = std::move(result);
      filled_[item % window_] = true;
      if (firstSuccessor_[item] != kNoPredecessor) {
        for (std::size_t next = firstSuccessor_[item]; next != kNoPredecessor; next = nextSibling_[next]) {
          released_.push(next);
        }
        workerWake_.notify_all();
      }
      if (item == nextEmit_) emitterWake_.notify_one();
    }
  }

  void emitterLoop(const ItemEmit& emit) {
    ItemResult result;
    for (std::size_t item = 0; item < count_; ++item) {
      {
        std::unique_lock lock(mutex_);
        emitterWake_.wait(lock, [&] { return filled_[item % window_]; });
        result = std::move(slots_[item % window_]);
        filled_[item % window_] = false;
        ++nextEmit_;
      }
      // The window moved on: an item waiting at its edge may start.
      workerWake_.notify_all();
      emit(item, result);
    }
  }

 private:
  void skipToHead() {
    while (nextHead_ < count_ && !isHead_[nextHead_]) ++nextHead_;
  }

  std::size_t lowestReady() const {
    std::size_t lowest = nextHead_ < count_ ? nextHead_ : kNoPredecessor;
    if (!released_.empty()) lowest = std::min(lowest, released_.top());
    return lowest;
  }

  void take(std::size_t item) {
    if (item == nextHead_) {
      ++nextHead_;
      skipToHead();
    } else {
      released_.pop();
    }
    ++taken_;
  }

  std::mutex mutex_;
  std::condition_variable workerWake_;
  std::condition_variable emitterWake_;
  const std::size_t count_;
  const std::size_t window_;
  std::vector<ItemResult> slots_;  // item i waits in slot i % window
  std::vector<bool> filled_;
  // The items bound to each item, as a list: the first, then each one's next sibling.
  std::vector<std::size_t> firstSuccessor_;
  std::vector<std::size_t> nextSibling_;
  std::vector<bool> isHead_;
  std::size_t nextHead_ = 0;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> released_;
  std::size_t taken_ = 0;
  std::size_t nextEmit_ = 0;
};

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

void runInOrder(std::size_t itemCount, unsigned jobs, std::span<const std::size_t> predecessors,
                const ItemWork& work, const ItemEmit& emit, std::size_t window) {
  if (itemCount == 0) return;
  if (jobs > 1 && itemCount > 1) {
    if (window == 0) window = kWindowPerJob * jobs;
    Schedule schedule(itemCount, predecessors, window);
    std::vector<std::jthread> workers;
    workers.reserve(jobs);
    for (unsigned w = 0; w < jobs; ++w) {
      try {
        workers.emplace_back([&schedule, &work, w] { schedule.workerLoop(w, work); });
      } catch (const std::system_error&) {
        break;  // the system gave fewer threads: the ones there do all the work
      }
    }
    if (!workers.empty()) {
      schedule.emitterLoop(emit);
      return;
    }
  }
  // Items run in order, so every predecessor has finished before its successor starts.
  ItemResult result;
  for (std::size_t i = 0; i < itemCount; ++i) {
    result = ItemResult{};
    work(0, i, result);
    emit(i, result);
  }
}

}  // namespace lumquist
