/*
 * Writes the fleet history as one HTML page: a drift summary, then, for each program and phase, an
 * SVG line chart of every host's rates over time and a table of the latest run. write_fleet_html
 * loads the series and drifts through the history functions, groups neighbouring series of one
 * program and phase into a PhaseView, and hands that view to write_chart and write_latest_table.
 * Scale maps run times and rates into the plot area, which the axes, date labels and host lines
 * all share. colour_of gives each host one colour for both its chart line and its table swatch.
 */
#include "report/fleet_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "report/fleet_history.h"
#include "report/number_text.h"
#include "report/output_file.h"
#include "report/text_form.h"

namespace lite_report {
namespace {

// The plot area runs from x 90 to 940 and from y 20 (the scale's top) down to 290 (zero); the
// margins hold the value and date labels.
constexpr double chart_width = 960;
constexpr double chart_height = 340;
constexpr double plot_left = 90;
constexpr double plot_right = chart_width - 20;
constexpr double plot_top = 20;
constexpr double plot_bottom = chart_height - 50;
constexpr int wanted_ticks = 5;

// Host colours: distinct, and none of them the red that marks a drifting host.
constexpr const char* host_colours[] = {"#4a7ab5", "#2a9d55", "#e08a1e", "#7b5ea7", "#1b9aaa",
                                        "#8c6d31", "#5a5a5a", "#b5488a", "#6b8e23", "#3f4fa8"};
constexpr char drift_colour[] = "#d9412b";

constexpr char page_style[] =
    "body{font-family:sans-serif;margin:24px;color:#222}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:32px}"
    "table{border-collapse:collapse;margin-top:8px}"
    "th,td{border:1px solid #ccc;padding:3px 8px;text-align:right}"
    "td.host,th.host{text-align:left}"
    "tr.drifting td{background:#fbe3df;font-weight:bold}"
    ".swatch{display:inline-block;width:12px;height:12px;margin-right:6px;vertical-align:middle}"
    ".alarm{border:2px solid #d9412b;padding:8px 12px;background:#fbe3df}"
    ".calm{border:2px solid #2a9d55;padding:8px 12px;background:#e3f5ea}"
    "svg text{font-size:12px;fill:#444}";

// A text from the database (a host, a heading, a unit) in the printable form, ready for the page.
std::string page_text(const std::string& text) { return markup_text(printable(text)); }

// Coordinates get one decimal: 123.456 gives "123.5".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Seconds since an arbitrary origin for a "YYYY-MM-DD HH:MM:SS" time, to space the runs on the x axis.
double axis_seconds(const std::string& run_time) {
  std::tm fields{};
  // An unreadable time falls back to 0. timegm reads the fields as UTC, so the spacing of runs
  // follows the stored text alone.
  if (strptime(run_time.c_str(), "%Y-%m-%d %H:%M:%S", &fields) == nullptr) return 0;
  return static_cast<double>(timegm(&fields));
}

// A round step (1, 2 or 5 times a power of ten) that splits [0, top] into about `wanted_ticks` parts.
double tick_step(double top) {
  // Example: a top of 1295.7 gives rough 259.1 and power 100; factors 1 and 2 are too small, so
  // the step is 500. Every caller passes a positive top, since log10 of zero is not finite.
  const double rough = top / wanted_ticks;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // This is reached when rough lies between 5 and 10 times the power: a rough of 700 gives 1000.
  return 10 * power;
}

struct Scale {
  double first_time = 0;
  double last_time = 0;
  double top = 1;

  double x(const std::string& run_time) const {
    // If all runs share one time, the range would divide by zero, so the points sit at the middle
    // instead.
    if (last_time == first_time) return (plot_left + plot_right) / 2;
    return plot_left + (axis_seconds(run_time) - first_time) / (last_time - first_time) * (plot_right - plot_left);
  }
  // A rate of 0 lies on plot_bottom and a rate equal to top lies on plot_top; with a top of 1500,
  // a rate of 750 sits at y 155.
  double y(double rate) const { return plot_bottom - rate / top * (plot_bottom - plot_top); }
};

// One phase of one program: its hosts' series, the latest run's id and the drifting hosts.
struct PhaseView {
  // The series of one program and phase, pointing into the vector that write_fleet_html holds; it
  // always holds at least one.
  std::vector<const HostSeries*> series;
  std::int64_t latest_run = 0;
  // Those series that find_drifts flagged, compared by address.
  std::set<const HostSeries*> drifting;
};

Scale scale_of(const PhaseView& view) {
  Scale scale;
  double top = 0;
  // first lets the first point set both ends of the time range.
  bool first = true;
  for (const HostSeries* series : view.series) {
    for (const RatePoint& point : series->points) {
      const double seconds = axis_seconds(point.run_time);
      scale.first_time = first ? seconds : std::min(scale.first_time, seconds);
      scale.last_time = first ? seconds : std::max(scale.last_time, seconds);
      first = false;
      if (std::isfinite(point.rate)) top = std::max(top, point.rate);
    }
  }
  // Adds five percent headroom, rounded up to a whole tick step: a largest rate of 1234 gives
  // 1295.7 and a step of 500, so top is 1500. With no positive finite rate, top stays 1.
  if (top > 0) scale.top = std::ceil(top * 1.05 / tick_step(top * 1.05)) * tick_step(top * 1.05);
  return scale;
}

const char* colour_of(const PhaseView& view, std::size_t index) {
  // Drifting hosts are red in place of their own colour. The others cycle through the ten colours
  // by their position in the view, so one host's colour can differ between phases.
  if (view.drifting.count(view.series[index]) > 0) return drift_colour;
  return host_colours[index % std::size(host_colours)];
}

void write_axes(const Scale& scale, const std::string& unit, std::ostream& out) {
  const double step = tick_step(scale.top);
  // The small allowance keeps the top tick despite rounding in the repeated additions: a top of
  // 1500 with a step of 500 gives ticks at 0, 500, 1000 and 1500.
  for (double value = 0; value <= scale.top * (1 + 1e-9); value += step) {
    const double y = scale.y(value);
    out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << number(y) << "\" y2=\""
        << number(y) << "\" stroke=\"#e4e4e4\"/>"
        << "<text x=\"" << plot_left - 6 << "\" y=\"" << number(y + 4) << "\" text-anchor=\"end\">"
        << page_text(format_double(value)) << "</text>\n";
  }
  out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
      << plot_bottom << "\" stroke=\"#888\"/>"
      << "<text x=\"14\" y=\"" << number((plot_top + plot_bottom) / 2) << "\" transform=\"rotate(-90 14 "
      << number((plot_top + plot_bottom) / 2) << ")\" text-anchor=\"middle\">" << page_text(unit) << "</text>\n";
}

// The dates of the first and the last run under the x axis, and of the runs between where there is room.
void write_time_labels(const PhaseView& view, const Scale& scale, std::ostream& out) {
  // The set drops run times that several hosts share and sorts the rest; for this layout, text
  // order is time order.
  std::set<std::string> run_times;
  for (const HostSeries* series : view.series) {
    for (const RatePoint& point : series->points) run_times.insert(point.run_time);
  }
  double last_label_x = -1e9;
  for (const std::string& run_time : run_times) {
    const double x = scale.x(run_time);
    const bool last = run_time == *run_times.rbegin();
    // A label closer than 90 px to the one before it is skipped, except the last, which is always
    // written.
    if (x - last_label_x < 90 && !last) continue;
    // The first and the last label end at the plot's edges, so that the chart does not cut them off.
    const char* anchor = last_label_x < 0 ? "start" : last ? "end" : "middle";
    last_label_x = x;
    // Only the date, the first ten characters, is shown.
    out << "<text x=\"" << number(x) << "\" y=\"" << number(plot_bottom + 18) << "\" text-anchor=\"" << anchor
        << "\">" << page_text(run_time.substr(0, 10)) << "</text>\n";
  }
}

void write_host_line(const PhaseView& view, std::size_t index, const Scale& scale, std::ostream& out) {
  const HostSeries& series = *view.series[index];
  const bool drifting = view.drifting.count(&series) > 0;
  out << "<g class=\"host\" data-host=\"" << page_text(series.host) << "\"><title>" << page_text(series.host)
      << (drifting ? " (drifting)" : "") << "</title><polyline fill=\"none\" stroke=\"" << colour_of(view, index)
      << "\" stroke-width=\"" << (drifting ? 3 : 1.5) << "\" points=\"";
  // Non-finite rates are left out, so the line runs straight through the remaining points. The dot
  // marks the last finite point, and a series with no finite point gets no dot.
  const RatePoint* last = nullptr;
  for (const RatePoint& point : series.points) {
    if (!std::isfinite(point.rate)) continue;
    out << number(scale.x(point.run_time)) << ',' << number(scale.y(point.rate)) << ' ';
    last = &point;
  }
  out << "\"/>";
  if (last != nullptr) {
    out << "<circle cx=\"" << number(scale.x(last->run_time)) << "\" cy=\"" << number(scale.y(last->rate))
        << "\" r=\"" << (drifting ? 5 : 3) << "\" fill=\"" << colour_of(view, index) << "\"/>";
  }
  out << "</g>\n";
}

void write_chart(const PhaseView& view, std::ostream& out) {
  const Scale scale = scale_of(view);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << chart_width << "\" height=\"" << chart_height
      << "\" viewBox=\"0 0 " << chart_width << ' ' << chart_height << "\" role=\"img\">\n";
  write_axes(scale, view.series.front()->unit, out);
  write_time_labels(view, scale, out);
  // The drifting hosts last, so that their lines lie on top.
  for (int drifting_pass = 0; drifting_pass < 2; ++drifting_pass) {
    for (std::size_t index = 0; index < view.series.size(); ++index) {
      // Pass 0 draws the hosts that are not drifting and pass 1 draws those that are, since SVG
      // paints later elements over earlier ones.
      if ((view.drifting.count(view.series[index]) > 0) == (drifting_pass == 1)) write_host_line(view, index, scale, out);
    }
  }
  out << "</svg>\n";
}

void write_table_row(const PhaseView& view, std::size_t index, std::ostream& out) {
  const HostSeries& series = *view.series[index];
  const auto at = std::find_if(series.points.begin(), series.points.end(),
                               [&](const RatePoint& point) { return point.run_id == view.latest_run; });
  // A host with no rate in the program's latest run gets no row.
  if (at == series.points.end()) return;
  const bool drifting = view.drifting.count(&series) > 0;
  // The median covers only the points before that run.
  const auto earlier = earlier_median(series, static_cast<std::size_t>(at - series.points.begin()));
  out << "<tr" << (drifting ? " class=\"drifting\"" : "") << "><td class=\"host\"><span class=\"swatch\" style=\"background:"
      << colour_of(view, index) << "\"></span>" << page_text(series.host) << "</td><td>"
      << page_text(format_double(at->rate)) << "</td><td>"
      << (earlier ? page_text(format_double(earlier->median)) : "&#8211;") << "</td><td>";
  if (earlier && !std::isnan(at->rate)) {
    char change[32];
    std::snprintf(change, sizeof change, "%+.1f %%", change_percent(at->rate, earlier->median));
    out << change;
  } else {
    out << "&#8211;";
  }
  out << "</td><td class=\"host\">" << (drifting ? "&#9660; drifting" : "") << "</td></tr>\n";
}

void write_latest_table(const PhaseView& view, const std::string& latest_time, std::ostream& out) {
  out << "<p>Latest run: run " << view.latest_run << " of " << page_text(latest_time) << "</p>\n"
      << "<table><tr><th class=\"host\">Host</th><th>Rate (" << page_text(view.series.front()->unit)
      << ")</th><th>Median of earlier runs</th><th>Change</th><th class=\"host\"></th></tr>\n";
  for (std::size_t index = 0; index < view.series.size(); ++index) write_table_row(view, index, out);
  out << "</table>\n";
}

// The runs' latest run per program, with its time.
std::map<std::string, std::pair<std::int64_t, std::string>> latest_runs(FleetDatabase& database) {
  // Rows ascend by time, so each program's entry is overwritten until it holds the latest run.
  // Ties in time go to the higher run_id, which matches the order of the series' points.
  Statement rows(database.connection(), "SELECT program, run_id, run_time FROM runs ORDER BY run_time, run_id");
  std::map<std::string, std::pair<std::int64_t, std::string>> latest;
  while (rows.step()) latest[rows.text(0)] = {rows.integer(1), rows.text(2)};
  return latest;
}

std::int64_t run_count(FleetDatabase& database) {
  Statement count(database.connection(), "SELECT count(*) FROM runs");
  // count(*) always yields exactly one row.
  count.step();
  return count.integer(0);
}

void write_drift_summary(const std::vector<Drift>& drifts, double tolerance_percent, std::ostream& out) {
  if (drifts.empty()) {
    out << "<p class=\"calm\">No host drifts more than " << page_text(format_double(tolerance_percent))
        << " % below its own median.</p>\n";
    return;
  }
  out << "<div class=\"alarm\"><p>Drifting hosts (latest rate more than " << page_text(format_double(tolerance_percent))
      << " % below the median of their earlier runs):</p><ul>\n";
  for (const Drift& drift : drifts) {
    out << "<li class=\"drift\"><b>" << page_text(drift.series->host) << "</b>: " << page_text(drift.series->heading)
        << ' ' << page_text(format_double(drift.latest.rate)) << " against " << page_text(format_double(drift.earlier.median))
        << ' ' << page_text(drift.series->unit) << "</li>\n";
  }
  out << "</ul></div>\n";
}

}  // namespace

void write_fleet_html(FleetDatabase& database, double tolerance_percent, std::ostream& out) {
  const std::vector<HostSeries> all_series = load_host_series(database, {});
  const std::vector<Drift> drifts = find_drifts(all_series, tolerance_percent);
  const auto latest = latest_runs(database);
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Fleet history</title><style>"
      << page_style << "</style></head><body>\n<h1>Fleet history</h1>\n<p>" << run_count(database)
      << " stored runs, " << all_series.size() << " host and phase histories.</p>\n";
  write_drift_summary(drifts, tolerance_percent, out);
  // Series arrive ordered by program and then phase, so each program and phase forms one
  // contiguous block [first, end).
  for (std::size_t first = 0; first < all_series.size();) {
    PhaseView view;
    std::size_t end = first;
    for (; end < all_series.size() && all_series[end].program == all_series[first].program &&
           all_series[end].phase == all_series[first].phase;
         ++end) {
      // At least all_series[first] joins the block, so every view holds one series or more.
      view.series.push_back(&all_series[end]);
    }
    for (const Drift& drift : drifts) {
      // find_drifts was given all_series itself, so a drift belongs to this block exactly when its
      // series pointer lies within the block's address range.
      if (drift.series >= &all_series[first] && drift.series < &all_series[first] + (end - first)) view.drifting.insert(drift.series);
    }
    // at() finds the program because each series comes from a row joined with runs, and
    // latest_runs reads every row of runs.
    const auto& [latest_run, latest_time] = latest.at(all_series[first].program);
    view.latest_run = latest_run;
    // The section id joins program and phase with a hyphen, escaped like the other texts.
    out << "<section class=\"phase\" id=\"" << page_text(all_series[first].program + "-" + all_series[first].phase)
        << "\"><h2>" << page_text(all_series[first].program) << ": " << page_text(all_series[first].heading) << "</h2>\n";
    write_chart(view, out);
    write_latest_table(view, latest_time, out);
    out << "</section>\n";
    first = end;
  }
  out << "</body></html>\n";
}

int write_fleet_page(const std::string& database_path, double tolerance_percent, const std::string& output_path) {
  FleetDatabase database(database_path, OpenMode::existing_only);
  std::vector<FileIdentity> database_file;
  // The database file's identity, where identity_of_path gives one, is passed along with the
  // writer; otherwise the list stays empty.
  if (auto identity = identity_of_path(database_path)) database_file.push_back(*identity);
  write_output_file(output_path, database_file,
                    [&](std::ostream& page) { write_fleet_html(database, tolerance_percent, page); });
  return 0;
}

}  // namespace lite_report
