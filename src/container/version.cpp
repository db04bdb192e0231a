#include <lumquist/version.h>

namespace lumquist {

std::string_view version() { return kVersionString; }

}  // namespace lumquist
