#!/usr/bin/env bash
# The worked example of docs/library.md, for the install tests.
#
# example.sh source SOURCE_DIR DIR
#   Lays out a consumer project in DIR: the example program taken from the
#   page (its one C++ block) as example.cpp, and tests/install/consumer's
#   CMakeLists.txt.
# example.sh check EXAMPLE TOOL GENERATOR DIR
#   Runs the built EXAMPLE on a sample made by GENERATOR and checks it against
#   the installed TOOL: the report it printed is the tool's .txt, the screen
#   nail it wrote the tool's _s.jpg; and each failure it handles gives its
#   message and status 1. The tool's PNG thumbnail shows that it finds libpng.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

case ${1:-} in
  source)
    source=$2 dir=$3
    mkdir -p "$dir"
    awk '/^```cpp$/ { inside = 1; next } /^```$/ { inside = 0 } inside' \
      "$source/docs/library.md" >"$dir/example.cpp"
    [[ $(grep -c '^```cpp$' "$source/docs/library.md") == 1 && -s $dir/example.cpp ]] \
      || fail "docs/library.md holds no single C++ block"
    cp "$source/tests/install/consumer/CMakeLists.txt" "$dir/"
    ;;
  check)
    example=$2 tool=$3 generator=$4 dir=$5
    mkdir -p "$dir/tool"
    "$generator" "$dir/photo.jpg" --seed 7 >/dev/null || fail "the sample generator"
    "$tool" -w -S -I -T --thumbnail-png -o "$dir/tool" "$dir/photo.jpg" >"$dir/tool.out" 2>&1 \
      || { cat "$dir/tool.out" >&2; fail "$tool on the sample"; }
    [[ $(head -c 8 "$dir/tool/photo_t.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
      || fail "$tool wrote no PNG thumbnail"

    # example RUN... : runs the example, its status in $status, its streams in DIR/out and DIR/err.
    run() { status=0; "$example" "$@" >"$dir/out" 2>"$dir/err" || status=$?; }

    run "$dir/photo.jpg" "$dir/screen.jpg"
    [[ $status == 0 && ! -s $dir/err ]] || { cat "$dir/err" >&2; fail "the example exited $status on the sample"; }
    cmp "$dir/out" "$dir/tool/photo.txt" || fail "the example's report is not the tool's"
    cmp "$dir/screen.jpg" "$dir/tool/photo_s.jpg" || fail "the example's screen nail is not the tool's"

    printf '\xff\xd8\xff\xd9' >"$dir/bare.jpg"
    # input, screen-nail path, the message expected on standard error
    while IFS='|' read -r input screen message; do
      rm -f "$dir/screen.jpg"
      run "$input" "$screen"
      [[ $status == 1 && ! -s $dir/out && $(cat "$dir/err") == "$message" ]] \
        || { cat "$dir/err" >&2; fail "the example on $input, $screen: status $status"; }
      [[ ! -e $dir/screen.jpg ]] || fail "the example wrote a screen nail for $input"
    done <<CASES
$dir/missing.jpg|$dir/screen.jpg|$dir/missing.jpg: Can't open the file.
$dir/bare.jpg|$dir/screen.jpg|$dir/bare.jpg: No App Markers found in the JPEG image.
$dir/photo.jpg|$dir/no-such-folder/screen.jpg|$dir/no-such-folder/screen.jpg: Can't open the file.
CASES
    ;;
  *)
    fail "usage: example.sh source SOURCE_DIR DIR | check EXAMPLE TOOL GENERATOR DIR"
    ;;
esac
