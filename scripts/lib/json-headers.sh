# Sourced by the scripts that build a cross prefix (windows-deps.sh,
# wasm-deps.sh). nlohmann-json is header-only: the Linux package's headers and
# CMake files serve every target, copied into the prefix so that the cross
# build's include path holds nothing else of the build machine's /usr/include.
#
# copy_json_headers PREFIX WHO: copies them when the prefix lacks them or holds
# others; WHO names the calling script in its message.
copy_json_headers() {
  local prefix=$1 who=$2
  local json_headers=/usr/include/nlohmann json_cmake=/usr/share/cmake/nlohmann_json
  [[ -d $json_headers && -d $json_cmake ]] ||
    { echo "$who: nlohmann-json3-dev is needed (scripts/install-deps.sh build)" >&2; return 1; }
  if ! diff -rq "$json_headers" "$prefix/include/nlohmann" >/dev/null 2>&1 ||
     ! diff -rq "$json_cmake" "$prefix/share/cmake/nlohmann_json" >/dev/null 2>&1; then
    rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -a "$json_headers" "$prefix/include/"
    cp -a "$json_cmake" "$prefix/share/cmake/"
    echo "nlohmann-json: headers copied"
  fi
}
