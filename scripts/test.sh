#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
cd "$build_dir"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 1800
