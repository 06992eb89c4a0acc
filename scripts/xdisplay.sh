# Sourced by run.sh, test.sh and bench.sh: starts private X displays on the dummy video driver,
# with openbox as window manager and Mesa's software OpenGL. Never touches an existing display.
#   rv_start_display dual|single   sets RV_DISPLAY to the new display (":N")
#   rv_stop_displays               stops every display this shell started

RV_DISPLAY_PIDS=()
RV_DISPLAY_DIRS=()

rv_free_display_number() {
  local n=${1:-90}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo "$n"
}

rv_start_display() {
  local mode=$1 width=3840
  [ "$mode" = single ] && width=1920
  local dir n
  dir=$(mktemp -d /tmp/rolvane-x.XXXXXX)
  cat >"$dir/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual $width 1080
  EndSubSection
EndSection
CONF
  n=$(rv_free_display_number "${RV_DISPLAY_BASE:-90}")
  Xorg ":$n" -nolisten tcp -noreset -config "$dir/xorg.conf" -configdir "$dir" \
    -logfile "$dir/xorg.log" >"$dir/xorg.out" 2>&1 &
  RV_DISPLAY_PIDS+=($!)
  RV_DISPLAY_DIRS+=("$dir")
  local i
  for i in $(seq 1 100); do
    DISPLAY=":$n" xrandr >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! DISPLAY=":$n" xrandr >/dev/null 2>&1; then
    echo "rolvane: the X server on :$n did not start; see $dir/xorg.log" >&2
    return 1
  fi
  if [ "$mode" = dual ]; then
    # On a busy machine the server can still refuse the monitors (BadValue) just after the
    # frame-buffer change; try again for a while before giving up.
    local ok=""
    for i in $(seq 1 20); do
      if DISPLAY=":$n" xrandr --fb 3840x1080 >/dev/null 2>&1 &&
        DISPLAY=":$n" xrandr --setmonitor LEFT 1920/508x1080/286+0+0 DUMMY0 >/dev/null 2>&1 &&
        DISPLAY=":$n" xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null 2>&1 &&
        [ "$(DISPLAY=":$n" xrandr --listmonitors 2>/dev/null | head -1)" = "Monitors: 2" ]; then
        ok=1
        break
      fi
      sleep 0.5
    done
    if [ -z "$ok" ]; then
      echo "rolvane: could not set up two monitors on :$n" >&2
      return 1
    fi
  else
    DISPLAY=":$n" xrandr --fb 1920x1080 >/dev/null 2>&1 || true
  fi
  DISPLAY=":$n" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  RV_DISPLAY_PIDS+=($!)
  sleep 0.5
  RV_DISPLAY=":$n"
}

rv_stop_displays() {
  local pid dir
  for pid in "${RV_DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${RV_DISPLAY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for dir in "${RV_DISPLAY_DIRS[@]}"; do rm -rf "$dir"; done
  RV_DISPLAY_PIDS=()
  RV_DISPLAY_DIRS=()
}
