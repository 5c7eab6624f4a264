#!/bin/sh
# The fleet page in a real browser, for three fleets: six hosts in one weekly run, twenty nodes that each
# run a weekly job of their own, and 200 hosts in one weekly run. The sample runs are stored,
# `lite_report html` writes the page, headless Chromium renders it to a PNG and dumps the DOM it built;
# every host of the data must have a row in each phase's table of that DOM, and the drifting host (the
# last one) the drifting rows and the alert box's only entry. The PNGs stay in OUT_DIR to be looked at.
# Skipped (exit 77) without chromium.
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
mkdir -p "$out"

# Chromium as root, with nothing that reaches the network, in a profile of its own.
browser() {
  page=$1
  shift
  profile=$(mktemp -d)
  status=0
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    "$@" "file://$page" </dev/null 2>>"$out/chromium.log" || status=$?
  rm -rf "$profile"
  return $status
}

failed=0

# check_fleet NAME HEIGHT [--per-node] HOST...: renders the fleet of HOST... (the last one drifting) as
# NAME.png, HEIGHT pixels high, and checks the DOM.
check_fleet() {
  name=$1
  height=$2
  shift 2
  mode=""
  if [ "$1" = "--per-node" ]; then
    mode=$1
    shift
  fi
  dir="$out/$name"
  mkdir -p "$dir"
  # shellcheck disable=SC2086  # no mode is no word
  "$sample_files" $mode "$dir/runs" 8 "$@"
  "$lite_report" store "$dir/fleet.db" "$dir"/runs/*/results_* >/dev/null
  "$lite_report" html "$dir/fleet.db" -o "$dir/fleet.html"

  browser "$dir/fleet.html" --window-size=1100,"$height" --screenshot="$out/$name.png" >/dev/null
  magic=$(head -c 4 "$out/$name.png" | od -An -c | tr -d ' ')
  if [ "$magic" != "211PNG" ]; then
    echo "$name: no PNG from chromium: $out/$name.png" >&2
    failed=1
    return
  fi
  browser "$dir/fleet.html" --dump-dom >"$dir/dom.html"
  for host in "$@"; do
    # Each host has a row in every phase's table of the rendered page.
    rows=$(grep -o "</span>$host</td>" "$dir/dom.html" | wc -l)
    if [ "$rows" -ne 3 ]; then
      echo "$name: host $host has $rows table rows in the rendered page, not 3" >&2
      failed=1
    fi
  done
  for last; do :; done
  drifting=$(grep -o "<tr class=\"drifting\" data-host=\"$last\">" "$dir/dom.html" | wc -l)
  named=$(grep -o '<li class="drift"><b>[^<]*</b>' "$dir/dom.html" | sort -u)
  if [ "$drifting" -ne 3 ] || [ "$named" != "<li class=\"drift\"><b>$last</b>" ]; then
    echo "$name: $drifting drifting rows of $last, not 3, or the alert box names others: $named" >&2
    failed=1
  fi
}

check_fleet one_run 1800 node-01 node-02 node-03 node-04 compute-node-017.hpc.example.org node-06
# shellcheck disable=SC2046  # one host a word
check_fleet per_node 2600 --per-node $(seq -f 'node-%g' 1 20)
# shellcheck disable=SC2046
check_fleet many_hosts 4000 $(seq -f 'node-%g' 1 200)

[ "$failed" = 0 ] || exit 1
echo "rendered $out/one_run.png, per_node.png and many_hosts.png; every host found in each page's DOM"
