#include "report/fleet/fleet_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// One metric family: its name, its help line, and its samples' lines.
struct Family {
  const char* name;
  const char* help;
  std::string samples;
};

// A label value as the exposition format reads it: backslash, double quote and line feed escaped. Hosts
// come in their printable form, which is valid UTF-8 as the format requires and holds no line feed.
std::string label_value(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return escaped;
}

std::string sample_value(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// A label that a run may lack: absent where it is empty, as Prometheus reads an empty label, so that the
// series of a fleet without clusters or partitions are those they always were.
std::string optional_label(const char* name, const std::string& value) {
  return value.empty() ? "" : std::string(",") + name + "=\"" + label_value(printable(value)) + '"';
}

void add_sample(Family& family, const HostSeries& series, double value) {
  family.samples += std::string(family.name) + "{program=\"" + label_value(series.program) + "\",phase=\"" +
                    label_value(series.phase) + "\",host=\"" + label_value(printable(series.host)) + '"' +
                    optional_label("cluster", series.cluster) +
                    optional_label("partition", series.partition) + "} " + sample_value(value) + '\n';
}

// A sample of a kind of host (a program's hosts of one cluster and partition) rather than of one host.
void add_kind_sample(Family& family, const CommonChange& change, double value) {
  family.samples += std::string(family.name) + "{program=\"" + label_value(change.program) + '"' +
                    optional_label("cluster", change.cluster) +
                    optional_label("partition", change.partition) + "} " + sample_value(value) + '\n';
}

// A day "YYYY-MM-DD" as seconds since the epoch at its start in UTC.
double day_timestamp(const std::string& day) {
  std::tm fields{};
  strptime(day.c_str(), "%Y-%m-%d", &fields);
  return static_cast<double>(timegm(&fields));
}

// How many executions a second one of a phase's rate units stands for: "Millions Executions/sec." is
// 1e6, "Giga Executions/sec." 1e9 (an allocation is one execution of the allocation kernel's loop).
double executions_per_second(const std::string& unit) {
  std::istringstream words(unit);
  double factor = 1;
  for (std::string word; words >> word;) {
    if (word == "Millions") {
      factor *= 1e6;
    } else if (word == "Giga") {
      factor *= 1e9;
    } else if (word != "Executions/sec." && word != "Allocations/sec.") {
      throw FleetError("no rate unit that metrics knows: " + printable(unit));
    }
  }
  return factor;
}

// A run's time in seconds since the epoch: the stored instant, in UTC.
std::optional<double> run_timestamp(FleetDatabase& database, std::int64_t run_id) {
  Statement run(database, fleet_sql::run_instant);
  run.bind(1, run_id);
  if (!run.step()) return std::nullopt;
  std::tm fields{};
  const std::string run_time = run.text(0);
  const char* end = strptime(run_time.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<double>(timegm(&fields));
}

void write_family(const Family& family, std::ostream& out) {
  out << "# HELP " << family.name << ' ' << family.help << "\n# TYPE " << family.name << " gauge\n"
      << family.samples;
}

}  // namespace

void write_metrics(FleetDatabase& database, const std::vector<std::string>& hosts, const FleetScope& scope,
                   double tolerance_percent, std::ostream& out) {
  Family rates{"lite_rate_executions_per_second",
               "A host's rate in its latest stored run: the mean of its workers' rates in a phase.",
               {}};
  Family changes{
      "lite_rate_change_ratio",
      "A host's latest rate against the median of its own earlier runs, minus 1; absent without an "
      "earlier run or with a latest rate that is no number.",
      {}};
  Family drifting{"lite_drifting",
                  "1 where a host's latest rate lies more than the tolerance below the median of its own "
                  "earlier runs (lite_report drift names it), else 0; absent where it is not judged.",
                  {}};
  Family times{"lite_run_timestamp_seconds",
               "The start of a host's latest stored run, in seconds since the epoch.",
               {}};
  Family lagging{
      "lite_lagging",
      "1 where a host's latest rate does not drift but lies more than the tolerance below the median "
      "of its peers' latest rates in the same week (lite_report drift names it LAG), else 0; absent "
      "where it has no peers that week.",
      {}};
  Family baselines{"lite_baseline_timestamp_seconds",
                   "The start (in UTC) of the day of the baseline a host follows: its latest rate is judged "
                   "against its runs since then; absent without a baseline.",
                   {}};
  Family common_hosts{"lite_common_change_hosts",
                      "How many hosts of one program, cluster and partition drift in the same week by a "
                      "similar amount, most of those judged (lite_report drift names it COMMON): one finding "
                      "instead of as many lite_drifting; absent where there is none.",
                      {}};
  Family common_changes_ratio{"lite_common_change_ratio",
                              "The median of the changes of the histories that drift in a common change, "
                              "as lite_rate_change_ratio; absent where there is none.",
                              {}};
  const std::vector<SeriesSummary> summaries = load_summaries(database, hosts, scope);
  const std::vector<Judgement> judgements = judge_fleet(database, summaries, tolerance_percent);
  for (const CommonChange& change : common_changes(summaries, judgements, tolerance_percent)) {
    add_kind_sample(common_hosts, change, static_cast<double>(change.hosts_down));
    add_kind_sample(common_changes_ratio, change, change.median_change_percent / 100);
  }
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    // A retired host is no longer part of the fleet: nothing of it is served.
    if (!judgements[index].judged) continue;
    const HostSeries& series = summaries[index].series;
    const RatePoint& latest = series.points.front();
    add_sample(rates, series, latest.rate * executions_per_second(series.unit));
    const std::optional<EarlierMedian>& earlier = summaries[index].earlier;
    if (earlier && !std::isnan(latest.rate)) {
      add_sample(changes, series, latest.rate / earlier->median - 1);
      add_sample(drifting, series, judgements[index].drifts && !judgements[index].common ? 1 : 0);
    }
    if (const std::optional<Baseline>& baseline = summaries[index].baseline)
      add_sample(baselines, series, day_timestamp(baseline->since));
    if (judgements[index].peers) add_sample(lagging, series, judgements[index].lags ? 1 : 0);
    if (auto timestamp = run_timestamp(database, latest.run_id)) add_sample(times, series, *timestamp);
  }
  for (const Family& family : {rates, changes, drifting, times}) write_family(family, out);
  out << "# HELP lite_drift_tolerance_ratio The tolerance that lite_drifting was judged with.\n"
         "# TYPE lite_drift_tolerance_ratio gauge\nlite_drift_tolerance_ratio "
      << sample_value(tolerance_percent / 100) << '\n';
  // After all the families that came before it, so that their lines stand where they always stood.
  write_family(lagging, out);
  // Only where there are any, so that a fleet without baselines or common changes reads as it always has.
  for (const Family& family : {baselines, common_hosts, common_changes_ratio}) {
    if (!family.samples.empty()) write_family(family, out);
  }
}

}  // namespace lite_report
