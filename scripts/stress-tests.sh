#!/usr/bin/env bash
# Builds, then runs tests while one busy loop per core runs beside them, and
# names every test that failed. Non-zero when one did. Not part of CI: a result
# that depends on how fast the machine runs shows here first.
#
#   stress-tests.sh [rounds]
#       The whole suite at full width, every test repeated up to [rounds]
#       times (default 5).
#   stress-tests.sh --niced [rounds]
#       The same with the suite at nice 5, below the busy loops, so that the
#       tests get less CPU than the load beside them, as on a crowded machine.
#   stress-tests.sh --twice <executable> [rounds]
#       Two copies of one test executable at once (each of its ctest entries,
#       e.g. cutting_tests and cutting_tests_started for cutting_tests), beside
#       the busy loops, [rounds] times: shows tests that share a port, a file
#       or a name with another copy of themselves. With --niced too, the
#       copies run at nice 5.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--niced] [--twice <executable>] [rounds], rounds a whole number above 0" >&2
  exit 2
}
niced=0
twice=""
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --niced) niced=1 ;;
    --twice)
      [ $# -ge 2 ] || usage
      twice="$2"
      shift
      ;;
    *)
      [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage
      rounds="$1"
      ;;
  esac
  shift
done

bash scripts/setup.sh
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
cd "$build_dir"

cores="$(nproc)"
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_busy EXIT
for _ in $(seq "$cores"); do
  ( while :; do :; done ) &
  busy+=("$!")
done
# The tests run at the busy loops' priority, or below it.
run=()
below=""
if [ "$niced" -eq 1 ]; then
  run=(nice -n 5)
  below=", niced below them"
fi

# Two copies of each ctest entry of one executable at once, [rounds] times;
# prints what failed and returns non-zero when anything did.
run_twice() {
  local entries
  # One line per entry: name, working folder, environment, command (tab-separated).
  entries="$(ctest --show-only=json-v1 | python3 -c '
import json, os, sys
wanted = sys.argv[1]
for t in json.load(sys.stdin)["tests"]:
    command = t.get("command") or []
    if not command or os.path.basename(command[0]) != wanted:
        continue
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    print("\t".join([t["name"], props.get("WORKING_DIRECTORY", "."), " ".join(env)] + command))
' "$twice")"
  if [ -z "$entries" ]; then
    echo "no ctest entry runs $twice" >&2
    return 2
  fi
  local logs failed=0
  logs="$(mktemp -d)"
  for round in $(seq "$rounds"); do
    local pids=() names=()
    while IFS=$'\t' read -r name folder env command; do
      for copy in 1 2; do
        # shellcheck disable=SC2086 # the environment and the command split on blanks
        (cd "$folder" && env $env timeout 3600 ${run[@]+"${run[@]}"} $command) \
          >"$logs/$name.$copy.log" 2>&1 &
        pids+=("$!")
        names+=("$name copy $copy")
      done
    done <<<"$entries"
    for i in "${!pids[@]}"; do
      local status=0
      wait "${pids[$i]}" || status=$?
      [ "$status" -eq 0 ] && continue
      failed=1
      local log="$logs/${names[$i]% copy *}.${names[$i]##* }.log"
      echo "== round $round, ${names[$i]}: exit $status"
      # The summary names each failed test alone on its line; a crash leaves none.
      grep -E '^\[  FAILED  \] [^ ]+$' "$log" || tail -n 20 "$log"
    done
  done
  rm -rf "$logs"
  return "$failed"
}

if [ -n "$twice" ]; then
  echo "== two copies of $twice at once, $rounds rounds beside $cores busy loops$below, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  status=0
  run_twice || status=$?
  echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_busy
  trap - EXIT
  if [ "$status" -eq 0 ]; then
    echo "== both copies passed in $rounds rounds"
    exit 0
  fi
  exit 1
fi

failed_log="Testing/Temporary/LastTestsFailed.log"
rm -f "$failed_log"
echo "== $rounds rounds beside $cores busy loops$below, load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each test runs up to [rounds] times and stops at its first failure. The
# time-out only catches a hang: beside the busy loops a test executable takes
# several times as long as on a quiet machine.
status=0
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  ${run[@]+"${run[@]}"} ctest --output-on-failure --parallel "$cores" --timeout 3600 --repeat until-fail:"$rounds" || status=$?
echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

stop_busy
trap - EXIT
if [ "$status" -eq 0 ]; then
  echo "== no test failed in $rounds rounds"
  exit 0
fi
echo "== tests that failed:"
if [ -f "$failed_log" ]; then
  # Lines read "<number>:<test name>".
  cut -d: -f2- "$failed_log" | sort
fi
exit 1
