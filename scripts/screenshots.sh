#!/usr/bin/env bash
# Builds, starts Pranix offscreen on the simulated card and saves a picture of
# the main window and of every dialog and dialog page into screenshots/ (or $1).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-screenshots}")"
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
mkdir -p "$out"
# Its own working folder, so that the pictures show the defaults.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$build_dir/bin/Pranix" "$build_dir"/bin/*.so* "$work/"
[ -d "$build_dir/bin/qml" ] && cp -a "$build_dir/bin/qml" "$work/"
PRANIX_SCREENSHOTS="$out" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  timeout 300 "$work/Pranix"
ls "$out"
