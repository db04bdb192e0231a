#include "platform/path_style.h"

#include "platform/windows/wide.h"

namespace lumquist::platform {

PathStyle hostPathStyle() { return PathStyle::windows; }

std::string foldedName(std::string_view name) {
  std::wstring wide = windows::wide(name);
  if (wide.empty()) return std::string(name);
  std::wstring upper(wide.size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n <= 0) return std::string(name);
  upper.resize(static_cast<std::size_t>(n));
  return windows::narrow(upper);
}

}  // namespace lumquist::platform
