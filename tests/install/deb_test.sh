#!/usr/bin/env bash
# Builds the Debian packages lumquist, liblumquist-dev and python3-lumquist from the source tree
# (the `package` preset, in a folder of its own), checks their control fields
# and contents, has lintian check them (no error, no warning, no hardening
# tag), installs both into this very system with dpkg -i, runs the installed
# tool, builds the worked example of docs/library.md against the system copy
# with find_package and with pkg-config and runs it, imports the installed
# Python module with the system's python3 and takes a photo apart with it,
# and removes all three with dpkg -r.
# Exits 77 (skipped) unless run as root on a system with dpkg.
#
# deb_test.sh SOURCE_DIR [GENERATOR]
# GENERATOR, the sample generator, makes the file the worked example runs on.
# CMAKE, CPACK, CMAKE_GENERATOR and CXX come from the environment; JOBS
# (default 4) bounds the build. Runs on one machine never overlap: from the
# start to the removal of the packages the test holds
# /tmp/lumquist-deb-test.lock (flock), whatever TMPDIR says.
set -euo pipefail

source=$(cd "$1" && pwd)
generator=${2:-}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
cxx=${CXX:-c++}
jobs=${JOBS:-4}
lock=/tmp/lumquist-deb-test.lock

[[ $(id -u) == 0 ]] || { echo "skipped: installing a package needs root"; exit 77; }
command -v dpkg >/dev/null || { echo "skipped: no dpkg on this system"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }

# Builds of other work trees on this machine may run the same test, and it
# changes the system (dpkg -i, dpkg -r): the whole run holds the lock.
exec 9>"$lock"
flock -w 1200 9 || fail "another run of this test held $lock for 20 minutes"

for tool in dpkg-shlibdeps dpkg-architecture; do
  command -v "$tool" >/dev/null || fail "$tool is missing (package dpkg-dev)"
done
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh test installs it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-deb.XXXXXX")
installed_by_us=0
cleanup() {
  if [[ $installed_by_us == 1 ]]; then dpkg -r lumquist liblumquist-dev python3-lumquist >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- the packages ----------------------------------------------------------------
(cd "$source" && "$cmake" --preset package -B "$work/build" ${CMAKE_GENERATOR:+-G "$CMAKE_GENERATOR"}) \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring the package preset"; }
"$cmake" --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 \
  || { tail -n 50 "$work/build.log" >&2; fail "building the package preset"; }
(cd "$work" && "$cpack" --config "$work/build/CPackConfig.cmake" -B "$work/pkg") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }

# The version is the changelog's: the upstream version, a dash, the Debian revision.
version=$(sed -n '1s/^lumquist (\([^)]*\)).*/\1/p' "$source/cmake/debian/changelog")
[[ $version == *-* ]] || fail "no Debian revision in the changelog's version '$version'"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
program=$work/pkg/lumquist_${version}_$arch.deb
dev=$work/pkg/liblumquist-dev_${version}_$arch.deb
python=$work/pkg/python3-lumquist_${version}_$arch.deb
[[ -f $program && -f $dev && -f $python ]] \
  || { ls "$work/pkg" >&2; fail "expected lumquist, liblumquist-dev and python3-lumquist ${version}_$arch.deb"; }
[[ $(find "$work/pkg" -maxdepth 1 -name '*.deb' | wc -l) == 3 ]] || { ls "$work/pkg" >&2; fail "more than three packages"; }

field() { dpkg-deb -f "$1" "$2"; }
for deb in "$program" "$dev" "$python"; do
  [[ $(field "$deb" Version) == "$version" ]] || fail "$(basename "$deb"): Version $(field "$deb" Version)"
  [[ -n $(field "$deb" Maintainer) ]] || fail "$(basename "$deb"): no Maintainer"
done
[[ $(field "$program" Package) == lumquist && $(field "$program" Section) == graphics ]] \
  || fail "lumquist: Package or Section"
[[ $(field "$dev" Package) == liblumquist-dev && $(field "$dev" Section) == libdevel ]] \
  || fail "liblumquist-dev: Package or Section"
depends=$(field "$program" Depends)
[[ $depends == *libc6* ]] || fail "lumquist: Depends not computed from the binary: '$depends'"
# libpng, opened at the first thumbnail PNG, is named by hand: nothing links it.
[[ $depends == *libpng16-16* ]] || fail "lumquist: Depends without libpng16-16: '$depends'"
[[ $(field "$dev" Depends) == libpng16-16 ]] || fail "liblumquist-dev: Depends '$(field "$dev" Depends)'"
[[ $(field "$python" Package) == python3-lumquist && $(field "$python" Section) == python ]] \
  || fail "python3-lumquist: Package or Section"
# The interpreter the module was built for, and the libraries it links.
python_version=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
depends=$(field "$python" Depends)
[[ $depends == *"python3 (>= $python_version~)"* && $depends == *libc6* && $depends == *libstdc++6* \
   && $depends == *libpng16-16* ]] || fail "python3-lumquist: Depends '$depends'"

# contents DEB: the regular files of DEB, one path a line, without the leading "./".
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort; }
contents "$program" >"$work/program.files"
cat >"$work/program.expected" <<LIST
usr/bin/lumquist
usr/share/doc/lumquist/changelog.Debian.gz
usr/share/doc/lumquist/copyright
usr/share/lintian/overrides/lumquist
usr/share/man/man1/lumquist.1.gz
LIST
diff -u "$work/program.expected" "$work/program.files" >&2 || fail "lumquist holds other files (above)"
contents "$dev" >"$work/dev.files"
{
  (cd "$source" && find include/lumquist -name '*.h' | sed 's|^|usr/|')
  echo usr/include/lumquist/version.h
  for layer in container image imageinfo media platform; do echo "usr/lib/$multiarch/liblumquist-$layer.a"; done
  for f in lumquistConfig.cmake lumquistConfigVersion.cmake lumquistTargets.cmake lumquistTargets-release.cmake; do
    echo "usr/lib/$multiarch/cmake/lumquist/$f"
  done
  echo "usr/lib/$multiarch/pkgconfig/lumquist.pc"
  echo usr/share/doc/liblumquist-dev/changelog.Debian.gz
  echo usr/share/doc/liblumquist-dev/copyright
  echo usr/share/lintian/overrides/liblumquist-dev
} | sort >"$work/dev.expected"
diff -u "$work/dev.expected" "$work/dev.files" >&2 || fail "liblumquist-dev holds other files (above)"
contents "$python" >"$work/python.files"
module_suffix=$(python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
{
  for f in __init__.py __init__.pyi _errors.py _errors.pyi _lumquist.pyi py.typed "_lumquist$module_suffix"; do
    echo "usr/lib/python3/dist-packages/lumquist/$f"
  done
  echo usr/share/doc/python3-lumquist/changelog.Debian.gz
  echo usr/share/doc/python3-lumquist/copyright
  echo usr/share/lintian/overrides/python3-lumquist
} | sort >"$work/python.expected"
diff -u "$work/python.expected" "$work/python.files" >&2 || fail "python3-lumquist holds other files (above)"

# The program is stripped: no symbol table, no debug information, no .comment.
dpkg-deb -x "$program" "$work/unpacked"
sections=$(readelf -SW "$work/unpacked/usr/bin/lumquist")
if grep -qE ' \.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then fail "usr/bin/lumquist is not stripped"; fi
dpkg-deb -x "$python" "$work/unpacked"
sections=$(readelf -SW "$work/unpacked/usr/lib/python3/dist-packages/lumquist/_lumquist$module_suffix")
if grep -qE ' \.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then fail "the Python module is not stripped"; fi
zcat "$work/unpacked/usr/share/man/man1/lumquist.1.gz" | cmp -s - "$source/docs/lumquist.1" \
  || fail "the manual page differs from docs/lumquist.1"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$work/unpacked/usr/share/doc/lumquist/copyright" || fail "the copyright file is not machine-readable"

# lintian, info tags shown: any error or warning fails, and so does any
# hardening tag (PIE, RELRO, BIND_NOW, fortified functions, stack protector).
lintian --display-info "$program" "$dev" "$python" >"$work/lintian.out" 2>"$work/lintian.err" || true
if grep -qE '^(E|W): ' "$work/lintian.out" || grep -q 'hardening-' "$work/lintian.out" \
   || grep -qv 'running with root privileges' "$work/lintian.err"; then
  cat "$work/lintian.out" "$work/lintian.err" >&2
  fail "lintian reports the above"
fi

# --- installed into this system --------------------------------------------------
for package in lumquist liblumquist-dev python3-lumquist; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
    echo "skipped: a $package package is already installed here; it is left alone"
    exit 77
  fi
done

# dpkg refuses to run while apt or another dpkg holds its lock: wait a little.
for _ in $(seq 30); do
  if dpkg -i "$program" "$dev" "$python" >"$work/dpkg.log" 2>&1; then installed_by_us=1; break; fi
  if ! grep -qi lock "$work/dpkg.log"; then
    installed_by_us=1  # what dpkg did install must go again
    cat "$work/dpkg.log" >&2
    fail "dpkg -i"
  fi
  sleep 2
done
[[ $installed_by_us == 1 ]] || { cat "$work/dpkg.log" >&2; fail "dpkg -i: the dpkg lock stayed taken"; }

status=0
/usr/bin/lumquist --version >"$work/version.out" 2>&1 || status=$?
[[ $status == 0 && $(cat "$work/version.out") == "lumquist ${version%-*}" ]] \
  || fail "lumquist --version exited $status and printed '$(cat "$work/version.out")'"
MANWIDTH=80 man lumquist 2>/dev/null | grep -q '^NAME' || fail "man lumquist shows no page"

# The worked example of docs/library.md, as a user of the system copy builds it.
bash "$source/tests/install/example.sh" source "$source" "$work/example-src"
"$cmake" -S "$work/example-src" -B "$work/consumer" ${CMAKE_GENERATOR:+-G "$CMAKE_GENERATOR"} \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/consumer.log" 2>&1 \
  || { cat "$work/consumer.log" >&2; fail "configuring the CMake consumer"; }
grep -q "lumquist ${version%-*} found in /usr/lib/$multiarch/cmake/lumquist" "$work/consumer.log" \
  || { cat "$work/consumer.log" >&2; fail "find_package did not take the system's package"; }
"$cmake" --build "$work/consumer" >"$work/consumer-build.log" 2>&1 \
  || { cat "$work/consumer-build.log" >&2; fail "building the CMake consumer"; }

unset PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
[[ $(pkg-config --variable=pcfiledir lumquist) == /usr/lib/$multiarch/pkgconfig ]] \
  || fail "pkg-config did not take the system's lumquist.pc"
[[ $(pkg-config --modversion lumquist) == "${version%-*}" ]] || fail "pkg-config --modversion lumquist"
read -ra pc_cflags < <(pkg-config --cflags lumquist)
read -ra pc_libs < <(pkg-config --libs lumquist)
"$cxx" -std=c++20 "${pc_cflags[@]}" "$work/example-src/example.cpp" -o "$work/pc-example" \
  "${pc_libs[@]}" || fail "building with pkg-config"

# Both run as the page says, against the installed tool, which finds the
# system's libpng for its PNG thumbnail.
if [[ -n $generator ]]; then
  bash "$source/tests/install/example.sh" check "$work/consumer/example" /usr/bin/lumquist "$generator" "$work/cmake-run"
  bash "$source/tests/install/example.sh" check "$work/pc-example" /usr/bin/lumquist "$generator" "$work/pc-run"
fi

# The system's python3 imports the installed module, from nowhere near the
# source, and takes a photo apart as the installed program does.
if [[ -n $generator ]]; then
  mkdir "$work/py" "$work/py/program" "$work/py/module"
  "$generator" "$work/py/photo.jpg" >/dev/null
  /usr/bin/lumquist -q -o "$work/py/program" "$work/py/photo.jpg"
  (cd "$work/py" && env -u PYTHONPATH /usr/bin/python3 -I -c '
import sys, lumquist
assert lumquist.__file__ == "/usr/lib/python3/dist-packages/lumquist/__init__.py", lumquist.__file__
lumquist.open("photo.jpg").save_all("module")
') || fail "the installed Python module"
  diff -r "$work/py/program" "$work/py/module" >&2 || fail "the Python module wrote other files than the program"
fi

dpkg -r lumquist liblumquist-dev python3-lumquist >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r"; }
installed_by_us=0
[[ ! -e /usr/bin/lumquist && ! -e /usr/include/lumquist/lumquist.h && ! -e /usr/lib/$multiarch/liblumquist-media.a \
   && ! -e /usr/lib/python3/dist-packages/lumquist ]] \
  || fail "dpkg -r left files behind"

echo "deb test passed: $(basename "$program") $(basename "$dev") $(basename "$python")"
