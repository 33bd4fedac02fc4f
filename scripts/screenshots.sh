#!/usr/bin/env bash
# Builds, starts Pranix on the simulated card and saves a picture of the login
# dialog ("login.png"), logs in at the highest level (with its default
# password: the working folder is new), then saves a picture of the
# maximised main window ("main.png") and of every dialog the main window loads
# ("<document>.png", one per page for dialogs with pages, and per page and
# function for the process parameters: "LayerSettingDialog-<tab>-<function>.png") into
# build/screenshots/ (or $1), and again into its folder "equipped/" for a machine
# with all its options. Both start on the demo scene and vision settings of
# scripts/run.sh. Runs under xvfb-run where it is installed, else on the
# offscreen platform; xvfb-run's screen is wider than the widest dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
out="$(realpath -m "${1:-$build_dir/screenshots}")"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The password of the highest level in a new working folder.
password=3
# The vision dialog, the widest, is 1760 px across.
screen=1920x1080

# Runs the program in a working folder of its own ($1) with the machine file
# $2 (the demo machine's when empty), saving into $3.
shoot() {
  local folder="$1" machine="$2" pictures="$3"
  mkdir -p "$folder/data" "$pictures"
  cp -a "$build_dir/bin/Pranix" "$build_dir"/bin/*.so* "$folder/"
  [ -d "$build_dir/bin/qml" ] && cp -a "$build_dir/bin/qml" "$folder/"
  cp platform/cameras/CameraScene.default.json "$folder/data/CameraScene.json"
  cp platform/cameras/PranixVision.default.json "$folder/data/PranixVision.json"
  if [ -n "$machine" ]; then
    printf '%s\n' "$machine" > "$folder/data/KMachineSetting.json"
  else
    cp platform/cameras/KMachineSetting.default.json "$folder/data/KMachineSetting.json"
  fi
  if command -v xvfb-run >/dev/null; then
    PRANIX_SCREENSHOTS="$pictures" PRANIX_SCREENSHOTS_PASSWORD="$password" QT_QUICK_BACKEND=software \
      timeout 300 xvfb-run -a -s "-screen 0 ${screen}x24" "$folder/Pranix"
  else
    PRANIX_SCREENSHOTS="$pictures" PRANIX_SCREENSHOTS_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
      QT_QUICK_BACKEND=software timeout 300 "$folder/Pranix"
  fi
}

# The defaults, then a machine with splitting, ink removal, vision and a
# touch panel, whose pages offer more (into "equipped/").
shoot "$work/plain" "" "$out"
shoot "$work/equipped" \
  '{"existCracks": true, "existInkRemoval": true, "existVision": true, "existTouchScreen": true}' \
  "$out/equipped"
ls "$out" "$out/equipped"
