# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC, posix
# threads, so that std::thread works). The programs run on this machine
# under wine, which CTest and gtest_discover_tests use as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Every program carries mingw's runtime (libstdc++, libgcc, winpthread), so
# that it runs with the system's DLLs alone: on Windows, and under wine
# without a path to mingw's folders.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers for the target come from mingw-w64's own folder and
# from the prefix scripts/windows-deps.sh builds; CMake packages may also be
# found on the build machine (nlohmann-json is header-only).
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${LUMQUIST_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(LUMQUIST_WINE NAMES wine wine64)
if(LUMQUIST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMQUIST_WINE})
endif()
