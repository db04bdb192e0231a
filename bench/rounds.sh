# shellcheck shell=bash
# bench/rounds.sh, sourced by the bench scripts: commands timed side by side
# in alternating rounds.
#
#   rounds FILE ROUNDS RUNS WARMUP PREPARE OPTIONS NAME COMMAND [NAME COMMAND...]
#
# Runs hyperfine once a round, ROUNDS rounds: every command RUNS timed runs
# after WARMUP warm-up runs, PREPARE (a script or command) before each run,
# OPTIONS more of hyperfine's ("-N" to run the commands without a shell,
# "-N -i" to let them fail; "" for sh and none). The commands'
# order is rotated by one from round to round, so that none always runs
# first or last. Round K's JSON goes to FILE-rK.json (bench/rounds.py reads
# them back); one line a round with each command's median goes to the
# terminal. A shared machine's speed drifts within seconds and now and then
# a run is many times slower whichever program runs: the commands of a round
# run within seconds of one another, so their ratio in that round is little
# moved by the drift, and the median of the rounds' ratios sets aside the
# round that a burst hit.
rounds() {
  local file=$1 n_rounds=$2 n_runs=$3 warmup=$4 prep=$5 options=$6
  shift 6
  local names=() cmds=() round i k args
  while (($# >= 2)); do names+=("$1") cmds+=("$2"); shift 2; done
  rm -f "$file"-r*.json
  for ((round = 1; round <= n_rounds; ++round)); do
    args=()
    for ((i = 0; i < ${#names[@]}; ++i)); do
      k=$(((i + round - 1) % ${#names[@]}))
      args+=(-n "${names[k]}" "${cmds[k]}")
    done
    # A few runs a round always have "outliers": the median of the rounds
    # deals with them, so that warning is left out; any other is shown.
    # shellcheck disable=SC2086 # $options is split into hyperfine's options
    if ! hyperfine --style none $options --warmup "$warmup" --runs "$n_runs" --prepare "$prep" \
      --export-json "$file-r$round.json" "${args[@]}" >/dev/null 2>"$file.err"; then
      cat "$file.err" >&2
      return 1
    fi
    grep -v -e 'Statistical outliers' -e 'Ignoring non-zero exit code' -e '^ *$' "$file.err" >&2 || true
    python3 "$(dirname "${BASH_SOURCE[0]}")/rounds.py" --round "$file-r$round.json"
  done
  rm -f "$file.err"
}

# machine_state: one line, the load average and the cores, for every table.
machine_state() {
  printf '%s online processors, load average %s, %s' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$(date -u '+%Y-%m-%d %H:%M UTC')"
}
