#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it into this very
# system with dpkg -i, uses what it installed, and removes it with dpkg -r.
# Exits 77 (skipped) unless run as root on a system with dpkg.
#
# deb_test.sh BUILD_DIR SOURCE_DIR
# CPACK names the cpack program; CXX, CXXFLAGS and LDFLAGS build the consumer.
set -euo pipefail

build=$1 source=$2
cpack=${CPACK:-cpack}
cxx=${CXX:-c++}

[[ $(id -u) == 0 ]] || { echo "skipped: installing a package needs root"; exit 77; }
command -v dpkg >/dev/null || { echo "skipped: no dpkg on this system"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (package dpkg-dev)"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-deb.XXXXXX")
installed_by_us=0
cleanup() {
  if [[ $installed_by_us == 1 ]]; then dpkg -r lumquist >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Builds of other work trees on this machine may run the same test.
exec 9>"${TMPDIR:-/tmp}/lumquist-deb-test.lock"
flock -w 600 9 || fail "another run of this test holds the lock"

if dpkg-query -W -f='${Status}' lumquist 2>/dev/null | grep -q ' installed$'; then
  echo "skipped: a lumquist package is already installed here; it is left alone"
  exit 77
fi

(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/pkg/lumquist_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { ls -R "$work/pkg" >&2; fail "expected one lumquist_*.deb"; }
deb=${debs[0]}

# The control fields, and the dependencies computed from the binary.
[[ $(dpkg-deb -f "$deb" Package) == lumquist ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) == 1.03 ]] || fail "Version field"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer field"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends not computed: '$depends'"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for f in ./usr/bin/lumquist ./usr/share/man/man1/lumquist.1 \
         ./usr/lib/liblumquist-container.a ./usr/lib/liblumquist-media.a ./usr/lib/liblumquist-imageinfo.a \
         ./usr/include/lumquist/lumquist.h ./usr/include/lumquist/container/digita_image.h \
         ./usr/lib/cmake/lumquist/lumquistConfig.cmake ./usr/lib/cmake/lumquist/lumquistConfigVersion.cmake \
         ./usr/lib/pkgconfig/lumquist.pc; do
  grep -qxF "$f" "$work/contents" || fail "the package lacks $f"
done

# dpkg refuses to run while apt or another dpkg holds its lock: wait a little.
for _ in $(seq 30); do
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then installed_by_us=1; break; fi
  grep -qi lock "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
  sleep 2
done
[[ $installed_by_us == 1 ]] || { cat "$work/dpkg.log" >&2; fail "dpkg -i: the dpkg lock stayed taken"; }

status=0
/usr/bin/lumquist -h >"$work/usage.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "lumquist -h exited $status"
[[ $(head -n 1 "$work/usage.out") == "Lumquist v1.03" ]] || { cat "$work/usage.out" >&2; fail "lumquist -h printed no banner"; }
# A tool that does not know --version yet complains on standard error.
status=0
/usr/bin/lumquist --version >"$work/version.out" 2>"$work/version.err" || status=$?
if [[ ! -s $work/version.err ]]; then
  [[ $status == 0 && $(cat "$work/version.out") == "lumquist 1.03" ]] \
    || fail "lumquist --version exited $status and printed '$(cat "$work/version.out")'"
fi

# The library as the system's pkg-config finds it.
[[ $(pkg-config --modversion lumquist) == 1.03 ]] || fail "pkg-config finds no lumquist 1.03"
read -ra cxxflags <<<"${CXXFLAGS:-}"
read -ra ldflags <<<"${LDFLAGS:-}"
read -ra pc_cflags < <(pkg-config --cflags lumquist)
read -ra pc_libs < <(pkg-config --libs lumquist)
"$cxx" -std=c++20 "${cxxflags[@]}" "${pc_cflags[@]}" "$source/tests/install/consumer/consumer.cpp" -o "$work/consumer" \
  "${ldflags[@]}" "${pc_libs[@]}" || fail "building against the installed package"
"$work/consumer" >"$work/consumer.out" || fail "the consumer exited $?"
diff -u "$source/tests/install/consumer/expected.txt" "$work/consumer.out" || fail "the consumer's output"

dpkg -r lumquist >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r"; }
installed_by_us=0
[[ ! -e /usr/bin/lumquist && ! -e /usr/include/lumquist/lumquist.h ]] || fail "dpkg -r left files behind"

echo "deb test passed: $(basename "$deb")"
