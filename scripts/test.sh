#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
cd "$build_dir"
mkdir -p Testing
# A failing entry's whole output is printed and kept in Testing/ctest-output.log
# (ctest cuts it at 300 KiB otherwise, and a crash's test is named at its end).
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  ctest --output-on-failure --test-output-size-failed 50000000 \
  --output-log "$PWD/Testing/ctest-output.log" --parallel "$(nproc)" --timeout 1800
