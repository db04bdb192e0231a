#!/usr/bin/env bash
# The Windows zip as a user gets it: its list of files, each dated as the
# release, its texts with CR LF line ends, unpacked into an empty folder and
# run under wine in an empty prefix on sample photos, where it writes the same
# files, lines and exit status as the Linux program and takes Windows paths.
#
# windows_zip_test.sh ZIP LUMQUIST GENERATOR SOURCE_DIR ZIP_TIME VERSION
# ZIP is what `cmake --workflow --preset windows` makes; LUMQUIST and
# GENERATOR are the Linux build's program and sample generator; ZIP_TIME the
# release's time in seconds since 1970. Exits 77 (skipped) without the zip or
# without wine.
set -euo pipefail

zip=$1 lumquist=$2 generator=$3 source=$4 zip_time=$5 version=$6
[[ -f $zip ]] || { echo "skipped: no $zip (cmake --workflow --preset windows makes it)"; exit 77; }
wine=$(command -v wine || true)
[[ -n $wine ]] || { echo "skipped: wine is not installed (scripts/install-deps.sh windows)"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$(basename "$zip" .zip)

# --- the archive ---------------------------------------------------------------
mkdir "$work/unpacked"
python3 - "$zip" "$folder" "$zip_time" "$work/unpacked" <<'PY' || fail "the zip (above)"
import sys, time, zipfile
path, folder, stamp, dest = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
with zipfile.ZipFile(path) as z:
    names = sorted(z.namelist())
    expected = sorted(f"{folder}/{name}" for name in ("LICENSE", "MANUAL.txt", "README.txt", "lumquist.exe"))
    if names != expected:
        sys.exit(f"it holds {names}, not {expected}")
    # A DOS time counts seconds in twos.
    when = time.gmtime(stamp - stamp % 2)[:6]
    for info in z.infolist():
        if info.date_time != when:
            sys.exit(f"{info.filename} is dated {info.date_time}, not {when}")
    z.extractall(dest)
PY
unpacked=$work/unpacked/$folder

# The texts are this source's, with CR LF line ends for Notepad.
for pair in README.md:README.txt LICENSE:LICENSE; do
  sed 's/$/\r/' "$source/${pair%%:*}" | cmp -s - "$unpacked/${pair#*:}" \
    || fail "${pair#*:} is not ${pair%%:*} with CR LF line ends (a zip of another source?)"
done
manual=$unpacked/MANUAL.txt
if LC_ALL=C grep -qv $'\r$' "$manual"; then fail "MANUAL.txt has a line without CR LF"; fi
if LC_ALL=C grep -q $'[^\t\r -~]' "$manual"; then fail "MANUAL.txt holds more than printable ASCII (overstrikes, escapes?)"; fi
for section in NAME SYNOPSIS OPTIONS "EXIT STATUS"; do
  grep -qx "$section"$'\r' "$manual" || fail "MANUAL.txt has no section $section"
done

# --- the program under wine --------------------------------------------------------
# Wine takes this system's file names in the locale's character set.
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir "$WINEPREFIX"
exe=$unpacked/lumquist.exe
win() { "$wine" "$exe" "$@"; }
# The first run makes the prefix, and wine says so on standard error.
win --version >"$work/version.out" 2>"$work/prefix.log" || { cat "$work/prefix.log" >&2; fail "lumquist.exe --version"; }
[[ $(cat "$work/version.out") == "lumquist $version" ]] || fail "lumquist.exe --version printed '$(cat "$work/version.out")'"

# A card of two folders: sound or none, either byte order, an RGB and a YCbCr
# thumbnail, a name in another script and a file that is no photo.
mkdir -p "$work/card/DCIM/100DIGIT" "$work/card/DCIM/101DIGIT"
"$generator" "$work/card/DCIM/100DIGIT/DCP_0001.JPG" --seed 1 >/dev/null
"$generator" "$work/card/DCIM/100DIGIT/DCP_0002.JPG" --seed 2 --no-sound --big-endian >/dev/null
"$generator" "$work/card/DCIM/101DIGIT/Фото 1.jpg" --seed 3 --ycbcr >/dev/null
printf 'not a photo' >"$work/card/DCIM/101DIGIT/bad.jpg"
cp -R "$work/card" "$work/linux"
cp -R "$work/card" "$work/windows"

# The same command on each: every output, the gallery pages included.
args=(-r -v --thumbnail-png --json --gallery -o out DCIM)
linux_status=0 windows_status=0
(cd "$work/linux" && mkdir out && "$lumquist" "${args[@]}" >stdout 2>stderr) || linux_status=$?
(cd "$work/windows" && mkdir out && win "${args[@]}" >stdout 2>stderr) || windows_status=$?
[[ $linux_status == 1 && $windows_status == 1 ]] \
  || fail "exit status $windows_status under wine, $linux_status on Linux (bad.jpg makes it 1)"
diff -r "$work/linux/out" "$work/windows/out" >&2 || fail "lumquist.exe wrote other files (above)"
diff -r "$work/card/DCIM" "$work/windows/DCIM" >&2 || fail "lumquist.exe changed its inputs"
# Its paths are joined with '\'; the lines are otherwise the same bytes.
grep -q 'out\\100DIGIT\\DCP_0001_p\.jpg' "$work/windows/stdout" || fail "lumquist.exe did not join its paths with '\\'"
for stream in stdout stderr; do
  tr '\\' '/' <"$work/windows/$stream" | diff "$work/linux/$stream" - >&2 \
    || fail "lumquist.exe's $stream differs from the Linux program's by more than '\\' (above)"
done

# Windows paths: '/' and '\' both separate, a stem follows a leading drive,
# outputs are joined with '\' to the -o folder as given, and a wildcard is a
# name like any other.
cp "$work/card/DCIM/100DIGIT/DCP_0002.JPG" "$work/windows/photo.jpg"
status=0
(cd "$work/windows" && mkdir single && win -v -P -o 'single\' 'DCIM/100DIGIT\DCP_0001.JPG' Z:photo.jpg \
  'DCIM\101DIGIT\*.JPG' >paths.out 2>paths.err) || status=$?
[[ $status == 1 ]] || fail "exit status $status with a wildcard among the files, not 1"
expected='Saving primary image single\\DCP_0001_p.jpg...done.
Saving primary image single\\photo_p.jpg...done.
Can'"'"'t open the file.
Error parsing file, skipping: DCIM\101DIGIT\*.JPG'
[[ $(cat "$work/windows/paths.out") == "$expected" ]] \
  || { cat "$work/windows/paths.out" >&2; fail "Windows paths: standard output above, not as expected"; }
cmp -s "$work/windows/single/DCP_0001_p.jpg" "$work/linux/out/100DIGIT/DCP_0001_p.jpg" \
  && cmp -s "$work/windows/single/photo_p.jpg" "$work/linux/out/100DIGIT/DCP_0002_p.jpg" \
  || fail "Windows paths: the primary images are not the Linux program's"

echo "windows zip test passed: $(basename "$zip")"
