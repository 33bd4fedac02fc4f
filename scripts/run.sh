#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pranix on the simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
program="$build_dir/bin/Pranix"
# A first start shows a picture: the simulated cameras look at four marks.
scene="$build_dir/bin/data/CameraScene.json"
if [ ! -e "$scene" ]; then
  mkdir -p "$(dirname "$scene")"
  cp platform/cameras/CameraScene.default.json "$scene"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
