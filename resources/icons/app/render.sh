#!/usr/bin/env bash
# Renders the application icon's PNG sizes for the hicolor theme and the window icon
# (needs rsvg-convert, Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" -o "rolvane-$size.png" rolvane.svg
done
