#!/usr/bin/env bash
# Renders the tool-bar icons from their SVG sources (needs rsvg-convert, Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in *.svg; do
  rsvg-convert -w 48 -h 48 -o "../${svg%.svg}.png" "$svg"
done
