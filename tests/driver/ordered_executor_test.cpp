#include "driver/run/ordered_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/run/item_result.h"

namespace lumquist {
namespace {

// A different, repeatable duration for every item, up to about 0.3 ms, so
// that items finish out of order when several threads run them.
void pause(std::size_t item) {
  std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 300));
}

std::string textOf(std::size_t item) { return "item " + std::to_string(item) + "\n"; }

// Every worker starts as soon as an item waits for one, so that short items
// still run on as many threads as the test asks for.
constexpr std::chrono::microseconds kEveryWorker{0};

struct Spread {
  unsigned jobs;
  std::size_t window;
};

TEST(RunInOrder, EmitsEveryResultOnceInItemOrderWhateverTheJobs) {
  constexpr std::size_t kItems = 300;
  for (const Spread run : {Spread{1, 0}, Spread{2, 0}, Spread{3, 1}, Spread{4, 5}, Spread{8, 0}, Spread{16, 3}}) {
    SCOPED_TRACE("jobs " + std::to_string(run.jobs) + ", window " + std::to_string(run.window));
    // A worker's own state must never be used by two items at once.
    std::vector<std::atomic<int>> busy(run.jobs);
    std::atomic<bool> workerOutOfRange = false;
    std::atomic<bool> workerShared = false;
    std::vector<std::size_t> order;
    std::string out;
    RunCounts total;
    runInOrder<ItemResult>(
        kItems, run.jobs, {},
        [&](unsigned worker, std::size_t item, ItemResult& result) {
          if (worker >= run.jobs) {
            workerOutOfRange = true;
            return;
          }
          if (busy[worker].exchange(1) != 0) workerShared = true;
          pause(item);
          result.out = textOf(item);
          result.counts.outputsWritten = item;
          result.counts.filesTakenApart = 1;
          busy[worker].store(0);
        },
        [&](std::size_t item, ItemResult& result) {
          order.push_back(item);
          out += result.out;
          total += result.counts;
        },
        run.window, {}, kEveryWorker);
    EXPECT_FALSE(workerOutOfRange);
    EXPECT_FALSE(workerShared);
    std::string expected;
    ASSERT_EQ(order.size(), kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
      EXPECT_EQ(order[i], i);
      expected += textOf(i);
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(total.filesTakenApart, kItems);
    EXPECT_EQ(total.outputsWritten, kItems * (kItems - 1) / 2);
  }
}

TEST(RunInOrder, OneJobIsThePlainLoopOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::string events;
  bool otherThread = false;
  runInOrder<ItemResult>(
      3, 1, {},
      [&](unsigned worker, std::size_t item, ItemResult& result) {
        if (std::this_thread::get_id() != caller || worker != 0) otherThread = true;
        EXPECT_TRUE(result.out.empty());
        result.out = "x";
        events += "w" + std::to_string(item) + " ";
      },
      [&](std::size_t item, ItemResult& result) {
        EXPECT_EQ(result.out, "x");
        events += "e" + std::to_string(item) + " ";
      });
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(events, "w0 e0 w1 e1 w2 e2 ");
}

TEST(RunInOrder, NothingToDoCallsNothing) {
  bool called = false;
  runInOrder<ItemResult>(
      0, 4, {}, [&](unsigned, std::size_t, ItemResult&) { called = true; },
      [&](std::size_t, ItemResult&) { called = true; });
  EXPECT_FALSE(called);
}

// Every chained item must start after its predecessor finished. The chains
// below include two long ones that interleave ({0, 100}, {5, 90}): with a
// small window a worker that kept its chain would wait at the window's edge
// while holding the items the emitter needs.
TEST(RunInOrder, ChainedItemsRunOneAfterTheOtherInItemOrder) {
  constexpr std::size_t kItems = 120;
  std::vector<std::size_t> predecessors(kItems, kNoPredecessor);
  for (std::size_t i = 10; i < 60; ++i) predecessors[i] = i - 5;  // five chains, step 5
  predecessors[100] = 0;
  predecessors[90] = 5;   // 5 has two successors, 10 and 90
  predecessors[61] = 61;  // not an earlier item: no bond
  predecessors[62] = 70;  // likewise
  Precedence precedence(predecessors);
  // Bound to two earlier items of different chains, as an item that reads
  // another's output and shares a name with a third.
  const std::pair<std::size_t, std::size_t> moreBonds[] = {{110, 100}, {110, 57}, {66, 12}, {66, 66}};
  for (const auto& [item, earlier] : moreBonds) precedence.add(item, earlier);

  for (const Spread run : {Spread{2, 16}, Spread{8, 16}, Spread{8, 0}, Spread{3, 2}}) {
    SCOPED_TRACE("jobs " + std::to_string(run.jobs) + ", window " + std::to_string(run.window));
    std::atomic<int> clock = 0;
    std::vector<std::atomic<int>> started(kItems);
    std::vector<std::atomic<int>> finished(kItems);
    std::size_t emitted = 0;
    runInOrder<ItemResult>(
        kItems, run.jobs, precedence,
        [&](unsigned, std::size_t item, ItemResult&) {
          started[item] = ++clock;
          // Chain heads are slow, so that a successor started early would overlap them.
          std::this_thread::sleep_for(std::chrono::microseconds(item % 5 == 0 ? 400 : 50));
          finished[item] = ++clock;
        },
        [&](std::size_t item, ItemResult&) { EXPECT_EQ(item, emitted++); }, run.window, {},
        kEveryWorker);
    EXPECT_EQ(emitted, kItems);
    for (const auto& [item, before] : precedence.bonds()) {
      EXPECT_LT(finished[before].load(), started[item].load()) << "item " << item << " after " << before;
    }
    EXPECT_EQ(precedence.bonds().size(), 50u + 2u + 3u);  // the chains, 100 and 90, the three earlier ones
  }
}

TEST(RunInOrder, NoItemStartsFarAheadOfTheEmitter) {
  constexpr std::size_t kItems = 200;
  constexpr std::size_t kWindow = 4;
  // The emitter is the slow side: without the window the workers would run
  // to the end while it is still at the start.
  std::atomic<std::size_t> emitting = 0;
  std::atomic<std::size_t> worstLead = 0;
  runInOrder<ItemResult>(
      kItems, 4, {},
      [&](unsigned, std::size_t item, ItemResult&) {
        const std::size_t lead = item - std::min(item, emitting.load());
        std::size_t worst = worstLead.load();
        while (lead > worst && !worstLead.compare_exchange_weak(worst, lead)) {
        }
      },
      [&](std::size_t item, ItemResult&) {
        emitting = item;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      },
      kWindow, {}, kEveryWorker);
  // An item may start once the one a window before it was emitted.
  EXPECT_LE(worstLead.load(), kWindow);
}

TEST(RunInOrder, AReadyResultIsEmittedWhileALaterItemStillRuns) {
  // Item 0 ends while item 1 runs, and item 1 only once item 0 was emitted
  // (or after ten seconds): the emitter must not wait for a batch of
  // results that the window, held at item 1, never lets fill.
  constexpr std::size_t kItems = 500;
  std::promise<void> secondStarted;
  std::shared_future<void> started = secondStarted.get_future().share();
  std::promise<void> firstEmitted;
  std::future<void> seen = firstEmitted.get_future();
  std::atomic<bool> emittedInTime = false;
  runInOrder<ItemResult>(
      kItems, 2, {},
      [&](unsigned, std::size_t item, ItemResult&) {
        if (item == 0) started.wait_for(std::chrono::seconds(10));
        if (item != 1) return;
        secondStarted.set_value();
        emittedInTime = seen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      },
      [&](std::size_t item, ItemResult&) {
        if (item == 0) firstEmitted.set_value();
      },
      0, {}, kEveryWorker);
  EXPECT_TRUE(emittedInTime.load());
}

// Runs `run` on a thread of its own and waits for it a while; a run that
// never returns is left behind, blocked, and the test fails. The exception
// it ended with, if any, is handed back.
struct Outcome {
  bool returned = false;
  std::exception_ptr error;
};

Outcome runGuarded(std::function<void()> run) {
  auto promise = std::make_shared<std::promise<std::exception_ptr>>();
  std::future<std::exception_ptr> ended = promise->get_future();
  std::thread([promise, run = std::move(run)] {
    // Handed on only once the catch is left, so that this thread is done
    // with the exception before the test reads it.
    std::exception_ptr error;
    try {
      run();
    } catch (...) {
      error = std::current_exception();
    }
    promise->set_value(std::move(error));
  }).detach();
  if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
  return {true, ended.get()};
}

struct Thrown {
  std::size_t item;
};

std::size_t thrownItem(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Thrown& thrown) {
    return thrown.item;
  } catch (...) {
  }
  return SIZE_MAX;
}

// Counts the work calls running, so that a test can tell every worker has
// left its item once runInOrder returned.
class Working {
 public:
  explicit Working(std::atomic<int>& count) : count_(count) { ++count_; }
  ~Working() { --count_; }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;

 private:
  std::atomic<int>& count_;
};

// An emitter that throws (an output string or the gallery's map out of
// memory) ends the run: no further item starts, the workers are joined, and
// its exception reaches the caller, whatever the jobs and the window. The
// results are plain strings: the executor knows nothing of what they hold.
TEST(RunInOrder, AnEmitterThatThrowsEndsTheRunAndTheCallerGetsItsException) {
  constexpr std::size_t kItems = 1000;
  struct Run {
    std::size_t items;
    unsigned jobs;
    std::size_t window;
  };
  for (const Run run : {Run{kItems, 4, 0}, Run{kItems, 8, 3}, Run{kItems, 4, kItems}, Run{kItems, 1, 0},
                        Run{20, 4, 0}}) {
    SCOPED_TRACE(std::to_string(run.items) + " items, jobs " + std::to_string(run.jobs) + ", window " +
                 std::to_string(run.window));
    std::atomic<std::size_t> started = 0;
    std::atomic<int> working = 0;
    std::vector<std::size_t> emitted;
    const Outcome outcome = runGuarded([&] {
      runInOrder<std::string>(
          run.items, run.jobs, {},
          [&](unsigned, std::size_t item, std::string& result) {
            const Working busy(working);
            ++started;
            // Slow past the start, so that a run not abandoned would be seen to go on.
            if (item >= 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pause(item);
            result = textOf(item);
          },
          [&](std::size_t item, std::string& result) {
            EXPECT_EQ(result, textOf(item));
            emitted.push_back(item);
            if (item == 10) throw Thrown{item};
          },
          run.window, {}, kEveryWorker);
    });
    ASSERT_TRUE(outcome.returned) << "runInOrder never returned";
    EXPECT_EQ(thrownItem(outcome.error), 10u);
    EXPECT_EQ(working.load(), 0);
    ASSERT_EQ(emitted.size(), 11u);
    for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);
    // Twenty items may all have started before the emitter got to the tenth.
    if (run.items == kItems) {
      EXPECT_LT(started.load(), kItems);
    }
  }
}

// Work that throws on a worker thread ends the run as it would a plain loop:
// the results before the item are emitted, then its exception reaches the
// caller. Where two items throw, the lower one's exception is the one that
// arrives, even when it is thrown last. Grouped, a worker may have left an
// item before the one that threw unstarted: the results stop short of it.
TEST(RunInOrder, WorkThatThrowsEndsTheRunAfterTheResultsBeforeIt) {
  constexpr std::size_t kItems = 1000;
  std::vector<std::size_t> groups(kItems);
  std::vector<std::size_t> predecessors(kItems, kNoPredecessor);
  for (std::size_t i = 0; i < kItems; ++i) {
    groups[i] = i / 7 * 7;
    if (i >= 30 && i % 3 == 0) predecessors[i] = i - 30;
  }
  struct Run {
    unsigned jobs;
    std::size_t window;
    bool twoThrow;  // item 12 throws too, while 10 is slow to
    bool grouped;   // with the groups and chains above
  };
  for (const Run run : {Run{1, 0, false, false}, Run{4, 0, false, false}, Run{8, 3, false, false},
                        Run{4, kItems, true, false}, Run{1, 0, true, false}, Run{6, 0, true, true}}) {
    SCOPED_TRACE("jobs " + std::to_string(run.jobs) + ", window " + std::to_string(run.window) +
                 (run.twoThrow ? ", two throw" : "") + (run.grouped ? ", grouped" : ""));
    std::atomic<std::size_t> started = 0;
    std::atomic<int> working = 0;
    std::vector<std::size_t> emitted;
    const Outcome outcome = runGuarded([&] {
      runInOrder<std::string>(
          kItems, run.jobs, run.grouped ? predecessors : std::vector<std::size_t>{},
          [&](unsigned, std::size_t item, std::string& result) {
            const Working busy(working);
            ++started;
            if (item == 10) {
              if (run.twoThrow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              throw Thrown{item};
            }
            if (item == 12 && run.twoThrow) throw Thrown{item};
            if (item >= 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pause(item);
            result = textOf(item);
          },
          [&](std::size_t item, std::string& result) {
            EXPECT_EQ(result, textOf(item));
            emitted.push_back(item);
          },
          run.window, run.grouped ? groups : std::vector<std::size_t>{}, kEveryWorker);
    });
    ASSERT_TRUE(outcome.returned) << "runInOrder never returned";
    EXPECT_EQ(thrownItem(outcome.error), 10u);
    EXPECT_EQ(working.load(), 0);
    if (run.grouped) {
      EXPECT_LE(emitted.size(), 10u);
    } else {
      EXPECT_EQ(emitted.size(), 10u);
    }
    for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);
    EXPECT_LT(started.load(), kItems);
  }
}

// Grouped, a worker takes an item of a group nobody is busy with, even far
// ahead of the lowest one; the results still come out in item order, and
// chained items still wait for theirs.
TEST(RunInOrder, WorkersSpreadOverGroupsAndTheResultsKeepTheirOrder) {
  // Two groups, A = items 0..9 and B = 10..19. Item 0 holds its worker until
  // a second item has started: that one must be B's first, not A's second.
  std::vector<std::size_t> groups(20, 0);
  for (std::size_t i = 10; i < 20; ++i) groups[i] = 10;
  std::mutex mutex;
  std::vector<std::size_t> starts;
  std::atomic<std::size_t> started = 0;
  std::vector<std::size_t> emitted;
  runInOrder<ItemResult>(
      20, 2, {},
      [&](unsigned, std::size_t item, ItemResult& result) {
        {
          std::lock_guard lock(mutex);
          starts.push_back(item);
        }
        ++started;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (item == 0 && started < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        result.out = textOf(item);
      },
      [&](std::size_t item, ItemResult& result) {
        EXPECT_EQ(result.out, textOf(item));
        emitted.push_back(item);
      },
      0, groups, kEveryWorker);
  // Which worker notes its item first is the threads' race (the second may
  // note 10 and then 11 before the first notes 0), but item 1 waits for item
  // 0's end, which waits for B's first to have started.
  ASSERT_EQ(starts.size(), 20u);
  const auto at = [&starts](std::size_t item) { return std::find(starts.begin(), starts.end(), item) - starts.begin(); };
  EXPECT_LT(at(10), at(1));
  ASSERT_EQ(emitted.size(), 20u);
  for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);

  // Many small groups, chains across them, a small window: every result
  // once, in order, and no successor started before its predecessor ended.
  constexpr std::size_t kItems = 240;
  std::vector<std::size_t> manyGroups(kItems);
  std::vector<std::size_t> predecessors(kItems, kNoPredecessor);
  for (std::size_t i = 0; i < kItems; ++i) {
    manyGroups[i] = i / 7 * 7;
    if (i >= 30 && i % 3 == 0) predecessors[i] = i - 30;
  }
  for (const Spread run : {Spread{4, 0}, Spread{8, 6}, Spread{3, 1}}) {
    SCOPED_TRACE("jobs " + std::to_string(run.jobs) + ", window " + std::to_string(run.window));
    std::vector<std::atomic<int>> begun(kItems);
    std::vector<std::atomic<int>> ended(kItems);
    std::atomic<int> clock = 0;
    std::size_t next = 0;
    runInOrder<ItemResult>(
        kItems, run.jobs, predecessors,
        [&](unsigned, std::size_t item, ItemResult& result) {
          begun[item] = ++clock;
          pause(item);
          result.out = textOf(item);
          ended[item] = ++clock;
        },
        [&](std::size_t item, ItemResult& result) {
          EXPECT_EQ(item, next++);
          EXPECT_EQ(result.out, textOf(item));
        },
        run.window, manyGroups, kEveryWorker);
    EXPECT_EQ(next, kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
      if (predecessors[i] != kNoPredecessor) {
        EXPECT_LT(ended[predecessors[i]].load(), begun[i].load()) << i;
      }
    }
  }
}

// Of the ready heads of the folders in the window, the one a worker takes:
// an idle folder's first, else the least busy folder's, the lowest on a tie.
TEST(LeastBusy, TakesTheHeadOfTheLeastBusyGroupTheLowestOnATie) {
  using ordered_detail::ReadyChoice;
  struct Case {
    const char* what;
    std::vector<ReadyChoice> choices;
    std::size_t taken;
  };
  const Case cases[] = {
      {"nothing ready", {}, kNoPredecessor},
      {"one ready", {{7, 3}}, 7},
      {"an idle group beats the lowest item", {{0, 2}, {40, 0}}, 40},
      {"every group busy: the least busy", {{0, 3}, {20, 1}, {40, 2}}, 20},
      {"a tie: the lowest item", {{30, 1}, {10, 1}, {20, 2}}, 10},
      {"a tie between idle groups: the lowest", {{50, 0}, {5, 2}, {25, 0}}, 25},
      {"the lowest wins when it is the least busy", {{3, 0}, {9, 0}}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ordered_detail::leastBusy(c.choices), c.taken) << c.what;
  }
}

// Three folders of ten, five workers, every item held until all five have
// taken one: one worker to each folder, the fourth to the lowest item of the
// (equally busy) first folder, the fifth to the second folder, not the first.
TEST(RunInOrder, AWorkerJoinsTheLeastBusyFolder) {
  std::vector<std::size_t> groups(30);
  for (std::size_t i = 0; i < 30; ++i) groups[i] = i / 10 * 10;
  std::mutex mutex;
  std::vector<std::size_t> starts;
  std::atomic<std::size_t> started = 0;
  std::size_t next = 0;
  const unsigned workers = runInOrder<ItemResult>(
      30, 5, {},
      [&](unsigned, std::size_t item, ItemResult& result) {
        {
          std::lock_guard lock(mutex);
          starts.push_back(item);
        }
        ++started;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (started < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        result.out = textOf(item);
      },
      [&](std::size_t item, ItemResult& result) {
        EXPECT_EQ(item, next++);
        EXPECT_EQ(result.out, textOf(item));
      },
      0, groups, kEveryWorker);
  EXPECT_EQ(workers, 5u);
  ASSERT_EQ(starts.size(), 30u);
  // Workers start one after the other, each taking its item before the next
  // starts; which of them notes its item first is the threads' race. No
  // item ends before all five have started, so the first five noted are the
  // five taken.
  std::vector<std::size_t> firstFive(starts.begin(), starts.begin() + 5);
  std::sort(firstFive.begin(), firstFive.end());
  EXPECT_EQ(firstFive, (std::vector<std::size_t>{0, 1, 10, 11, 20}));
  EXPECT_EQ(next, 30u);
}

// Workers start as the work outgrows them: none for one item or for items
// that take no time (they run on the calling thread), all of them for items
// that take long enough, once the first of them has run on the calling
// thread: one that slow is the measure of the rest.
TEST(RunInOrder, WorkersStartOnlyAsTheWorkNeedsThem) {
  struct Case {
    const char* what;
    std::size_t items;
    unsigned jobs;
    std::chrono::microseconds each;
    unsigned workers;
    std::size_t onCallingThread;
  };
  const Case cases[] = {
      {"one item: the plain loop", 1, 8, std::chrono::microseconds{0}, 0, 1},
      {"ten items of no time", 10, 8, std::chrono::microseconds{0}, 0, 10},
      {"a thousand items of no time", 1000, 15, std::chrono::microseconds{0}, 0, 1000},
      {"forty items of 4 ms", 40, 4, std::chrono::microseconds{4000}, 4, 1},
  };
  const std::thread::id caller = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t next = 0;
    std::atomic<std::size_t> onCaller = 0;
    const unsigned workers = runInOrder<ItemResult>(
        c.items, c.jobs, {},
        // Work of no time does nothing at all, so that it takes no time under a sanitizer either.
        [&](unsigned, std::size_t item, ItemResult& result) {
          if (std::this_thread::get_id() == caller) ++onCaller;
          if (c.each.count() == 0) return;
          std::this_thread::sleep_for(c.each);
          result.out = textOf(item);
        },
        [&](std::size_t item, ItemResult& result) {
          EXPECT_EQ(item, next++);
          EXPECT_EQ(result.out, c.each.count() == 0 ? "" : textOf(item));
        });
    EXPECT_EQ(workers, c.workers);
    EXPECT_EQ(onCaller, c.onCallingThread);
    EXPECT_EQ(next, c.items);
  }
}

// The items the calling thread ran before the workers started count as
// finished for the bonds of the rest, and the rest keep their own bonds,
// their groups and their place in the output.
TEST(RunInOrder, TheRestAfterTheCallingThreadsItemsKeepsItsBondsAndOrder) {
  constexpr std::size_t kItems = 40;
  Precedence precedence;
  for (std::size_t item = 1; item < kItems; item += 2) precedence.add(item, item - 1);
  precedence.add(30, 1);
  std::vector<std::size_t> groups(kItems);
  for (std::size_t item = 0; item < kItems; ++item) groups[item] = 50 + item % 3;
  std::vector<std::atomic<bool>> finished(kItems);
  std::atomic<bool> early = false;
  std::size_t next = 0;
  const unsigned workers = runInOrder<ItemResult>(
      kItems, 4, precedence,
      [&](unsigned, std::size_t item, ItemResult& result) {
        for (const auto& [later, earlier] : precedence.bonds()) {
          if (later == item && !finished[earlier]) early = true;
        }
        // A millisecond: what a Windows sleep can measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result.out = textOf(item);
        finished[item] = true;
      },
      [&](std::size_t item, ItemResult& result) {
        EXPECT_EQ(item, next++);
        EXPECT_EQ(result.out, textOf(item));
      },
      0, groups);
  EXPECT_FALSE(early) << "an item started before an earlier one it is bound to finished";
  EXPECT_EQ(next, kItems);
  EXPECT_GT(workers, 0u) << "items of a millisecond are worth threads";
}

}  // namespace
}  // namespace lumquist
