#!/bin/sh
# The fleet page in a real browser: weekly sample runs are stored, `lite_report html` writes the page,
# headless Chromium renders it to a PNG and dumps the DOM it built, and every host of the data must be in
# that DOM's tables. The PNG stays in OUT_DIR to be looked at. Skipped (exit 77) without chromium.
# usage: fleet_browser.sh LITE_REPORT SAMPLE_FILES OUT_DIR
set -eu
lite_report=$1
sample_files=$2
out=$3
if ! command -v chromium >/dev/null 2>&1; then
  echo "chromium not found: the browser test of the fleet page is skipped (install the Debian package chromium)"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/runs"
hosts="node-01 node-02 node-03 node-04 compute-node-017.hpc.example.org node-06"
# shellcheck disable=SC2086  # one host a word
"$sample_files" "$out/runs" 8 $hosts
"$lite_report" store "$out/fleet.db" "$out"/runs/*/results_* >/dev/null
"$lite_report" html "$out/fleet.db" -o "$out/fleet.html"

# Chromium as root, with nothing that reaches the network, in a profile of its own.
browser() {
  profile=$(mktemp -d)
  status=0
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    "$@" "file://$out/fleet.html" </dev/null 2>"$out/chromium.log" || status=$?
  rm -rf "$profile"
  return $status
}

browser --window-size=1100,1800 --screenshot="$out/fleet.png" >/dev/null
magic=$(head -c 4 "$out/fleet.png" | od -An -c | tr -d ' ')
if [ "$magic" != "211PNG" ]; then
  echo "no PNG from chromium: $out/fleet.png" >&2
  exit 1
fi

browser --dump-dom >"$out/dom.html"
missing=0
for host in $hosts; do
  # Each host has a row in every phase's table of the rendered page.
  rows=$(grep -o "</span>$host</td>" "$out/dom.html" | wc -l)
  if [ "$rows" -ne 3 ]; then
    echo "host $host: $rows table rows in the rendered page, not 3" >&2
    missing=1
  fi
done
drifting=$(grep -o '<tr class="drifting">' "$out/dom.html" | wc -l)
if [ "$drifting" -ne 3 ]; then
  echo "$drifting drifting rows in the rendered page, not 3 (node-06 in each phase)" >&2
  missing=1
fi
[ "$missing" = 0 ] || exit 1
echo "rendered $out/fleet.png; every host found in the page's DOM"
