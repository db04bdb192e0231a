#include "platform/posix/temporary_registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"

namespace lumquist::platform::posix {
namespace {

const fixtures::Bytes kSome = {1, 2, 3};

// removeRegisteredFiles() leaves its entries taken for good, so each case runs
// in a child of its own; the child's exit status counts what went wrong.
template <class Body>
int inChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(TemporaryFiles, RemovesWhatIsRegisteredAndNothingElse) {
  fixtures::TempDir dir;
  const int wrong = inChild([&dir] {
    int errors = 0;
    dir.writeFile("held", kSome);
    dir.writeFile("released", kSome);
    dir.writeFile("never", kSome);
    TemporaryFileEntry held(dir.file("held"));
    { TemporaryFileEntry released(dir.file("released")); }
    // Registered before the file exists, as the saves do.
    TemporaryFileEntry early(dir.file("early"));
    if (!held.registered() || !early.registered()) ++errors;
    removeRegisteredFiles();
    removeRegisteredFiles();  // a second handler finds nothing left to do
    if (dir.exists("held") || !dir.exists("released") || !dir.exists("never")) ++errors;
    return errors;
  });
  EXPECT_EQ(wrong, 0);
}

TEST(TemporaryFiles, AFullTableOrAnOverlongNameRegistersNothing) {
  fixtures::TempDir dir;
  const int wrong = inChild([&dir] {
    int errors = 0;
    std::vector<std::unique_ptr<TemporaryFileEntry>> entries;
    for (std::size_t i = 0; i < kTemporaryFileSlots; ++i) {
      entries.push_back(std::make_unique<TemporaryFileEntry>(dir.file('t' + std::to_string(i))));
      if (!entries.back()->registered()) ++errors;
    }
    dir.writeFile("extra", kSome);
    TemporaryFileEntry extra(dir.file("extra"));
    if (extra.registered()) ++errors;
    entries.pop_back();  // a slot comes free
    if (!TemporaryFileEntry(dir.file("again")).registered()) ++errors;
    if (TemporaryFileEntry(std::string(5000, 'x')).registered()) ++errors;
    removeRegisteredFiles();
    if (!dir.exists("extra")) ++errors;
    return errors;
  });
  EXPECT_EQ(wrong, 0);
}

// A handler on one thread while another registered its name and is still
// making the file: the removal waits for it, so the file does not outlive
// the process; and from then on no entry may make its file.
TEST(TemporaryFiles, ARemovalWaitsForAFileAnotherThreadIsMaking) {
  fixtures::TempDir dir;
  const int wrong = inChild([&dir] {
    int errors = 0;
    std::atomic<bool> registered{false};
    std::atomic<bool> made{false};
    std::thread maker([&] {
      TemporaryFileEntry entry(dir.file("late"));
      registered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (entry.mayCreate()) dir.writeFile("late", kSome);
      entry.settled();
      made = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // still held when the removal is done
    });
    while (!registered) std::this_thread::yield();
    removeRegisteredFiles();
    while (!made) std::this_thread::yield();
    if (dir.exists("late")) ++errors;
    TemporaryFileEntry after(dir.file("after"));
    if (after.mayCreate() || after.registered()) ++errors;
    maker.join();
    return errors;
  });
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace lumquist::platform::posix
