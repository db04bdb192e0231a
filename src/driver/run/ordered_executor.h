#pragma once

// Work items run on several threads, their results handed on in item order.
//
// A run's standard output must be the same bytes however many threads do
// the work, and where two items write outputs of the same name, the one that
// wins must be the one that wins in a single thread. So:
// - each item's result is handed to the emitter, on the calling thread,
//   strictly in item order, once every earlier item's has been. The
//   emitter is woken for results in a row worth a wake-up (half the
//   window) or at the run's end, not for each item, and looks by itself
//   every kEmitterLatency;
// - an item may be bound to earlier ones (its predecessors): it starts only
//   after each of them has finished. Items that share output names are
//   chained this way before any work starts, and so is an item that reads
//   what an earlier one writes, so the order among them is decided by the
//   data, never by which thread is faster;
// - no item starts while it lies `window` or more items ahead of the next
//   result to emit, so at most `window` results wait and at most `jobs` items
//   are in flight, however slow one item or the emitter is;
// - items may be put in groups (the folder their outputs go into): a worker
//   then takes, of the ready items in the window, the lowest of the group
//   the fewest workers are busy with (leastBusy). Workers that write into one
//   folder queue for its lock in the file system; spread over a tree's
//   folders, they do not. Which item runs when never shows in the results or
//   their order;
// - workers start as the work outgrows them, not all at once: the first
//   items run on the calling thread, as in a plain loop, until their mean
//   time reaches kItemTimeWorthThreads (or the first alone takes
//   kFirstItemTimeWorthThreads) and the work left is worth two workers;
//   then the first worker starts, further ones when a worker
//   takes an item while others are ready, none is idle or starting, and the
//   work left, at the time items have taken so far, is worth more threads
//   (`workPerWorker` each): as many as it is worth, at once. A run of small
//   or failing files is not spread over threads that cost more than they do.
//
// When a callback throws, the run ends early and never hangs:
// - `emit` throwing: no further item starts, the workers finish the items
//   they are running (those results are dropped) and are joined, and the
//   exception goes on to runInOrder's caller;
// - `work` throwing, on whichever thread: no further item starts, the
//   workers finish the items they are running and are joined, and the
//   results of the items before the lowest one that threw are still emitted,
//   in item order, as far as they go without a gap (an item that never
//   started). Then that item's exception goes on to the caller, unless one
//   of those emits threw: then the emit's does, as it would in a plain loop.
//   Any other exception is dropped. Without groups or chains items start in
//   item order, so the results emitted are every one before the item.
//
// The executor knows nothing of what a result holds: any type that can be
// made empty (default-constructed) and moved.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

namespace lumquist {

inline constexpr std::size_t kNoPredecessor = SIZE_MAX;

// Which items wait for which: each bond makes an item start only after an
// earlier one has finished.
class Precedence {
 public:
  Precedence() = default;
  // One predecessor per item, kNoPredecessor for none (a chain of items).
  Precedence(const std::vector<std::size_t>& predecessors) {  // NOLINT: a chain is a precedence
    for (std::size_t item = 0; item < predecessors.size(); ++item) add(item, predecessors[item]);
  }
  // `item` starts only after `earlier` has finished; a bond to an item that
  // is not an earlier one is none.
  void add(std::size_t item, std::size_t earlier) {
    if (earlier < item) bonds_.emplace_back(item, earlier);
  }
  // (item, earlier) pairs, in the order they were added.
  std::span<const std::pair<std::size_t, std::size_t>> bonds() const { return bonds_; }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> bonds_;
};

// Fills `result` (empty on entry) for item `item`. `worker` is the number of
// the thread running it, below `jobs`: state indexed by it (a DigitaImage, an
// OutputFolders) is used by one item at a time.
template <class Result>
using OrderedWork = std::function<void(unsigned worker, std::size_t item, Result& result)>;
// Called on the calling thread with each result, in item order.
template <class Result>
using OrderedEmit = std::function<void(std::size_t item, Result& result)>;

// Runs work for items 0 to itemCount - 1 and emit for each, as described
// above, and returns when every result was emitted, with the number of
// worker threads it started (0: the plain loop). `precedence` binds items
// to earlier ones (a bond naming an item at or past itemCount is none);
// several items may be bound to one, and one to several. With one job the
// work runs on the calling thread, each item's emit right behind its work,
// exactly as a plain loop would. `window` 0 takes kWindowPerJob × jobs, or
// with more than one group kGroupedWindowPerJob × jobs; never more than
// itemCount.
// `groups` is empty (no groups) or holds one group number per item, each
// below itemCount; it is used only when its size is itemCount.
// `workPerWorker` 0 starts a worker whenever an item is ready and no worker
// is idle or starting, before any item's time is known.
inline constexpr std::size_t kWindowPerJob = 32;
// Wider with groups, so that the window reaches into more folders than
// there are workers: ten folders of a hundred files each at eight jobs.
inline constexpr std::size_t kGroupedWindowPerJob = 128;
// The work, at the mean time of the items done so far, that each started
// worker should have left before one more starts: well above what starting
// a thread and sharing the schedule's lock with it cost.
inline constexpr std::chrono::microseconds kWorkPerWorker{2000};
// The mean time of an item below which a run stays on the calling thread:
// several times what a thread costs each file in the kernel.
inline constexpr std::chrono::microseconds kItemTimeWorthThreads{50};
// A first item this slow, first touches and all, is taken as the measure of
// the rest: the run does not wait for a second one before its workers start.
inline constexpr std::chrono::microseconds kFirstItemTimeWorthThreads = 10 * kItemTimeWorthThreads;
// About the longest a result ready to emit waits for fewer than half a
// window of others behind it: the progress line and standard output keep
// moving, while a run of small files wakes the emitter for many results at
// once (each wake-up is a switch of threads in the kernel).
inline constexpr std::chrono::milliseconds kEmitterLatency{10};
template <class Result>
unsigned runInOrder(std::size_t itemCount, unsigned jobs, const Precedence& precedence,
                    const OrderedWork<Result>& work, const OrderedEmit<Result>& emit, std::size_t window = 0,
                    std::span<const std::size_t> groups = {},
                    std::chrono::microseconds workPerWorker = kWorkPerWorker);

namespace ordered_detail {

// A ready item a worker may take, and the workers busy with its group.
struct ReadyChoice {
  std::size_t item;
  unsigned busy;
};

// Of `choices` (each its group's lowest ready item), the item of the group
// the fewest workers are busy with, the lowest item on a tie; kNoPredecessor
// when there is none.
inline std::size_t leastBusy(std::span<const ReadyChoice> choices) {
  std::size_t best = kNoPredecessor;
  unsigned bestBusy = 0;
  for (const ReadyChoice& choice : choices) {
    if (best == kNoPredecessor || choice.busy < bestBusy || (choice.busy == bestBusy && choice.item < best)) {
      best = choice.item;
      bestBusy = choice.busy;
    }
  }
  return best;
}

// The state the workers and the emitter share, all of it under `mutex_`.
//
// An item is ready when its predecessors have finished (or it has none).
// The ready items are the heads (items without predecessors) not yet taken,
// the lowest of them at `nextHead_`, and the items released by their last
// predecessor's end, in `released_`. Without groups a worker always takes the lowest ready item.
// With groups it may take a higher one in the window, of a group no worker is
// busy with; but the lowest ready item is always among those it may take, so
// the next item to emit is running or ready whenever it is not done, and some
// worker can always go on: no wait can close a circle.
//
// Once the run is abandoned no item is taken; every wait ends on it, the
// workers' at once, the emitter's once no item is in flight.
template <class Result>
class Schedule {
 public:
  Schedule(std::size_t itemCount, unsigned jobs, const Precedence& precedence, std::size_t window,
           std::span<const std::size_t> groups, std::chrono::microseconds workPerWorker)
      : count_(itemCount), jobs_(jobs), workPerWorker_(workPerWorker), window_(window), slots_(window), filled_(window, false),
        groups_(groups.size() == itemCount &&
                        std::all_of(groups.begin(), groups.end(), [itemCount](std::size_t g) { return g < itemCount; })
                    ? groups
                    : std::span<const std::size_t>{}) {
    // Only a run with bonds keeps counts and successors per item: without
    // any, every item is a head and none waits.
    std::size_t bonds = 0;
    for (const auto& bond : precedence.bonds()) bonds += bond.first < itemCount ? 1 : 0;
    if (bonds > 0) {
      // Each item's successors, side by side: those of item i from
      // successorsAt_[i] on, up to successorsAt_[i + 1].
      pending_.assign(itemCount, 0);
      successorsAt_.assign(itemCount + 1, 0);
      isHead_.assign(itemCount, true);
      for (const auto& [item, earlier] : precedence.bonds()) {
        if (item >= itemCount) continue;
        ++pending_[item];
        ++successorsAt_[earlier + 1];
        isHead_[item] = false;
      }
      for (std::size_t i = 0; i < itemCount; ++i) successorsAt_[i + 1] += successorsAt_[i];
      successors_.resize(bonds);
      // Each placed at its item's offset, which moves on; the offsets are
      // then each one on, and are moved back.
      for (const auto& [item, earlier] : precedence.bonds()) {
        if (item < itemCount) successors_[successorsAt_[earlier]++] = item;
      }
      for (std::size_t i = itemCount; i > 0; --i) successorsAt_[i] = successorsAt_[i - 1];
      successorsAt_[0] = 0;
    }
    if (!groups_.empty()) {
      busy_.assign(itemCount, 0);
      started_.assign(itemCount, false);
      runOf_.resize(itemCount);
      for (std::size_t i = 0; i < itemCount; ++i) {
        if (i == 0 || groups_[i - 1] != groups_[i]) runs_.push_back(Run{i, i, i});
        runOf_[i] = runs_.size() - 1;
        runs_.back().end = i + 1;
      }
    }
    skipToHead();
  }

  // Runs items until none is left; the workers this one starts are joined
  // before it returns.
  void workerLoop(unsigned worker, const OrderedWork<Result>& work) {
    std::vector<std::jthread> started;
    Result result;
    // Set when this worker finished the item the emitter waits for, or the
    // last item in flight of an abandoned run. The emitter is woken once the
    // lock is let go, so that it does not wake only to wait for the lock.
    bool wakeEmitter = false;
    std::unique_lock lock(mutex_);
    if (worker > 0) --starting_;
    for (;;) {
      std::size_t item = kNoPredecessor;
      for (;;) {
        if (taken_ == count_ || abandoned_) {
          lock.unlock();
          if (wakeEmitter) emitterWake_.notify_one();
          return;
        }
        item = pick();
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
      const unsigned first = workersStarted_;
      const unsigned more = workersWorthStarting();
      workersStarted_ += more;
      starting_ += more;
      lock.unlock();
      if (wakeIdle) workerWake_.notify_all();
      if (wakeEmitter) emitterWake_.notify_one();
      if (more > 0) startWorkers(first, more, work, started, lock);
      result = Result{};
      std::exception_ptr failure;
      const auto begin = std::chrono::steady_clock::now();
      try {
        work(worker, item, result);
      } catch (...) {
        failure = std::current_exception();
      }
      const auto took = std::chrono::steady_clock::now() - begin;
      lock.lock();
      --inFlight_;
      // The run's first item pays for what every later one finds ready (the
      // pages of the program and of the worker, the first allocations), many
      // times what they take under a sanitizer: it is not timed.
      if (firstDone_) {
        workTime_ += took;
        ++timed_;
      }
      firstDone_ = true;
      if (!groups_.empty()) --busy_[groups_[item]];
      if (failure) {
        if (item < failedItem_) {
          failedItem_ = item;
          failure_ = std::move(failure);
        }
        abandonLocked();
      } else {
        slots_[item % window_] = std::move(result);
        filled_[item % window_] = true;
        while (readyEnd_ < count_ && readyEnd_ < windowStart_ + window_ && filled_[readyEnd_ % window_]) ++readyEnd_;
        bool released = false;
        for (std::size_t at = bonded() ? successorsAt_[item] : 0; bonded() && at < successorsAt_[item + 1]; ++at) {
          if (--pending_[successors_[at]] != 0) continue;
          released_.push(successors_[at]);
          released = true;
        }
        if (released && idleWorkers_ > 0) workerWake_.notify_all();
      }
      wakeEmitter = emitterWaiting_ && ((abandoned_ && inFlight_ == 0) || emitterHasEnough());
    }
  }

  void emitterLoop(const OrderedEmit<Result>& emit) {
    // The results ready in a row are taken out under one lock and emitted
    // outside it, so the emitter holds the workers up as little as it can.
    // The window moves on only once they were emitted: results waiting and
    // results being emitted together never number more than the window.
    std::vector<Result> batch;
    std::size_t emitted = 0;
    while (emitted < count_) {
      bool ended = false;
      {
        std::unique_lock lock(mutex_);
        if (emitted != windowStart_) {
          windowStart_ = emitted;
          // A worker waiting at the window's edge may go on.
          if (idleWorkers_ > 0) workerWake_.notify_all();
        }
        while (!filled_[nextTaken_ % window_]) {
          // Abandoned, with no item in flight: no slot fills any more.
          if (abandoned_ && inFlight_ == 0) {
            ended = true;
            break;
          }
          emitterWaiting_ = true;
          emitterWake_.wait_for(lock, kEmitterLatency);
          emitterWaiting_ = false;
        }
        batch.clear();
        // A failed item's slot stays empty: nothing at or past it is taken out.
        while (nextTaken_ < count_ && filled_[nextTaken_ % window_]) {
          batch.push_back(std::move(slots_[nextTaken_ % window_]));
          filled_[nextTaken_ % window_] = false;
          ++nextTaken_;
        }
        readyEnd_ = std::max(readyEnd_, nextTaken_);
      }
      for (Result& result : batch) emit(emitted++, result);
      // Only a failed item ends a run the emitter did not abandon itself.
      if (ended) std::rethrow_exception(failure_);
    }
  }

  // The first worker, on the calling thread's behalf; false when the system
  // gave none.
  bool startFirst(const OrderedWork<Result>& work, std::jthread& first) {
    try {
      first = std::jthread([this, &work] { workerLoop(0, work); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  unsigned workersStarted() {
    std::lock_guard lock(mutex_);
    return workersStarted_ - failedStarts_;
  }

  // Items timed before the run began (on the calling thread): the first
  // worker's starts count on them, not on its own first items.
  void seedTimes(std::size_t timed, std::chrono::steady_clock::duration workTime) {
    std::lock_guard lock(mutex_);
    timed_ = timed;
    workTime_ = workTime;
    firstDone_ = timed > 0;
  }

  // No further item starts; the waiting workers are woken to end.
  void abandon() {
    std::lock_guard lock(mutex_);
    abandonLocked();
  }

 private:
  void abandonLocked() {
    abandoned_ = true;
    if (idleWorkers_ > 0) workerWake_.notify_all();
  }

  // How many workers a worker that just took an item should start: none
  // unless another item is ready in the window and no worker waits for one
  // or is starting; then as many as the work left, at the mean time of the
  // items timed so far, gives at least workPerWorker each (all of them for
  // workPerWorker 0), and no more than the items left.
  unsigned workersWorthStarting() const {
    if (workersStarted_ >= jobs_ || idleWorkers_ > 0 || starting_ > 0 || abandoned_) return 0;
    const std::size_t ready = lowestReady();
    if (ready == kNoPredecessor || ready >= windowStart_ + window_) return 0;
    std::size_t worth = jobs_;
    if (workPerWorker_.count() > 0) {
      if (timed_ == 0) return 0;
      const double left = std::chrono::duration<double>(workTime_).count() / static_cast<double>(timed_) *
                          static_cast<double>(count_ - taken_);
      const double workers = left / std::chrono::duration<double>(workPerWorker_).count();
      worth = workers >= static_cast<double>(jobs_) ? jobs_ : static_cast<std::size_t>(workers);
    }
    worth = std::min({worth, static_cast<std::size_t>(jobs_), workersStarted_ + (count_ - taken_)});
    return worth > workersStarted_ ? static_cast<unsigned>(worth - workersStarted_) : 0;
  }

  // Starts workers `first` to `first + count - 1`, held by `started` of the
  // worker that starts them. When the system gives no thread, no further
  // one is tried.
  void startWorkers(unsigned first, unsigned count, const OrderedWork<Result>& work, std::vector<std::jthread>& started,
                    std::unique_lock<std::mutex>& lock) {
    for (unsigned number = first; number < first + count; ++number) {
      try {
        started.emplace_back([this, &work, number] { workerLoop(number, work); });
      } catch (const std::exception&) {  // std::system_error, std::bad_alloc
        lock.lock();
        jobs_ = workersStarted_;
        failedStarts_ += first + count - number;
        starting_ -= first + count - number;
        lock.unlock();
        return;
      }
    }
  }

  // Whether the results ready in a row for the emitter are worth waking it for.
  bool emitterHasEnough() const {
    if (readyEnd_ == nextTaken_) return false;
    // With no item left to start, or none in flight, no further result may
    // come soon to fill a batch.
    return readyEnd_ - nextTaken_ >= std::max<std::size_t>(window_ / 2, 1) || taken_ == count_ || inFlight_ == 0;
  }

  bool bonded() const { return !successorsAt_.empty(); }
  bool isHead(std::size_t item) const { return isHead_.empty() || isHead_[item]; }

  void skipToHead() {
    while (nextHead_ < count_ && (!isHead(nextHead_) || (!started_.empty() && started_[nextHead_]))) ++nextHead_;
  }

  std::size_t lowestReady() const {
    std::size_t lowest = nextHead_ < count_ ? nextHead_ : kNoPredecessor;
    if (!released_.empty()) lowest = std::min(lowest, released_.top());
    return lowest;
  }

  // The item a worker takes next: without groups the lowest ready one; with
  // them the leastBusy choice among the ready items in the window, each
  // group's lowest. The heads are looked at run by run, each run's cursor
  // past the heads already taken;
  // once a group nobody is busy with has a ready item, no later run can
  // offer a better one. A group met in several runs offers its first.
  std::size_t pick() {
    const std::size_t lowest = lowestReady();
    if (groups_.empty() || lowest == kNoPredecessor) return lowest;
    const std::size_t windowEnd = windowStart_ + window_;
    if (lowest >= windowEnd) return lowest;
    choices_.clear();
    choices_.push_back({lowest, busy_[groups_[lowest]]});
    if (!released_.empty() && released_.top() != lowest) {
      choices_.push_back({released_.top(), busy_[groups_[released_.top()]]});
    }
    bool idleFound = std::any_of(choices_.begin(), choices_.end(), [](const ReadyChoice& c) { return c.busy == 0; });
    for (std::size_t r = nextHead_ < count_ ? runOf_[nextHead_] : runs_.size();
         !idleFound && r < runs_.size() && runs_[r].start < windowEnd; ++r) {
      Run& run = runs_[r];
      while (run.cursor < run.end && (!isHead(run.cursor) || started_[run.cursor])) ++run.cursor;
      if (run.cursor >= run.end || run.cursor >= windowEnd) continue;
      const unsigned busy = busy_[groups_[run.start]];
      choices_.push_back({run.cursor, busy});
      idleFound = busy == 0;
    }
    return leastBusy(choices_);
  }

  void take(std::size_t item) {
    if (!groups_.empty()) {
      started_[item] = true;
      ++busy_[groups_[item]];
    }
    if (!released_.empty() && released_.top() == item) {
      released_.pop();
    } else if (item == nextHead_) {
      ++nextHead_;
      skipToHead();
    }
    ++taken_;
    ++inFlight_;
  }

  std::mutex mutex_;
  std::condition_variable workerWake_;
  std::condition_variable emitterWake_;
  const std::size_t count_;
  unsigned jobs_;  // the most workers the run may have
  const std::chrono::microseconds workPerWorker_;
  const std::size_t window_;
  std::vector<Result> slots_;  // item i waits in slot i % window, free again once it was emitted
  std::vector<bool> filled_;
  // Per item, its predecessors not yet finished, and the items bound to it;
  // all empty when no item is bound to another.
  std::vector<std::size_t> pending_;
  std::vector<std::size_t> successorsAt_;
  std::vector<std::size_t> successors_;
  std::vector<bool> isHead_;
  std::size_t nextHead_ = 0;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> released_;
  std::size_t taken_ = 0;
  std::size_t inFlight_ = 0;     // items taken whose work has not returned
  std::size_t nextTaken_ = 0;    // the next result the emitter takes out of its slot
  std::size_t windowStart_ = 0;  // the first item not yet emitted: no item starts at windowStart_ + window or beyond
  unsigned idleWorkers_ = 0;  // workers waiting for an item to become ready or to enter the window
  unsigned workersStarted_ = 1;  // workers started (or being started), the first with the run
  unsigned starting_ = 0;     // of those, started but not yet at the schedule
  unsigned failedStarts_ = 0;
  // Items whose work returned, but the first, and the time their work took.
  bool firstDone_ = false;
  std::size_t timed_ = 0;
  std::chrono::steady_clock::duration workTime_{};
  bool emitterWaiting_ = false;
  // The end of the results ready in a row: nextTaken_ up to readyEnd_ wait
  // in their slots.
  std::size_t readyEnd_ = 0;
  bool abandoned_ = false;
  // The lowest item whose work threw, and what it threw.
  std::size_t failedItem_ = kNoPredecessor;
  std::exception_ptr failure_;
  // With groups only: each item's group, the items running per group, the
  // heads already taken, the runs and each item's run.
  std::span<const std::size_t> groups_;
  std::vector<unsigned> busy_;
  std::vector<bool> started_;
  // A run: neighbouring items of one group, from start to end, and its first
  // head not known to be taken.
  struct Run {
    std::size_t start;
    std::size_t end;
    std::size_t cursor;
  };
  std::vector<Run> runs_;
  std::vector<std::size_t> runOf_;
  std::vector<ReadyChoice> choices_;  // pick's, kept so that it allocates once
};

}  // namespace ordered_detail

namespace ordered_detail {

// The threaded run of runInOrder, or the plain loop where no thread starts.
template <class Result>
unsigned runScheduled(std::size_t itemCount, unsigned jobs, const Precedence& precedence,
                      const OrderedWork<Result>& work, const OrderedEmit<Result>& emit, std::size_t window,
                      std::span<const std::size_t> groups, std::chrono::microseconds workPerWorker,
                      std::size_t timedItems = 0, std::chrono::steady_clock::duration workTime = {}) {
  if (jobs > 1 && itemCount > 1) {
    // Looking further ahead pays only where there is another group to find.
    const bool severalGroups = groups.size() == itemCount &&
                               std::any_of(groups.begin(), groups.end(), [&](std::size_t g) { return g != groups[0]; });
    if (window == 0) window = (severalGroups ? kGroupedWindowPerJob : kWindowPerJob) * jobs;
    // A slot for every item at most: a short run holds no room it cannot use.
    window = std::min(window, itemCount);
    Schedule<Result> schedule(itemCount, jobs, precedence, window, groups, workPerWorker);
    if (timedItems > 0) schedule.seedTimes(timedItems, workTime);
    // Declared after the schedule, so that the threads are joined before it
    // goes; the first worker joins those it started, and they theirs.
    std::jthread first;
    try {
      if (schedule.startFirst(work, first)) {
        schedule.emitterLoop(emit);
        first.join();
        return schedule.workersStarted();
      }
    } catch (...) {
      // Without this the workers would wait at the window's edge for an
      // emitter that is gone, and joining them would never end.
      schedule.abandon();
      throw;
    }
  }
  // Items run in order, so every predecessor has finished before its successor starts.
  Result result;
  for (std::size_t i = 0; i < itemCount; ++i) {
    result = Result{};
    work(0, i, result);
    emit(i, result);
  }
  return 0;
}

}  // namespace ordered_detail

template <class Result>
unsigned runInOrder(std::size_t itemCount, unsigned jobs, const Precedence& precedence,
                    const OrderedWork<Result>& work, const OrderedEmit<Result>& emit, std::size_t window,
                    std::span<const std::size_t> groups, std::chrono::microseconds workPerWorker) {
  if (itemCount == 0) return 0;
  // The first items run here, as in the plain loop, until their times say
  // that the rest is worth threads: once a process has a second thread, the
  // kernel takes its slower paths for the shared file table, which costs a
  // run of tiny or failing files more than threads give it.
  std::size_t done = 0;
  // The items whose times seed the schedule, and their time.
  std::size_t timedItems = 0;
  std::chrono::steady_clock::duration timed{};
  if (jobs > 1 && workPerWorker.count() > 0) {
    using Clock = std::chrono::steady_clock;
    Result result;
    // The first item pays for the run's first touches: it is the measure
    // only when it alone is slow enough.
    std::chrono::steady_clock::duration first{};
    while (done < itemCount) {
      if (done == 1 && first >= kFirstItemTimeWorthThreads &&
          first * static_cast<std::ptrdiff_t>(itemCount - done) >= 2 * workPerWorker) {
        timedItems = 1;
        timed = first;
        break;
      }
      if (done >= 2) {
        timedItems = done - 1;
        const auto mean = timed / static_cast<std::ptrdiff_t>(timedItems);
        const auto left = mean * static_cast<std::ptrdiff_t>(itemCount - done);
        if (mean >= kItemTimeWorthThreads && left >= 2 * workPerWorker) break;
      }
      result = Result{};
      const Clock::time_point start = Clock::now();
      work(0, done, result);
      (done == 0 ? first : timed) += Clock::now() - start;
      emit(done, result);
      ++done;
    }
    if (done == itemCount) return 0;
  }
  if (done == 0) {
    return ordered_detail::runScheduled(itemCount, jobs, precedence, work, emit, window, groups, workPerWorker);
  }
  // The rest as a run of its own: bonds among the items left kept (those to
  // the items done are met), the groups renumbered below the items left.
  Precedence rest;
  for (const auto& [item, earlier] : precedence.bonds()) {
    if (earlier >= done && item < itemCount) rest.add(item - done, earlier - done);
  }
  std::vector<std::size_t> restGroups;
  if (groups.size() == itemCount) {
    std::unordered_map<std::size_t, std::size_t> numbers;
    restGroups.reserve(itemCount - done);
    for (std::size_t i = done; i < itemCount; ++i) {
      restGroups.push_back(numbers.try_emplace(groups[i], numbers.size()).first->second);
    }
  }
  const OrderedWork<Result> shiftedWork = [&work, done](unsigned worker, std::size_t item, Result& result) {
    work(worker, item + done, result);
  };
  const OrderedEmit<Result> shiftedEmit = [&emit, done](std::size_t item, Result& result) { emit(item + done, result); };
  return ordered_detail::runScheduled(itemCount - done, jobs, rest, shiftedWork, shiftedEmit, window, restGroups,
                                      workPerWorker, timedItems, timed);
}

}  // namespace lumquist
