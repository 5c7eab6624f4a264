#!/bin/sh
# The alert rules of contrib/prometheus under promtool: `check rules` must accept them, their own unit tests
# must pass, and the drift alert must fire, with its labels and texts, on what `lite_report metrics` writes
# of weekly sample runs whose last host slows down in the last week (and the lag alert on none of them).
# Skipped (exit 77) without promtool.
# usage: prometheus_rules.sh LITE_REPORT SAMPLE_FILES RULES_DIR OUT_DIR
set -eu
lite_report=$1
sample_files=$2
rules=$3
out=$4
if ! command -v promtool >/dev/null 2>&1; then
  echo "promtool not found: the rules test is skipped (Debian package prometheus)"
  exit 77
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
promtool check rules "$rules/lite_report.rules.yml" || fail "promtool check rules refused the rules"
(cd "$rules" && promtool test rules lite_report.rules.test.yml) || fail "the rules' own unit tests failed"

rm -rf "$out"
mkdir -p "$out/runs"
"$sample_files" "$out/runs" 4 node-a node-b node-c
"$lite_report" store "$out/fleet.db" "$out"/runs/*/results_* >/dev/null
"$lite_report" metrics "$out/fleet.db" -o "$out/lite.prom"

# The written samples of the two verdicts as the rules' input series, each value held for ten minutes.
{
  echo "rule_files:"
  echo "  - $rules/lite_report.rules.yml"
  echo "tests:"
  echo "  - interval: 1m"
  echo "    input_series:"
  grep -E '^lite_(drifting|lagging)\{' "$out/lite.prom" | while read -r series value; do
    echo "      - series: '$series'"
    echo "        values: '${value}x10'"
  done
  echo "    alert_rule_test:"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteHostLagging"
  echo "        exp_alerts: []"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteHostDrifting"
  echo "        exp_alerts:"
  for phase in float_streaming integer_streaming logic_streaming; do
    echo "          - exp_labels: {severity: warning, program: processors_lite, phase: $phase, host: node-c}"
    echo "            exp_annotations:"
    echo "              summary: 'node-c drifts in processors_lite $phase'"
    echo "              description: 'The latest $phase rate of node-c lies more than the tolerance below the median of its own earlier runs; \`lite_report drift DB --host node-c\` names it.'"
  done
} >"$out/written.test.yml"
grep -q "lite_drifting{" "$out/written.test.yml" || fail "no lite_drifting sample in $out/lite.prom"
promtool test rules "$out/written.test.yml" || fail "the alerts on the written metrics are not the expected ones"

# A fleet of two partitions of different speeds in cluster alpha, old-2 at 0.7 of its old peers: the lag
# alert fires for old-2 alone, with its cluster and partition, and no other alert fires.
mkdir -p "$out/new" "$out/old" "$out/old-slow"
"$sample_files" --slow 0 "$out/new" 4 new-1 new-2 new-3 >/dev/null
"$sample_files" --slow 0 --scale 1.6667 "$out/old" 4 old-1 old-3 >/dev/null
"$sample_files" --slow 0 --scale 2.381 "$out/old-slow" 4 old-2 >/dev/null
"$lite_report" store "$out/labels.db" --cluster alpha --partition new "$out"/new/*/results_* >/dev/null
"$lite_report" store "$out/labels.db" --cluster alpha --partition old "$out"/old/*/results_* \
  "$out"/old-slow/*/results_* >/dev/null
"$lite_report" metrics "$out/labels.db" -o "$out/labels.prom"
{
  echo "rule_files:"
  echo "  - $rules/lite_report.rules.yml"
  echo "tests:"
  echo "  - interval: 1m"
  echo "    input_series:"
  grep -E '^lite_(drifting|lagging)\{' "$out/labels.prom" | while read -r series value; do
    echo "      - series: '$series'"
    echo "        values: '${value}x10'"
  done
  echo "    alert_rule_test:"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteHostDrifting"
  echo "        exp_alerts: []"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteHostLagging"
  echo "        exp_alerts:"
  for phase in float_streaming integer_streaming logic_streaming; do
    echo "          - exp_labels: {severity: info, program: processors_lite, phase: $phase, host: old-2, cluster: alpha, partition: old}"
    echo "            exp_annotations:"
    echo "              summary: 'old-2 of cluster alpha lags its peers in processors_lite $phase'"
    echo "              description: 'The latest $phase rate of old-2 lies more than the tolerance below the median of the hosts'' rates in the same week and partition old; \`lite_report drift DB --cluster alpha --host old-2\` names it.'"
  done
} >"$out/labels.test.yml"
promtool test rules "$out/labels.test.yml" || fail "the lag alerts of a fleet of two partitions are not old-2's alone"

# Six nodes that all slow down by 14 % at once: one common-change alert and no drift alert; after a
# baseline at the change's day, neither.
mkdir -p "$out/step"
"$sample_files" --slow 0 --step-from 3 --step 1.1628 "$out/step" 6 n1 n2 n3 n4 n5 n6 >/dev/null
"$lite_report" store "$out/step.db" "$out"/step/*/results_* >/dev/null
# written_alerts PROM DRIFTING COMMON: the test of the drift and common-change alerts on PROM.
written_alerts() {
  echo "rule_files:"
  echo "  - $rules/lite_report.rules.yml"
  echo "tests:"
  echo "  - interval: 1m"
  echo "    input_series:"
  grep -E '^lite_(drifting|common_change_hosts)\{' "$1" | while read -r series value; do
    echo "      - series: '$series'"
    echo "        values: '${value}x10'"
  done
  echo "    alert_rule_test:"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteHostDrifting"
  echo "        exp_alerts: []"
  echo "      - eval_time: 5m"
  echo "        alertname: LiteCommonChange"
  if [ "$2" = common ]; then
    echo "        exp_alerts:"
    echo "          - exp_labels: {severity: warning, program: processors_lite}"
    echo "            exp_annotations:"
    echo "              summary: '6 hosts of the fleet drift together in processors_lite: a change common to them?'"
    echo "              description: '\`lite_report drift DB\` names the change once (COMMON); where it is the new norm, \`lite_report baseline DB --since DAY --reason TEXT\` makes the hosts'' runs since DAY the measure of their drift.'"
  else
    echo "        exp_alerts: []"
  fi
}
"$lite_report" metrics "$out/step.db" -o "$out/step.prom"
written_alerts "$out/step.prom" common >"$out/step.test.yml"
promtool test rules "$out/step.test.yml" || fail "a change all six nodes took is not one common-change alert"
"$lite_report" baseline "$out/step.db" --since 2026-12-22 --reason "BIOS update" >/dev/null
"$lite_report" metrics "$out/step.db" -o "$out/baseline.prom"
day_start=$(date -u -d 2026-12-22 +%s)
grep -q "^lite_baseline_timestamp_seconds{program=\"processors_lite\",phase=\"float_streaming\",host=\"n1\"} $day_start\$" \
  "$out/baseline.prom" || fail "no baseline day in the metrics: $(grep baseline "$out/baseline.prom")"
written_alerts "$out/baseline.prom" none >"$out/baseline.test.yml"
promtool test rules "$out/baseline.test.yml" || fail "an alert after the baseline at the change's day"
echo "PASS: the rules are valid, their unit tests pass, node-c's drift alerts in all three phases, of two partitions only old-2 lags, and a change six nodes took is one alert until its baseline"
