#!/usr/bin/env bash
# Installs a build into a temporary prefix, moves the prefix elsewhere (the
# packages must be relocatable), then uses it as outsiders would: a CMake
# project with find_package, a build driven by pkg-config, and the tool.
#
# install_test.sh BUILD_DIR SOURCE_DIR LIBDIR [GENERATOR]
# GENERATOR, the sample generator, makes the file the worked example runs on.
# The compiler and flags come from CXX, CXXFLAGS and LDFLAGS, which CMake
# reads as well; CMAKE names the cmake program.
set -euo pipefail

build=$1 source=$2 libdir=$3 generator=${4:-}
cmake=${CMAKE:-cmake}
cxx=${CXX:-c++}
work=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/staging" >"$work/install.log" \
  || { cat "$work/install.log" >&2; fail "cmake --install"; }
mv "$work/staging" "$work/prefix"
prefix=$work/prefix
cd "$prefix"

# Exactly these files: the public headers of the source tree's include
# folder and the version header made by the build, nothing of the driver.
find . -type f | sed 's|^\./||' | sort >"$work/files"
grep -v '^include/lumquist/.*\.h$' "$work/files" >"$work/others" || true
cat >"$work/expected-others" <<LIST
bin/lumquist
$libdir/cmake/lumquist/lumquistConfig.cmake
$libdir/cmake/lumquist/lumquistConfigVersion.cmake
$libdir/cmake/lumquist/lumquistTargets.cmake
$libdir/cmake/lumquist/lumquistTargets-*.cmake
$libdir/liblumquist-container.a
$libdir/liblumquist-image.a
$libdir/liblumquist-imageinfo.a
$libdir/liblumquist-media.a
$libdir/liblumquist-platform.a
$libdir/pkgconfig/lumquist.pc
share/man/man1/lumquist.1.gz
LIST
# glob PATTERN LIST: whether some line of the file LIST matches PATTERN (a
# glob), or with -r whether PATTERN matches some glob listed in LIST.
glob() {
  local line
  if [[ $1 == -r ]]; then
    # shellcheck disable=SC2053
    while read -r line; do [[ $2 == $line ]] && return 0; done <"$3"
  else
    # shellcheck disable=SC2053
    while read -r line; do [[ $line == $1 ]] && return 0; done <"$2"
  fi
  return 1
}
while read -r pattern; do glob "$pattern" "$work/others" || fail "not installed: $pattern"; done <"$work/expected-others"
while read -r f; do glob -r "$f" "$work/expected-others" || fail "installed but not expected: $f"; done <"$work/others"
zcat share/man/man1/lumquist.1.gz | cmp -s - "$source/docs/lumquist.1" || fail "manual page differs from docs/lumquist.1"

grep '^include/lumquist/.*\.h$' "$work/files" >"$work/headers" || true
{ (cd "$source" && find include/lumquist -name '*.h'); echo include/lumquist/version.h; } | sort >"$work/public-headers"
diff -u "$work/public-headers" "$work/headers" >&2 || fail "the installed headers are not the public ones (above)"

# The driver is the program's own: none of its headers, none of its objects.
if grep -q '/driver/' "$work/files"; then fail "a driver header is installed"; fi
for archive in "$libdir"/liblumquist-*.a; do
  ar t "$archive" >"$work/members"
  while read -r unit; do
    name=$(basename "$unit")
    if grep -qxF "$name.o" "$work/members"; then fail "$archive holds the driver's $name"; fi
  done < <(find "$source/src/driver" -name '*.cpp')
done

# Every public header compiles on its own with nothing but the prefix's
# include folder, and the umbrella header brings each of them.
inc=$prefix/include
while read -r f; do
  header=${f#include/}
  printf '#include <%s>\n' "$header" \
    | "$cxx" -std=c++20 -fsyntax-only -I"$inc" -x c++ - \
    || fail "$header does not compile on its own"
  if [[ $header != lumquist/lumquist.h ]]; then
    grep -q "^#include <$header>" "$inc/lumquist/lumquist.h" || fail "lumquist.h does not include $header"
  fi
done <"$work/headers"

# Under an older standard the headers say what they need, and stop there.
if printf '#include <lumquist/lumquist.h>\n' | "$cxx" -std=c++17 -fsyntax-only -I"$inc" -x c++ - 2>"$work/cxx17.log"; then
  fail "the headers compiled under C++17"
fi
grep -q "lumquist's headers need C++20 or later" "$work/cxx17.log" || { cat "$work/cxx17.log" >&2; fail "no clear error under C++17"; }
[[ $(grep -c 'error:' "$work/cxx17.log") -le 2 ]] || { cat "$work/cxx17.log" >&2; fail "more than the one error under C++17"; }

# No macro of its own leaks out of the umbrella header: it defines none
# beyond those of the standard headers it includes.
sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$inc"/lumquist/*.h "$inc"/lumquist/*/*.h | grep -v '^lumquist/' \
  | sort -u | sed 's/.*/#include <&>/' >"$work/std.cpp"
"$cxx" -std=c++20 -dM -E -x c++ "$work/std.cpp" | sort >"$work/std-macros"
printf '#include <lumquist/lumquist.h>\n' | "$cxx" -std=c++20 -dM -E -I"$inc" -x c++ - | sort >"$work/lumquist-macros"
if ! diff "$work/std-macros" "$work/lumquist-macros" >"$work/macros.diff"; then
  cat "$work/macros.diff" >&2
  fail "the public headers leave macros defined (above)"
fi

# The worked example of docs/library.md, as a user builds it.
bash "$source/tests/install/example.sh" source "$source" "$work/example-src"

# With CMake, taking lumquist from this prefix, which it searches before the
# system's. The check below makes sure of the prefix.
"$cmake" -S "$work/example-src" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer.log" 2>&1 \
  || { cat "$work/consumer.log" >&2; fail "configuring the CMake consumer"; }
grep -q "lumquist 1.03 found in $prefix/" "$work/consumer.log" \
  || { cat "$work/consumer.log" >&2; fail "find_package did not take the package from $prefix"; }
"$cmake" --build "$work/consumer" >"$work/consumer-build.log" 2>&1 \
  || { cat "$work/consumer-build.log" >&2; fail "building the CMake consumer"; }

# With pkg-config, the prefix's file alone.
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_PATH
[[ $(pkg-config --variable=pcfiledir lumquist) == "$prefix/$libdir/pkgconfig" ]] \
  || fail "pkg-config did not take lumquist.pc from $prefix"
[[ $(pkg-config --modversion lumquist) == 1.03 ]] || fail "pkg-config --modversion lumquist"
read -ra cxxflags <<<"${CXXFLAGS:-}"
read -ra ldflags <<<"${LDFLAGS:-}"
read -ra pc_cflags < <(pkg-config --cflags lumquist)
read -ra pc_libs < <(pkg-config --libs lumquist)
"$cxx" -std=c++20 "${cxxflags[@]}" "${pc_cflags[@]}" "$work/example-src/example.cpp" -o "$work/pc-example" \
  "${ldflags[@]}" "${pc_libs[@]}" || fail "building with pkg-config"

# Both run as the page says, against the installed tool. Without the sample
# generator (a build without tools) they are only built.
if [[ -n $generator ]]; then
  bash "$source/tests/install/example.sh" check "$work/consumer/example" "$prefix/bin/lumquist" "$generator" "$work/cmake-run"
  bash "$source/tests/install/example.sh" check "$work/pc-example" "$prefix/bin/lumquist" "$generator" "$work/pc-run"
fi

# The installed tool runs.
status=0
bin/lumquist -h >"$work/usage.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "lumquist -h exited $status"
[[ $(head -n 1 "$work/usage.out") == "Lumquist v1.03" ]] || { cat "$work/usage.out" >&2; fail "lumquist -h printed no banner"; }

echo "install test passed: $prefix"
