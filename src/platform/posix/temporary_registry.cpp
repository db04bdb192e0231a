#include "platform/posix/temporary_registry.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace lumquist::platform::posix {

namespace {

enum SlotState : int {
  kFree,      // nobody holds it
  kFilling,   // an owner is writing the name; a handler passes it over
  kMaking,    // the owner is making the file; a handler on another thread waits for it
  kLive,      // the name may exist on disk
  kRemoving,  // a handler has taken it; it is never reused
};

struct SlotHead {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> owner{0};  // the thread that holds it, to tell a handler's own entries from others'
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

// Zero-initialised static storage, set up by the loader, not by code run at
// start: pages nobody touched cost no memory and no time. The heads lie
// together, so that a handler's walk touches one page of them.
constinit std::array<SlotHead, kTemporaryFileSlots> heads{};
constinit char paths[kTemporaryFileSlots][PATH_MAX]{};

// Set by the first removal: from then on no entry may make its file.
constinit std::atomic<bool> closing{false};

// How long a removal waits for other threads' entries that are making their
// file: up to kWaitRounds pauses of kWaitPause, five seconds. Making a file
// takes microseconds; a loaded machine (or a tracer) can stretch it past a
// second, and a file made after the removal would stay behind.
constexpr int kWaitRounds = 1000;
constexpr long kWaitPauseNs = 5'000'000;

bool othersAreMaking(pid_t self) {
  for (const SlotHead& head : heads) {
    if (head.state.load() == kMaking && head.owner.load(std::memory_order_relaxed) != self) return true;
  }
  return false;
}

}  // namespace

TemporaryFileEntry::TemporaryFileEntry(std::string_view path) {
  if (closing.load()) {
    closed_ = true;
    return;
  }
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    int expected = kFree;
    if (!heads[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(paths[i], path.data(), path.size());
    paths[i][path.size()] = '\0';
    heads[i].owner.store(::gettid(), std::memory_order_relaxed);
    heads[i].state.store(kMaking);
    // A removal that began meanwhile either sees this entry making and waits
    // for it, or is seen here (both sides store, then load, in one order).
    if (closing.load()) {
      expected = kMaking;
      heads[i].state.compare_exchange_strong(expected, kFree);
      closed_ = true;
      return;
    }
    slot_ = static_cast<int>(i);
    return;
  }
}

void TemporaryFileEntry::settled() {
  if (slot_ < 0) return;
  int expected = kMaking;
  heads[static_cast<std::size_t>(slot_)].state.compare_exchange_strong(expected, kLive);
}

TemporaryFileEntry::~TemporaryFileEntry() {
  if (slot_ < 0) return;
  // A handler that took the slot meanwhile keeps it: the process is ending.
  std::atomic<int>& state = heads[static_cast<std::size_t>(slot_)].state;
  for (int held : {kLive, kMaking}) {
    if (state.compare_exchange_strong(held, kFree, std::memory_order_release)) return;
  }
}

void removeRegisteredFiles() {
  closing.store(true);
  // An entry of the handler's own thread cannot go on while the handler
  // runs: it is not waited for.
  const pid_t self = ::gettid();
  for (int round = 0; round < kWaitRounds && othersAreMaking(self); ++round) {
    const timespec pause{0, kWaitPauseNs};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
  }
  for (std::size_t i = 0; i < heads.size(); ++i) {
    for (int held : {kLive, kMaking}) {
      if (heads[i].state.compare_exchange_strong(held, kRemoving, std::memory_order_acq_rel)) {
        ::unlink(paths[i]);
        break;
      }
    }
  }
}

}  // namespace lumquist::platform::posix
