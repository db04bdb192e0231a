#include "driver/driver.h"

int main(int argc, char** argv) { return lumquist::runDriver(argc, argv); }
