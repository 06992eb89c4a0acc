#!/usr/bin/env bash
# Builds Rolvane (installing what is missing) and makes its Debian package with CPack.
# Usage: scripts/package.sh [OUTPUT_FOLDER]; the folder defaults to the build folder.
# Install the package with: sudo apt install ./rolvane_*.deb
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_BUILD_DIR:-$here/build}
out_dir=${1:-$build_dir}
"$here/scripts/setup.sh"
(cd "$build_dir" && cpack -G DEB -B "$out_dir")
rm -rf "$out_dir/_CPack_Packages"
ls "$out_dir"/rolvane_*.deb
