#!/usr/bin/env bash
# pip_install_test.sh SOURCE_DIR PYTHON: `pip install .` in a fresh clone of
# the source, into a venv (Debian's pip refuses to install into the system,
# PEP 668) that sees Debian's packages, with no package index at all: the
# build needs nothing from outside. The installed module then passes the
# byte-identity tests, run from outside the clone. The clone is of the
# commit checked out: what is not committed is not in it.
# Exits 77 (skipped) when the source is no git checkout.
set -euo pipefail
source_dir=$1 python=$2
shift 2
[[ -e $source_dir/.git ]] || { echo "skipped: $source_dir is no git checkout"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-pip.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-hardlinks "$source_dir" "$work/clone"
"$python" -m venv --system-site-packages "$work/venv"
start=$SECONDS
(cd "$work/clone" && "$work/venv/bin/pip" install --no-index --quiet .)
echo "pip install . took $((SECONDS - start)) s"

cd "$work"
installed=$("$work/venv/bin/python" -c 'import lumquist; print(lumquist.__file__)')
[[ $installed == "$work/venv/lib/"*"/site-packages/lumquist/__init__.py" ]] || {
  echo "FAIL: lumquist imported from $installed, not the venv"
  exit 1
}
for file in __init__.pyi _errors.pyi _lumquist.pyi py.typed; do
  [[ -e $(dirname "$installed")/$file ]] || { echo "FAIL: no $file installed"; exit 1; }
done
env -u PYTHONPATH "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
