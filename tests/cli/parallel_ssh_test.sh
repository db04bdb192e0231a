#!/usr/bin/env bash
# The README's recipe for an archive beyond one machine: GNU parallel hands
# the folders of an archive to lumquist on two "machines", two sshd of the
# test's own listening on 127.0.0.2 and 127.0.0.3 (keys, host key and
# known_hosts made here, in a temporary folder), one folder at a time per
# machine, each with -J 0. Its standard output, exit status and files must be
# those of one run on this machine.
#
# parallel_ssh_test.sh LUMQUIST MAKE_SAMPLE TOOLS
# sshd and parallel are taken from TOOLS, where scripts/install-deps.sh
# unpacks openssh-server and parallel without installing them (the packages
# would enable system services), else from the system.
# Exits 77 (skipped), saying why, when a tool is missing or sshd cannot start
# or be logged in to here.
set -euo pipefail

lumquist=$(realpath "$1") make_sample=$(realpath "$2") tools=$(realpath -m "$3")
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in ssh ssh-keygen perl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# first PROGRAM...: the first that can be run.
first() {
  local p
  for p; do
    if [[ -n $p && -x $p ]]; then echo "$p"; break; fi
  done
}
sshd=$(first "$tools/openssh-server/usr/sbin/sshd" "$(command -v sshd)" /usr/sbin/sshd)
[[ -n $sshd ]] || skip "no sshd: scripts/install-deps.sh test unpacks openssh-server into $tools"
parallel=$(first "$tools/parallel/usr/bin/parallel" "$(command -v parallel)")
[[ -n $parallel ]] || skip "no GNU parallel: scripts/install-deps.sh test unpacks it into $tools"
# An unpacked sshd runs on the libraries of the system.
missing=$(ldd "$sshd" 2>&1 | awk '/not found/ { print $1 }' | tr '\n' ' ')
[[ -z $missing ]] || skip "$sshd lacks the libraries $missing"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-ssh-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# sshd refuses a key file or folder others may write to.
chmod 700 "$tmp"

user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -C lumquist-test-host -f "$tmp/host_key"
ssh-keygen -q -t ed25519 -N '' -C lumquist-test-user -f "$tmp/user_key"
cp "$tmp/user_key.pub" "$tmp/authorized_keys"
chmod 600 "$tmp/authorized_keys"

# As root sshd separates privileges: it wants its empty folder, which the
# package's service makes at boot, and the user sshd, which only installing
# the package adds. nss_wrapper lends sshd a user database of the test's own
# that has one; without it, the system's must.
sshd_env=()
if ((EUID == 0)); then
  if [[ ! -d /run/sshd ]]; then
    mkdir -p -m 0755 /run/sshd || skip "no /run/sshd for sshd's privilege separation"
  fi
  if [[ -z $(LD_PRELOAD=libnss_wrapper.so true 2>&1) ]]; then
    { getent passwd "$user"; echo "sshd:x:65500:65534::/run/sshd:/usr/sbin/nologin"; } > "$tmp/passwd"
    { getent group "$(id -g)"; echo "nogroup:x:65534:"; } > "$tmp/group"
    sshd_env=(env LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD="$tmp/passwd" NSS_WRAPPER_GROUP="$tmp/group")
  elif ! getent passwd sshd >/dev/null; then
    skip "no user sshd for sshd's privilege separation, and no nss_wrapper (libnss-wrapper) to lend one"
  fi
fi

cat > "$tmp/sshd_config" <<EOF
HostKey $tmp/host_key
AuthorizedKeysFile $tmp/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
LogLevel ERROR
EOF

hosts=(127.0.0.2 127.0.0.3)
port=$((20000 + RANDOM % 30000))
for host in "${hosts[@]}"; do
  echo "[$host]:$port $(cut -d' ' -f1,2 "$tmp/host_key.pub")" >> "$tmp/known_hosts"
done
cat > "$tmp/ssh_config" <<EOF
Host *
  User $user
  Port $port
  IdentityFile $tmp/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $tmp/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  LogLevel ERROR
EOF
ssh_cmd="ssh -F $tmp/ssh_config"

for host in "${hosts[@]}"; do
  "${sshd_env[@]}" "$sshd" -D -e -f "$tmp/sshd_config" -o "ListenAddress=$host" -o "Port=$port" \
    -o "PidFile=$tmp/sshd-$host.pid" 2> "$tmp/sshd-$host.log" &
  pids+=($!)
done
for host in "${hosts[@]}"; do
  for ((try = 0; ; ++try)); do
    $ssh_cmd "$host" true 2> "$tmp/ssh.err" && break
    ((try < 50)) || skip "cannot log in to sshd on $host:$port: $(cat "$tmp/ssh.err" "$tmp/sshd-$host.log" | tr '\n' ' ')"
    sleep 0.1
  done
done

# The archive: three card dumps, the same names in each, photos with and
# without a sound note, and a file that is no photo.
work=$tmp/archive
for card in card1 card2 card3; do
  mkdir -p "$work/photos/$card/DCIM/100DIGIT" "$work/photos/$card/DCIM/101DIGIT"
done
seed=1
for card in card1 card2 card3; do
  for folder in 100DIGIT 101DIGIT; do
    for n in 1 2; do
      options=()
      ((seed % 3)) || options+=(--no-sound)
      "$make_sample" "$work/photos/$card/DCIM/$folder/DCP_000$n.JPG" --seed "$seed" "${options[@]}" >/dev/null
      seed=$((seed + 1))
    done
  done
done
echo "not a photo" > "$work/photos/card2/DCIM/101DIGIT/DCP_0003.JPG"
cd "$work"

# The recipe as the README shows it, with the test's machines and ssh.
mkdir -p OUT
status=0
find photos -mindepth 1 -maxdepth 1 -type d | sort |
  HOME=$tmp "$parallel" --will-cite -k --sshlogin 1/127.0.0.2,1/127.0.0.3 --ssh "$ssh_cmd" \
    --workdir "$PWD" --joblog "$tmp/joblog" \
    "mkdir -p OUT/{} && '$lumquist' -v -q -r -J 0 -o OUT/{} {}" > "$tmp/spread.out" 2> "$tmp/spread.err" ||
  status=$?
[[ $status -eq 1 ]] || fail "parallel exited with $status, not 1 (one folder holds a bad file): $(cat "$tmp/spread.err")"
[[ ! -s $tmp/spread.err ]] || fail "parallel wrote to standard error: $(cat "$tmp/spread.err")"
for host in "${hosts[@]}"; do
  awk -F'\t' -v host="$host" 'NR > 1 && $2 == host { found = 1 } END { exit !found }' "$tmp/joblog" ||
    fail "no job ran on $host: $(cat "$tmp/joblog")"
done
mv OUT SPREAD

# One run on this machine, into a folder of the same name, so that the lines compare.
mkdir -p OUT/photos
status=0
"$lumquist" -v -q -r -J 0 -o OUT/photos photos > "$tmp/local.out" || status=$?
[[ $status -eq 1 ]] || fail "the local run exited with $status, not 1"

cmp -s "$tmp/spread.out" "$tmp/local.out" ||
  fail "standard output differs: $(diff "$tmp/local.out" "$tmp/spread.out" | head -20)"
grep -q 'Saving primary image OUT/photos/card2/DCIM/101DIGIT/DCP_0001_p.jpg...done.' "$tmp/spread.out" ||
  fail "the outputs are not named as expected: $(head -5 "$tmp/spread.out")"
diff -r SPREAD OUT > "$tmp/tree.diff" || fail "the files differ: $(head -20 "$tmp/tree.diff")"
# Twelve photos, four of them without a sound note.
[[ $(find SPREAD -type f | wc -l) -eq 56 ]] || fail "expected 56 outputs, found $(find SPREAD -type f | wc -l)"

echo "parallel over two sshd gives the outputs of one local run"
