#include "platform/posix/descriptor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "fixtures/byte_writer.h"

namespace lumquist::platform {
namespace {

using fixtures::Bytes;
using fixtures::filler;

// Through a pipe a writev comes back short, often in the middle of a piece:
// what is left of it must go next, once.
TEST(WriteFully, ShortGatheredWritesGoOnWhereTheyStopped) {
  const Bytes all = filler(1 << 20);
  std::vector<posix::Bytes> pieces;
  for (std::size_t at = 0; at < all.size(); at += 3001)
    pieces.push_back(posix::Bytes(all).subspan(at, std::min<std::size_t>(3001, all.size() - at)));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes received;
  std::thread reader([&] {
    std::uint8_t buffer[777];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      received.insert(received.end(), buffer, buffer + got);
  });
  const int written = posix::writeFully(ends[1], pieces);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(received, all);
}

}  // namespace
}  // namespace lumquist::platform
