#!/usr/bin/env bash
# Builds, starts a private two-monitor display, runs every benchmark and prints one table.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" >&2

# framecount counts what reaches each monitor at the X server (XDamage); it comes with the
# project's shared tools, beside the repository.
source "$here/scripts/packages.sh"
rv_install_missing libx11-dev libxdamage-dev util-linux >&2
framecount_source=""
for candidate in "${ROLVANE_SHARED:-}/tools/framecount.c" "$here/../shared/tools/framecount.c" \
                 "$here/../../shared/tools/framecount.c"; do
  [ -f "$candidate" ] && { framecount_source=$candidate; break; }
done
if [ -n "$framecount_source" ]; then
  mkdir -p "$build_dir/bench-tools"
  cc -O2 -o "$build_dir/bench-tools/framecount" "$framecount_source" -lX11 -lXdamage
  export ROLVANE_FRAMECOUNT=$build_dir/bench-tools/framecount
else
  echo "framecount.c not found (set ROLVANE_SHARED to the shared folder): no frames counted" >&2
fi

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
# The motion rows once more with the whole process on two CPUs, as on a small machine.
if [ -x "$build_dir/bench/bench_motion" ]; then
  echo "running bench_motion pinned to 2 CPUs" >&2
  taskset -c 0,1 "$build_dir/bench/bench_motion" --pinned 2>>"$rows.log" | grep -P '^BENCH\t' >>"$rows" \
    || echo "bench_motion --pinned failed; see $rows.log" >&2
fi
echo "The machine is shared: frame rates and CPU times vary with its load." >&2
printf '%-90s %12s  %-5s %s\n' "benchmark" "value" "unit" "goal"
printf '%-90s %12s  %-5s %s\n' "---------" "-----" "----" "----"
awk -F'\t' '{ printf "%-90s %12s  %-5s %s\n", $2, $3, $4, $5 }' "$rows"
rm -f "$rows" "$rows.log"
rm -rf "$XDG_CONFIG_HOME"
