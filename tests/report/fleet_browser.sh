#!/bin/sh
# The fleet page in a real browser. Three fleets with one drifting host: six hosts in one weekly run,
# twenty nodes that each run a weekly job of their own, and 200 hosts in one weekly run; two with a few
# drifting hosts: three of five with names up to 120 characters long, all four of four, and eight of ten
# whose names crowd the chart's foot; and two at scale: a rack of 40 of 200 hosts drifting, and a
# fleet-wide drop of 15 % on 1000 hosts; and one where 60 of 300 hosts lag their peers. The sample runs are stored, `lite_report html` writes the page,
# headless Chromium renders it to a PNG and dumps the DOM it built. Every host of the data must have a row in each phase's table of that DOM, the drifting hosts
# the drifting rows, and every text of every chart must lie within its SVG as the browser laid it out (a
# copy of the page with a script that measures them). The PNGs stay in OUT_DIR to be looked at.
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

# The texts of the page's charts that the browser laid out beyond their SVG's edges, and how many texts
# there are, measured by a script in a copy of PAGE; the DOM with the script's verdict goes to DOM.
label_script='<script>
const outside = [];
let labels = 0;
for (const svg of document.querySelectorAll("svg")) {
  const edge = svg.getBoundingClientRect();
  for (const text of svg.querySelectorAll("text")) {
    ++labels;
    const box = text.getBoundingClientRect();
    if (box.left < edge.left - 0.5 || box.right > edge.right + 0.5 || box.top < edge.top - 0.5 ||
        box.bottom > edge.bottom + 0.5)
      outside.push(text.textContent);
  }
}
const verdict = document.createElement("pre");
verdict.id = "label-check";
verdict.textContent = "labels " + labels + " outside " + outside.length + ": " + outside.join(" | ");
document.body.appendChild(verdict);
</script>'
# check_labels NAME PAGE DOM
check_labels() {
  measured="${2%.html}.measured.html"
  sed 's|</body></html>||' "$2" >"$measured"
  printf '%s</body></html>\n' "$label_script" >>"$measured"
  browser "$measured" --dump-dom >"$3"
  verdict=$(sed -n 's|.*<pre id="label-check">\([^<]*\).*|\1|p' "$3")
  case $verdict in
    "labels "[1-9]*" outside 0: ") ;;
    *)
      echo "$1: texts outside their charts: ${verdict:-no verdict from the page}" >&2
      failed=1
      ;;
  esac
}

# render NAME HEIGHT DIR: the page DIR/fleet.html of the runs in DIR/runs as NAME.png, HEIGHT pixels
# high, and its DOM in DIR/dom.html with the labels checked.
render() {
  "$lite_report" store "$3/fleet.db" "$3"/runs/*/results_* >/dev/null
  "$lite_report" html "$3/fleet.db" -o "$3/fleet.html"
  browser "$3/fleet.html" --window-size=1100,"$2" --screenshot="$out/$1.png" >/dev/null
  magic=$(head -c 4 "$out/$1.png" | od -An -c | tr -d ' ')
  if [ "$magic" != "211PNG" ]; then
    echo "$1: no PNG from chromium: $out/$1.png" >&2
    failed=1
  fi
  check_labels "$1" "$3/fleet.html" "$3/dom.html"
  if grep -q 'the 0 hosts' "$3/dom.html"; then
    echo "$1: a legend speaks of the 0 hosts" >&2
    failed=1
  fi
}

# count PATTERN FILE: how many times PATTERN stands in FILE.
count() { grep -o "$1" "$2" | wc -l; }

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
  render "$name" "$height" "$dir"
  for host in "$@"; do
    # Each host has a row in every phase's table of the rendered page.
    rows=$(count "</span>$host</td>" "$dir/dom.html")
    if [ "$rows" -ne 3 ]; then
      echo "$name: host $host has $rows table rows in the rendered page, not 3" >&2
      failed=1
    fi
  done
  for last; do :; done
  drifting=$(count "<tr class=\"drifting\" data-host=\"$last\">" "$dir/dom.html")
  named=$(grep -o '<li class="drift"><b>[^<]*</b>' "$dir/dom.html" | sort -u)
  if [ "$drifting" -ne 3 ] || [ "$named" != "<li class=\"drift\"><b>$last</b>" ]; then
    echo "$name: $drifting drifting rows of $last, not 3, or the alert box names others: $named" >&2
    failed=1
  fi
}

# check_drifting NAME HEIGHT SLOW SLOWDOWN LIST_ITEMS HOST...: renders the fleet of HOST..., the last SLOW
# of them SLOWDOWN times slower in the last week, as NAME.png. Each host has a row in each phase's table
# and the slow ones the drifting rows; the alert box holds LIST_ITEMS items (a host per phase, or a phase
# each where there are many) before the first chart.
check_drifting() {
  name=$1
  height=$2
  slow=$3
  slowdown=$4
  list_items=$5
  shift 5
  dir="$out/$name"
  mkdir -p "$dir"
  "$sample_files" --slow "$slow" --slowdown "$slowdown" "$dir/runs" 8 "$@"
  render "$name" "$height" "$dir"
  first_slow=$(($# - slow + 1))
  index=0
  for host in "$@"; do
    index=$((index + 1))
    rows=$(count "data-host=\"$host\"><td class=\"host\">" "$dir/dom.html")
    marked=$(count "<tr class=\"drifting\" data-host=\"$host\">" "$dir/dom.html")
    expected_marked=0
    [ "$index" -lt "$first_slow" ] || expected_marked=3
    if [ "$rows" -ne 3 ] || [ "$marked" -ne "$expected_marked" ]; then
      echo "$name: host $host has $rows table rows, $marked drifting, not 3 and $expected_marked" >&2
      failed=1
    fi
  done
  before_chart=$(sed '/<svg /q' "$dir/dom.html" | grep -o '<li ' | wc -l)
  if [ "$before_chart" -ne "$list_items" ]; then
    echo "$name: $before_chart alert items before the first chart, not $list_items" >&2
    failed=1
  fi
}

# check_lagging NAME HEIGHT SLOW HOST...: renders one weekly run of HOST..., the last SLOW of them half
# as slow again, as NAME.png: with no earlier runs nothing drifts, and the slow hosts lag their peers. Each
# slow host's row in each phase's table says so; more lags than a handful are grouped, a line per phase
# naming five hosts and counting the rest, before the first chart.
check_lagging() {
  name=$1
  height=$2
  slow=$3
  shift 3
  dir="$out/$name"
  mkdir -p "$dir"
  "$sample_files" --slow "$slow" --slowdown 1.5 "$dir/runs" 1 "$@"
  render "$name" "$height" "$dir"
  first_slow=$(($# - slow + 1))
  index=0
  for host in "$@"; do
    index=$((index + 1))
    lagging=$(grep -c "data-host=\"$host\"><td class=\"host\">.*lags its peers</td></tr>" "$dir/dom.html" || true)
    expected=0
    [ "$index" -lt "$first_slow" ] || expected=3
    if [ "$lagging" -ne "$expected" ]; then
      echo "$name: host $host has $lagging rows lagging its peers, not $expected" >&2
      failed=1
    fi
  done
  head=$(sed '/<svg /q' "$dir/dom.html")
  groups=$(printf '%s\n' "$head" | grep -c '<li class="lag-group">' || true)
  named=$(printf '%s\n' "$head" | grep -o '<li class="lag-group">.*</li>' | grep -o '<b>' | wc -l)
  more=$(printf '%s\n' "$head" | grep -c " and $((slow - 5)) more in <a href=" || true)
  if [ "$groups" -ne 3 ] || [ "$named" -ne 15 ] || [ "$more" -ne 3 ] || printf '%s\n' "$head" | grep -q '<li class="lag">'; then
    echo "$name: lags before the first chart not grouped: $groups groups, $named named, $more counted" >&2
    failed=1
  fi
}

check_fleet one_run 1800 node-01 node-02 node-03 node-04 compute-node-017.hpc.example.org node-06
# shellcheck disable=SC2046  # one host a word
check_fleet per_node 2600 --per-node $(seq -f 'node-%g' 1 20)
# shellcheck disable=SC2046
check_fleet many_hosts 4000 $(seq -f 'node-%g' 1 200)

long_name=$(printf 'compute-node-%03d.' 1 2 3 4 5 6 7)rack-17.building-b.hpc.example.org-with-a-name-longer-than-any-chart
long_name=$(printf '%s' "$long_name" | cut -c1-120)
check_drifting long_names 1800 3 1.5 3 node-1 node-2 compute-node-017.hpc.example.org WWWWWWWWWWWWWWWWWWWWWWW "$long_name"
check_drifting all_drift 1800 4 1.5 3 node-1 node-2 node-3 node-4
# Eight hosts fall to a fiftieth of their rate: their names, moved apart, would run below the chart.
# shellcheck disable=SC2046
check_drifting low_labels 1800 8 50 3 $(seq -f 'node-%g' 1 10)
# shellcheck disable=SC2046
check_drifting rack 4000 40 1.5 3 $(seq -f 'node-%g' 1 200)
# A rate 15 % lower is 1 / 0.85 times the seconds.
# shellcheck disable=SC2046
check_drifting fleet_drop 4000 1000 1.17647 3 $(seq -f 'node-%g' 1 1000)
# Sixty of 300 hosts lag their peers: 180 lags, grouped by phase.
# shellcheck disable=SC2046
check_lagging lagging 4000 60 $(seq -f 'node-%g' 1 300)

[ "$failed" = 0 ] || exit 1
echo "rendered $out/*.png; every host found in each page's DOM, every chart's text within its chart"
