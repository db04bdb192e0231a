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

// The state the workers and the emitter share, all of it under `mutex_`.
//
// An item is ready when its predecessor has finished (or it has none). The
// ready items are the chain heads not yet taken, met in order by `nextHead_`,
// and the items released by their predecessor's end, in `released_`. A worker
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
    // Set when this worker finished the item the emitter waits for. The
    // emitter is woken once the lock is let go, so that it does not wake only
    // to wait for the lock.
    bool wakeEmitter = false;
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t item = kNoPredecessor;
      for (;;) {
        if (taken_ == count_) {
          lock.unlock();
          if (wakeEmitter) emitterWake_.notify_one();
          return;
        }
        item = lowestReady();
        if (item != kNoPredecessor && item < windowStart_ + window_) break;
        if (wakeEmitter) {
          emitterWake_.notify_one();
          wakeEmitter = false;
        }
        ++idleWorkers_;
        workerWake_.wait(lock);
        --idleWorkers_;
      }
      take(item);
      // The last item is gone: the idle workers can end.
      const bool wakeIdle = taken_ == count_ && idleWorkers_ > 0;
      lock.unlock();
      if (wakeIdle) workerWake_.notify_all();
      if (wakeEmitter) emitterWake_.notify_one();
      result = ItemResult{};
      work(worker, item, result);
      lock.lock();
      slots_[item % window_] = std::move(result);
      filled_[item % window_] = true;
      bool released = false;
      for (std::size_t next = firstSuccessor_[item]; next != kNoPredecessor; next = nextSibling_[next]) {
        released_.push(next);
        released = true;
      }
      if (released && idleWorkers_ > 0) workerWake_.notify_all();
      wakeEmitter = emitterWaiting_ && item == nextTaken_;
    }
  }

  void emitterLoop(const ItemEmit& emit) {
    // The results ready in a row are taken out under one lock and emitted
    // outside it, so the emitter holds the workers up as little as it can.
    // The window moves on only once they were emitted: results waiting and
    // results being emitted together never number more than the window.
    std::vector<ItemResult> batch;
    std::size_t emitted = 0;
    while (emitted < count_) {
      {
        std::unique_lock lock(mutex_);
        if (emitted != windowStart_) {
          windowStart_ = emitted;
          // A worker waiting at the window's edge may go on.
          if (idleWorkers_ > 0) workerWake_.notify_all();
        }
        while (!filled_[nextTaken_ % window_]) {
          emitterWaiting_ = true;
          emitterWake_.wait(lock);
          emitterWaiting_ = false;
        }
        batch.clear();
        while (nextTaken_ < count_ && filled_[nextTaken_ % window_]) {
          batch.push_back(std::move(slots_[nextTaken_ % window_]));
          filled_[nextTaken_ % window_] = false;
          ++nextTaken_;
        }
      }
      for (ItemResult& result : batch) emit(emitted++, result);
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
  std::vector<ItemResult> slots_;  // item i waits in slot i % window, free again once it was emitted
  std::vector<bool> filled_;
  // The items bound to each item, as a list: the first, then each one's next sibling.
  std::vector<std::size_t> firstSuccessor_;
  std::vector<std::size_t> nextSibling_;
  std::vector<bool> isHead_;
  std::size_t nextHead_ = 0;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> released_;
  std::size_t taken_ = 0;
  std::size_t nextTaken_ = 0;    // the next result the emitter takes out of its slot
  std::size_t windowStart_ = 0;  // the first item not yet emitted: no item starts at windowStart_ + window or beyond
  unsigned idleWorkers_ = 0;  // workers waiting for an item to become ready or to enter the window
  bool emitterWaiting_ = false;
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
