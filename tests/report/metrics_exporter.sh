#!/bin/sh
# The fleet's metrics through Prometheus' own tools: weekly sample runs (the last host slowed in the last
# week) are stored, `lite_report metrics` writes them into a textfile collector's folder, `promtool check
# metrics` must accept the file, and a node exporter serving only that collector on a free loopback port
# must carry every sample with its value. Skipped (exit 77) without promtool or the node exporter.
# usage: metrics_exporter.sh LITE_REPORT SAMPLE_FILES OUT_DIR
set -eu
lite_report=$1
sample_files=$2
out=$3
for tool in promtool prometheus-node-exporter curl python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: the metrics test is skipped (Debian packages prometheus, prometheus-node-exporter)"
    exit 77
  fi
done
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out/runs" "$out/textfile"
# A host name with a quote and a backslash, which the format escapes in a label value.
"$sample_files" "$out/runs" 4 node-01 node-02 'node "3"\x'
"$lite_report" store "$out/fleet.db" "$out"/runs/*/results_* >/dev/null
"$lite_report" metrics "$out/fleet.db" -o "$out/textfile/lite.prom"
promtool check metrics <"$out/textfile/lite.prom" || fail "promtool refused $out/textfile/lite.prom"

# The slowed host drifts in all three phases, the others in none.
grep -c '^lite_drifting{.*} 1$' "$out/textfile/lite.prom" | grep -qx 3 || fail "not 3 drifting samples"
grep -c '^lite_drifting{.*,host="node \\"3\\"\\\\\\\\x"} 1$' "$out/textfile/lite.prom" | grep -qx 3 ||
  fail "the slowed host does not drift in each phase: $(grep lite_drifting "$out/textfile/lite.prom")"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$out/textfile" >"$out/exporter.log" 2>&1 &
exporter=$!
trap 'kill "$exporter" 2>/dev/null || true' EXIT INT TERM
tries=0
until curl -sf "http://127.0.0.1:$port/metrics" -o "$out/scraped.txt"; do
  kill -0 "$exporter" 2>/dev/null || fail "the node exporter ended: $(cat "$out/exporter.log")"
  tries=$((tries + 1))
  [ "$tries" -lt 300 ] || fail "the node exporter did not answer on 127.0.0.1:$port: $(cat "$out/exporter.log")"
  sleep 0.2
done

# Every sample of the file, with the same labels (the exporter orders them by name) and the same value.
python3 - "$out/textfile/lite.prom" "$out/scraped.txt" <<'PYTHON'
import re, sys

sample = re.compile(r'^([a-z_]+)(?:\{(.*)\})? (\S+)$')
label = re.compile(r'([a-z_]+)="((?:[^"\\]|\\.)*)"')

def samples(path):
    found = {}
    for line in open(path, encoding="utf-8"):
        match = sample.match(line.rstrip("\n"))
        if match and not line.startswith("#"):
            labels = tuple(sorted(label.findall(match.group(2) or "")))
            found[(match.group(1), labels)] = float(match.group(3))
    return found

written, served = samples(sys.argv[1]), samples(sys.argv[2])
missing = [key for key, value in written.items() if served.get(key) != value]
if not written or missing:
    sys.exit("not served as written: %r" % missing[:5])
if served.get(("node_textfile_scrape_error", ())) != 0:
    sys.exit("the textfile collector reports an error")
print("served: %d samples" % len(written))
PYTHON
echo "PASS: promtool accepts the metrics and the node exporter serves every sample"
