// Uses the installed library through its umbrella header.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <lumquist/lumquist.h>

namespace {

void report(const char* what, lumquist::ResultCode code) {
  const std::string_view message = lumquist::resultMessage(code);
  std::printf("%s: %d %.*s\n", what, code, static_cast<int>(message.size()), message.data());
}

}  // namespace

int main() {
  lumquist::DigitaImage image;
  report("load missing file", image.load("no-such-dir/no-such-file.jpg"));

  // A JPEG holding only SOI and EOI: no APP segment follows the SOI.
  const std::uint8_t bare[] = {0xFF, 0xD8, 0xFF, 0xD9};
  report("load bare JPEG", image.loadFromBytes(bare, "bare.jpg"));
  std::printf("loaded: %s\n", image.isLoaded() ? "yes" : "no");
  report("clear", image.clear());
  return 0;
}
