#!/usr/bin/env bash
# Builds, starts Pranix on the simulated card and saves a picture of the
# maximised main window ("main.png") and of every dialog the main window loads
# ("<document>.png", one per page for dialogs with pages, and per page and
# function for the process parameters: "LayerSettingDialog-<tab>-<function>.png") into
# build/screenshots/ (or $1). Runs under xvfb-run where it is installed, else
# on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
out="$(realpath -m "${1:-$build_dir/screenshots}")"
mkdir -p "$out"
# Its own working folder, so that the pictures show the defaults.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$build_dir/bin/Pranix" "$build_dir"/bin/*.so* "$work/"
[ -d "$build_dir/bin/qml" ] && cp -a "$build_dir/bin/qml" "$work/"
if command -v xvfb-run >/dev/null; then
  PRANIX_SCREENSHOTS="$out" QT_QUICK_BACKEND=software \
    timeout 300 xvfb-run -a -s "-screen 0 1600x1000x24" "$work/Pranix"
else
  PRANIX_SCREENSHOTS="$out" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    timeout 300 "$work/Pranix"
fi
ls "$out"
