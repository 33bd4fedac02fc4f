#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ (or
# $PRANIX_FUZZ_BUILD_DIR) and runs each for the given seconds (default 60).
# Every input that crashes, hangs or exhausts memory is kept under
# build-fuzz/findings/ and named at the end; the exit status is non-zero when
# there is one. With --merge the inputs that reach new code are added to
# fuzz/corpus/<target>/, which the tests replay.
#
#   scripts/fuzz.sh [seconds] [--merge] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds=60
merge=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) targets+=("$arg") ;;
    *) seconds="$arg" ;;
  esac
done

build_dir="${PRANIX_FUZZ_BUILD_DIR:-build-fuzz}"
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cmake; do
    targets+=("$(basename "$f" .cmake)")
  done
fi

CC=clang CXX=clang++ PRANIX_BUILD_DIR="$build_dir" PRANIX_TARGETS="${targets[*]}" \
  bash scripts/build.sh -DPRANIX_FUZZ=ON -DPRANIX_BENCH=OFF

findings="$root/$build_dir/findings"
mkdir -p "$findings"
export QT_QPA_PLATFORM=offscreen
# Leaks that are not ours are suppressed by name; whole allocation stacks
# (Qt's frames stop the fast unwinder) let the names match.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}"

found=()
for t in "${targets[@]}"; do
  work="$root/$build_dir/corpus/$t"
  mkdir -p "$work" "$findings/$t"
  stored="$root/fuzz/corpus/$t"
  mkdir -p "$stored"
  before="$(ls -A "$findings/$t" | sort)"
  echo "== $t: $seconds s"
  # New inputs go to the first folder; the stored corpus seeds the run.
  "$root/$build_dir/bin/$t" "$work" "$stored" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/$t/" -print_final_stats=1 2>"$findings/$t.log" || true
  grep -E "^stat::number_of_executed_units|^stat::new_units_added|^#[0-9]+ *DONE" "$findings/$t.log" || true
  after="$(ls -A "$findings/$t" | sort)"
  while IFS= read -r f; do
    [ -n "$f" ] && found+=("$t: $findings/$t/$f")
  done < <(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))
  if [ "$merge" = 1 ]; then
    "$root/$build_dir/bin/$t" -merge=1 "$stored" "$work" >/dev/null 2>&1 || true
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo
  echo "Inputs that crash, hang or exhaust memory (replay: $build_dir/bin/<target> <file>):"
  printf '%s\n' "${found[@]}" | sort -u
  exit 1
fi
echo
echo "No crashing, hanging or memory-exhausting input found."
