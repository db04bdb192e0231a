# shellcheck shell=bash
# Sourced by the scripts that build libraries from Debian's source packages
# (windows-deps.sh, wasm-deps.sh), so that both take the same version of a
# package the same way.
#
# offered_versions PACKAGE: the versions the source lists offer, newest first
# in Debian's order (dpkg --compare-versions): the first is the one apt-get
# source would fetch.
offered_versions() {
  local versions=() version i
  while read -r version; do
    i=${#versions[@]}
    while ((i > 0)) && dpkg --compare-versions "$version" gt "${versions[i - 1]}"; do
      versions[i]=${versions[i - 1]}
      i=$((i - 1))
    done
    versions[i]=$version
  done < <(apt-cache showsrc --only-source "$1" | awk '/^Version: / { print $2 }' | sort -u)
  printf '%s\n' "${versions[@]}"
}

# fetch_source DOWNLOADS LOG PACKAGE VERSION...: fetches into DOWNLOADS the
# first VERSION whose files can be had (a mirror may lack the security
# archive's sources) and prints it; prints nothing when none can. apt-get
# checks every file against the signed Sources index; what it says goes to
# LOG.
fetch_source() {
  local downloads=$1 log=$2 package=$3 candidate sandbox=()
  shift 3
  # As root, apt-get source warns that its sandbox user cannot write here.
  ((EUID != 0)) || sandbox=(-o APT::Sandbox::User=root)
  for candidate in "$@"; do
    if (cd "$downloads" && apt-get "${sandbox[@]}" source --download-only -q "$package=$candidate") >>"$log" 2>&1; then
      echo "$candidate"
      return 0
    fi
  done
}

# unpack_source DOWNLOADS PACKAGE VERSION DIR LOG: the fetched source of
# PACKAGE VERSION unpacked into DIR (already checked by apt-get).
unpack_source() {
  dpkg-source --no-check -x "$1/${2}_${3#*:}.dsc" "$4" >>"$5" 2>&1
}
