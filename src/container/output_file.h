#pragma once

// Writing an output file: the last step of every save operation.

#include <string>

#include "container/bytes.h"
#include "container/result_code.h"

namespace lumquist {

enum class CreateMode {
  replace,    // create the file, or truncate an existing one
  exclusive,  // create the file only if nothing exists at the path (no link is followed)
};

// Returned by a save in exclusive mode when something already exists at the
// path. It is not a failure: the caller treats the output as already there.
// It lies outside the range of printable result codes.
inline constexpr ResultCode ERR_OUTPUT_EXISTS = -30026;

// Creates the file at `path` as `mode` says and writes `bytes` to it in full.
// Returns 0; ERR_OUTPUT_EXISTS; ERR_CANT_OPEN when the file cannot be created;
// ERR_BAD_WRITE when a write or the close fails, in which case the partial
// file has been removed.
ResultCode writeOutputFile(const std::string& path, ByteView bytes, CreateMode mode);

}  // namespace lumquist
