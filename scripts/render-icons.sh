#!/usr/bin/env bash
# Renders the PNG icons from desktop/icons/marlobe.svg; run it after changing the SVG and commit both.
# The PNGs are kept in the tree because every build compiles them in as the window icon, also where no
# SVG renderer is at hand (Windows), and Qt's base module reads no SVG. tst_startup checks they match.
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" marlobe.svg -o "marlobe-$size.png"
done
