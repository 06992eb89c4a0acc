#!/usr/bin/env bash
# Installs what Rolvane needs to build, run and test on Debian 12, then configures and builds.
# Safe to run again: packages already present are not touched and the build is incremental.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}

packages=(
  # toolchain and Qt 6
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-l10n-tools qt6-tools-dev
  qt6-translations-l10n libgl1-mesa-dev libxkbcommon-dev
  # the remote page: QR codes; the tests' WebSocket clients, the browser tests and a QR reader
  qt6-websockets-dev libqrencode-dev chromium zbar-tools
  # word-processor documents
  libreoffice-writer-nogui
  # text encodings, PDF scripts
  libuchardet-dev libpoppler-qt6-dev zlib1g-dev
  # locale sources, for the test that reads a file in a zh_CN.GBK locale
  locales
  # fonts for Chinese and Japanese text
  fonts-noto-cjk fonts-wqy-microhei
  # the private X display: two monitors side by side, a window manager, Mesa OpenGL
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xauth openbox
  libgl1-mesa-dri libglx-mesa0 xdotool x11-utils
  # follow mode: speech recognition, the microphone, and speech for its tests
  libpocketsphinx-dev pocketsphinx-en-us qt6-multimedia-dev espeak-ng libespeak-ng-dev
  # the desktop files' validators and the Debian package's checker
  desktop-file-utils appstream lintian
)
# clang for fuzzing is installed by scripts/fuzz.sh, the one command that needs it.

# node and npm for the browser tests; a node from elsewhere (with its own npm) is kept.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

source "$here/scripts/packages.sh"
rv_install_missing "${packages[@]}"

# Warnings are errors in CI (which sets $CI); a user's own build only shows them.
cmake_args=()
case "${CI:-}" in "" | false | 0) ;; *) cmake_args+=(-DROLVANE_WERROR=ON) ;; esac
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${cmake_args[@]+"${cmake_args[@]}"} \
    ${ROLVANE_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" --parallel "${ROLVANE_BUILD_JOBS:-$(nproc)}"
