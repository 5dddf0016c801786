#!/bin/sh
# Renders the PNG sizes of data/icons/vantrel.svg with ImageMagick's drawing
# primitives (the same shapes; no SVG renderer needed). Run after changing
# the SVG and commit the PNGs.
set -eu
cd "$(dirname "$0")/../data/icons"
convert=/usr/bin/convert-im6.q16
[ -x "$convert" ] || convert=convert
"$convert" -size 256x256 xc:none \
    -fill '#1d3f6e' -draw "roundrectangle 16,16 239,239 36,36" \
    -fill '#f4f6f8' -draw "rectangle 40,48 215,191" \
    -stroke '#b8c4d2' -strokewidth 3 \
    -draw "line 84,48 84,192" -draw "line 128,48 128,192" -draw "line 172,48 172,192" \
    -draw "line 40,96 216,96" -draw "line 40,144 216,144" \
    -fill none -stroke '#e8591a' -strokewidth 10 \
    -draw "stroke-linejoin round stroke-linecap round polyline 40,184 58,178 72,150 90,112 108,88 126,76 144,82 160,70 176,94 192,138 206,170 216,184" \
    -stroke none -fill '#f4f6f8' -draw "roundrectangle 88,204 167,219 6,6" \
    -fill '#1d3f6e' -draw "circle 108,212 111.5,212" -draw "circle 128,212 131.5,212" -draw "circle 148,212 151.5,212" \
    -depth 8 -strip vantrel-256.png
for size in 48 128; do
    "$convert" vantrel-256.png -resize ${size}x${size} -depth 8 -strip vantrel-$size.png
done
