#pragma once

// Printing the console message of a result code.

#include <lumquist/container/result_messages.h>

namespace lumquist {

// Writes the message of `code` and a line end to standard output.
void printResultMessage(ResultCode code);

}  // namespace lumquist
