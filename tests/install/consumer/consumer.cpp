// Uses the installed library through its umbrella header.
#include <cstdint>
#include <cstdio>

#include "lumquist.h"

int main() {
  lumquist::DigitaImage image;
  std::printf("load missing file: %d\n", image.load("no-such-dir/no-such-file.jpg"));

  // A JPEG holding only SOI and EOI: no APP segment follows the SOI.
  const std::uint8_t bare[] = {0xFF, 0xD8, 0xFF, 0xD9};
  std::printf("load bare JPEG: %d\n", image.loadFromBytes(bare, "bare.jpg"));
  std::printf("loaded: %s\n", image.isLoaded() ? "yes" : "no");
  std::printf("clear: %d\n", image.clear());
  return 0;
}
