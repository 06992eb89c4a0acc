#!/usr/bin/env bash
# Builds, starts a private two-monitor display, runs every benchmark and prints one table.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" >&2

source "$here/scripts/xdisplay.sh"
trap rv_stop_displays EXIT
rv_start_display dual
export DISPLAY=$RV_DISPLAY QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME=$(mktemp -d /tmp/rolvane-bench-config.XXXXXX)

rows=$(mktemp)
for b in "$build_dir"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "running $(basename "$b")" >&2
  "$b" 2>>"$rows.log" | grep -P '^BENCH\t' >>"$rows" || echo "$(basename "$b") failed; see $rows.log" >&2
done
printf '%-70s %14s  %s\n' "benchmark" "value" "unit"
printf '%-70s %14s  %s\n' "---------" "-----" "----"
awk -F'\t' '{ printf "%-70s %14s  %s\n", $2, $3, $4 }' "$rows"
rm -f "$rows" "$rows.log"
rm -rf "$XDG_CONFIG_HOME"
