#!/usr/bin/env bash
# Installs what is missing, builds and starts Rolvane with the sample script.
# Without a display it starts a private one (two monitors side by side) and says how to reach it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"

args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -f "$here/examples/sample.txt" ]; then
  args=("$here/examples/sample.txt")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  source "$here/scripts/xdisplay.sh"
  trap rv_stop_displays EXIT
  rv_start_display dual
  export DISPLAY=$RV_DISPLAY
  export QT_QPA_PLATFORM=xcb
  echo "rolvane: no display found; started a private X display $DISPLAY (two 1920x1080 monitors)."
  echo "rolvane: control it over TCP port 2404 (send get_content_and_setting to fetch the script);"
  echo "rolvane: see a screenshot with: DISPLAY=$DISPLAY import -window root shot.png. Ctrl-C ends both."
fi
"$build_dir/rolvane" "${args[@]}" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; type rv_stop_displays >/dev/null 2>&1 && rv_stop_displays' EXIT INT TERM
wait $pid
