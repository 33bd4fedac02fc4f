#!/usr/bin/env bash
# Configures and builds into build/ (or $PRANIX_BUILD_DIR) with all cores (or
# $PRANIX_JOBS); $PRANIX_TARGETS names targets to build instead of all.
# Arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${PRANIX_BUILD_DIR:-build}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Relative paths in the cache keys, so that a fresh clone elsewhere hits too.
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  # Precompiled headers: ccache takes them once it may ignore their build time
  # and the time macros (the headers we precompile use none).
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then
  generator=(-G Ninja)
fi

cmake -S . -B "$build_dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
targets=()
if [ -n "${PRANIX_TARGETS:-}" ]; then
  read -r -a names <<<"$PRANIX_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build_dir" --parallel "${PRANIX_JOBS:-$(nproc)}" "${targets[@]}"
