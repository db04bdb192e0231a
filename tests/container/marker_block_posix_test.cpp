// readMarkerBlock on what POSIX has besides files and folders.

#include <lumquist/container/marker_block.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <lumquist/container/result_code.h>

#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

TEST(ReadMarkerBlock, RefusesAFifoWithoutBlocking) {
  // A FIFO without a writer must neither block nor be read.
  fixtures::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  MarkerBlockFile out;
  EXPECT_EQ(readMarkerBlock(fifo, true, out), ERR_CANT_OPEN);
  EXPECT_EQ(out.storage, nullptr);
}

}  // namespace
}  // namespace lumquist
