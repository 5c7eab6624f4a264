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
echo "PASS: the rules are valid, their unit tests pass, and node-c's drift alerts in all three phases"
