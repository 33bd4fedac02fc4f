#!/usr/bin/env bash
# Builds, then runs the whole suite with every test repeated up to [rounds]
# times (default 5) while one busy loop per core runs beside it, and names
# every test that failed in any round.
# Non-zero when one did. Not part of CI: a result that depends on how fast the
# machine runs shows here first.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [rounds], rounds a whole number above 0" >&2
  exit 2
fi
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

failed_log="Testing/Temporary/LastTestsFailed.log"
rm -f "$failed_log"
echo "== $rounds rounds beside $cores busy loops, load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each test runs up to [rounds] times and stops at its first failure. The
# time-out only catches a hang: beside the busy loops a test executable takes
# several times as long as on a quiet machine.
status=0
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  ctest --output-on-failure --parallel "$cores" --timeout 3600 --repeat until-fail:"$rounds" || status=$?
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
