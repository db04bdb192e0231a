#pragma once

// The one way a file is published: writeOutputFile
// (<lumquist/container/output_file.h>), and the saves that copy part of an
// input file behind bytes held in memory.

#include <cstdint>
#include <span>

#include <lumquist/container/bytes.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>

#include "platform/input_file.h"

namespace lumquist {

// `length` bytes of an open input file from `offset` on.
struct InputRange {
  const platform::InputFile& input;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Publishes `pieces` and then, when given, `tail` (copied from the input in
// bounded pieces) as writeOutputFile publishes, with its codes; ERR_BAD_READ
// when the input cannot be read or ends before the range does.
ResultCode publishFile(const OutputTarget& target, std::span<const ByteView> pieces, const InputRange* tail,
                       OutputMode mode);

}  // namespace lumquist
