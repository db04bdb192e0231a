#!/usr/bin/env bash
# bench/install_packages.sh PACKAGE...: installs what building lumquist needs
# (scripts/install-deps.sh build) and the Debian packages a benchmark needs
# and found missing, with apt-get (through sudo unless root). The package
# lists are refreshed only when an install from them fails. Does nothing when
# BENCH_NO_INSTALL is set; a failed install is a warning, and the caller goes
# on without what is missing.
set -uo pipefail
[[ -z ${BENCH_NO_INSTALL:-} ]] || exit 0
"$(dirname "$0")/../scripts/install-deps.sh" build ||
  echo "warning: could not install what building lumquist needs" >&2
(($#)) || exit 0
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: $*"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get install -y -qq "$@" >/dev/null 2>&1 ||
  { "${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq "$@" >/dev/null; } ||
  echo "warning: could not install $*; going on without what is missing" >&2
exit 0
