#include "container/temporary_files.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace lumquist {

namespace {

enum SlotState : int {
  kFree,      // nobody holds it
  kFilling,   // an owner is writing the name; a handler passes it over
  kLive,      // the name may exist on disk
  kRemoving,  // a handler has taken it; it is never reused
};

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only use lock-free atomics");

// Zero-initialised static storage, set up by the loader, not by code run at
// start: pages nobody touched cost no memory and no time.
constinit std::array<Slot, kTemporaryFileSlots> slots{};

}  // namespace

TemporaryFileEntry::TemporaryFileEntry(std::string_view path) {
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(slots[i].path, path.data(), path.size());
    slots[i].path[path.size()] = '\0';
    slots[i].state.store(kLive, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

TemporaryFileEntry::~TemporaryFileEntry() {
  if (slot_ < 0) return;
  // A handler that took the slot meanwhile keeps it: the process is ending.
  int expected = kLive;
  slots[static_cast<std::size_t>(slot_)].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

void removeTemporaryFiles() {
  for (Slot& slot : slots) {
    int expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acq_rel)) ::unlink(slot.path);
  }
}

}  // namespace lumquist
