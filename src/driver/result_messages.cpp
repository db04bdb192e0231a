#include "driver/result_messages.h"

#include "driver/console.h"

namespace lumquist {

void printResultMessage(ResultCode code) {
  writeOut(resultMessage(code));
  writeOut("\n");
}

}  // namespace lumquist
