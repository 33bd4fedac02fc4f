#!/usr/bin/env bash
# Builds a clean clone of a revision (HEAD unless one is given) from nothing,
# ccache off, with scripts/build.sh's own options, and prints the CPU time
# (user + system) of the whole build and its twenty slowest steps. The clone
# goes into a temporary folder, removed at the end unless PRANIX_KEEP=1.
#   scripts/buildtime.sh [revision [configure arguments...]]
# e.g. scripts/buildtime.sh HEAD -DPRANIX_PCH=OFF
# PRANIX_JOBS sets the parallel jobs as for scripts/build.sh; CPU time, not the
# wall clock, is the figure to compare, since it barely changes with the load.
set -euo pipefail
cd "$(dirname "$0")/.."
rev="$(git rev-parse --verify "${1:-HEAD}^{commit}")"
shift || true
work="$(mktemp -d "${TMPDIR:-/tmp}/pranix-buildtime.XXXXXX")"
if [ "${PRANIX_KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
git clone -q --no-checkout "$(git rev-parse --path-format=absolute --git-common-dir)" "$work/src"
git -C "$work/src" checkout -q --detach "$rev"

export CCACHE_DISABLE=1
unset PRANIX_BUILD_DIR PRANIX_TARGETS
TIMEFORMAT='%U %S %R'
# Bash's time counts every process the build waited for (compilers, moc,
# linkers, generators), which is what a cold build costs.
{ time bash "$work/src/scripts/build.sh" "$@" >"$work/build.log" 2>&1; } 2>"$work/time" || {
  tail -n 40 "$work/build.log"
  echo "buildtime: the build of $rev failed (log above)" >&2
  exit 1
}
read -r user sys real <"$work/time"

echo "revision   ${rev:0:12}"
awk -v u="$user" -v s="$sys" -v r="$real" 'BEGIN {
  printf "cpu        %.0f s (user %.0f s, system %.0f s)\nwall       %.0f s\n", u + s, u, s, r }'
# .ninja_log: start and end in ms per output; an output built twice counts its
# last build (the log appends).
echo "slowest steps (wall s under the build's own load, output):"
awk -F'\t' '!/^#/ { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%8.1f  %s\n", t[o], o }' \
  "$work/src/build/.ninja_log" | sort -rn | head -n 20
