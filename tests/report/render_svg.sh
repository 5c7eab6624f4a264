#!/bin/sh
# Plots each report and renders the SVG with a real renderer (rsvg-convert); a plot the renderer refuses,
# or that renders to no PNG, fails.
# usage: render_svg.sh LITE_REPORT FILE...
set -eu
lite_report=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=0
for report in "$@"; do
  count=$((count + 1))
  "$lite_report" plot "$report" -o "$work/plot$count.svg"
  rsvg-convert --format=png --output="$work/plot$count.png" "$work/plot$count.svg"
  # A PNG starts with the bytes 0x89 "PNG".
  magic=$(head -c 4 "$work/plot$count.png" | od -An -c | tr -d ' ')
  if [ "$magic" != "211PNG" ]; then
    echo "not a PNG: $work/plot$count.png from $report" >&2
    exit 1
  fi
done
echo "rendered $count plots"
