# WebAssembly with Debian's emscripten: its own toolchain file, which knows
# its compilers, sysroot and node, and beside it the prefix
# scripts/wasm-deps.sh builds (zlib, libpng, nlohmann-json's headers), the
# only place besides the sysroot where libraries and packages are found.
# A toolchain file rather than emcmake, so that the preset alone configures.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${LUMQUIST_WASM_DEPS})
