#include "platform/path_style.h"

namespace lumquist::platform {

PathStyle hostPathStyle() { return PathStyle::windows; }

}  // namespace lumquist::platform
