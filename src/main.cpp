#include "driver/driver.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  lumquist::platform::ProgramStart start(argc, argv);
  return lumquist::runDriver(start.argc(), start.argv());
}
