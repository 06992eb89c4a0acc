#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test displays (two monitors side by side,
# and one monitor), runs every test through CTest and stops the displays again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
# The browser tests' puppeteer-core, exactly as locked; again only when the lock changed.
browser_tests=$here/tests/browser
if [ ! -f "$browser_tests/node_modules/.package-lock.json" ] \
  || [ "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$browser_tests" --no-audit --no-fund
fi

source "$here/scripts/xdisplay.sh"
trap rv_stop_displays EXIT
rv_start_display single
export ROLVANE_SINGLE_DISPLAY=$RV_DISPLAY
rv_start_display dual
export DISPLAY=$RV_DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Tests never read or write the user's own settings.
export XDG_CONFIG_HOME=$(mktemp -d /tmp/rolvane-test-config.XXXXXX)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/rolvane-test-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"

status=0
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "${ROLVANE_TEST_JOBS:-1}" "$@" || status=$?
rm -rf "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
exit $status
