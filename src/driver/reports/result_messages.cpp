#include "driver/reports/result_messages.h"

#include <cstdio>

namespace lumquist {

void printResultMessage(ResultCode code) {
  const std::string_view message = resultMessage(code);
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace lumquist
