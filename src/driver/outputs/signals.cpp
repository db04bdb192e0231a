#include "driver/outputs/signals.h"

#include <lumquist/container/output_file.h>

#include "platform/process.h"

namespace lumquist {

void removeTemporariesOnSignals() { platform::endOnSignalsAfter(removeTemporaryFiles); }

}  // namespace lumquist
