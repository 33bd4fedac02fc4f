#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pranix on the simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir="${PRANIX_BUILD_DIR:-build}"
program="$build_dir/bin/Pranix"
# A first start shows a picture: the simulated cameras look at four marks, on
# a machine with a camera whose vision settings match them. Only files that
# are not there yet are written: the operator's own settings stay.
data="$build_dir/bin/data"
mkdir -p "$data"
while read -r file default; do
  [ -e "$data/$file" ] || cp "platform/cameras/$default" "$data/$file"
done <<'FILES'
CameraScene.json CameraScene.default.json
PranixVision.json PranixVision.default.json
KMachineSetting.json KMachineSetting.default.json
FILES
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display here, so Pranix starts on a virtual screen where its window cannot be seen; Ctrl+C stops it. To see the window, start this script on a display of your own (DISPLAY set), or stop it and run scripts/screenshots.sh, which saves pictures of the window and its dialogs into $build_dir/screenshots/."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
