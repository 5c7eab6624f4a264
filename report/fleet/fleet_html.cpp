#include "report/fleet/fleet_html.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "report/fleet/fleet_page_data.h"
#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/views/chart.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

constexpr double chart_width = 960;
constexpr double chart_height = 340;
constexpr double plot_left = 90;
constexpr double plot_right = chart_width - 170;  // room for the drifting hosts' names
constexpr double plot_top = 20;
constexpr double plot_bottom = chart_height - 50;

// The drifting hosts' colours, far apart and none of them the band's grey-blue: the charts' red, orange and
// green among the page's own purple, teal, pink, brown and blue.
constexpr const char* drift_colours[] = {chart_palette.red, "#7b3fa8",          chart_palette.orange,
                                         "#1b7f9a",         "#b5488a",          "#8c6d31",
                                         "#2f5fb3",         chart_palette.green};
// Each drifting host's line has dashes and an end mark of its own too, so that the lines are told apart
// without their colours: the first one solid with a round end.
constexpr const char* drift_dashes[] = {"none", "7 4", "2 3", "10 3 2 3", "4 2", "1 4", "12 5", "6 2 2 2"};
enum class EndMark { circle, square, triangle, diamond };
constexpr EndMark end_marks[] = {EndMark::circle, EndMark::square, EndMark::triangle, EndMark::diamond};
// Each of a handful of drifting hosts has a colour of its own.
static_assert(std::size(drift_colours) == page_handful);
constexpr std::size_t most_named_per_phase = 5;  // in the grouped list, the furthest below their medians
constexpr char band_colour[] = "#9fb3c8";
constexpr char band_median_colour[] = "#4a6a8a";
constexpr double label_width = 72;  // of a date label, "2026-12-01", at the page's 12 px
constexpr double label_gap = 10;
constexpr double host_label_spacing = 14;
constexpr double host_label_offset = 9;  // from the line's end to its name
constexpr double font_size = 12;

// The page's style sheet; the drift summary's box is edged in the charts' red where hosts drift, else in
// their green.
std::string page_style() {
  return std::string(
             "body{font-family:sans-serif;margin:24px;color:#222}"
             "h1{font-size:22px}h2{font-size:18px;margin-top:32px}"
             "table{border-collapse:collapse;margin-top:8px}"
             "th,td{border:1px solid #ccc;padding:3px 8px;text-align:right}td{white-space:nowrap}"
             "td.host,th.host{text-align:left}"
             "tr.drifting td{background:#fbe3df;font-weight:bold}"
             "p.legend{color:#555;font-size:13px;margin:4px 0}"
             ".swatch{display:inline-block;width:12px;height:12px;margin-right:6px;vertical-align:middle}"
             ".alarm{border:2px solid ") +
         chart_palette.red + ";padding:8px 12px;background:#fbe3df}.calm{border:2px solid " +
         chart_palette.green + ";padding:8px 12px;background:#e3f5ea}svg text{font-size:12px;fill:#444}";
}

// A text from the database (a host, a heading, a unit) in the printable form, ready for the page.
std::string page_text(const std::string& text) { return markup_text(printable(text)); }

constexpr CoordinateForm coordinate{1};

struct Scale {
  double first_time = 0;
  double last_time = 0;
  double top = 1;

  double x(std::string_view run_time) const { return x_of_seconds(axis_seconds(run_time)); }
  double x_of_seconds(double seconds) const {
    if (last_time == first_time) return (plot_left + plot_right) / 2;
    return plot_left + (seconds - first_time) / (last_time - first_time) * (plot_right - plot_left);
  }
  double y(double rate) const { return plot_bottom - rate / top * (plot_bottom - plot_top); }
};

// A drifting host's line: its colour, dashes and end mark by its place among the phase's drifting hosts.
struct LineStyle {
  const char* colour;
  const char* dashes;
  EndMark end_mark;
};

LineStyle drift_style(std::size_t drifting_index) {
  return {drift_colours[drifting_index % std::size(drift_colours)],
          drift_dashes[drifting_index % std::size(drift_dashes)],
          end_marks[drifting_index % std::size(end_marks)]};
}

// The mark at the end of a drifting host's line, `radius` around (x, y).
void write_end_mark(EndMark mark, double x, double y, double radius, const char* colour, std::ostream& out) {
  const auto point = [&](double dx, double dy) {
    return coordinate(x + dx * radius) + ',' + coordinate(y + dy * radius) + ' ';
  };
  switch (mark) {
    case EndMark::circle:
      out << "<circle cx=\"" << coordinate(x) << "\" cy=\"" << coordinate(y) << "\" r=\"" << radius;
      break;
    case EndMark::square:
      out << "<rect x=\"" << coordinate(x - 0.9 * radius) << "\" y=\"" << coordinate(y - 0.9 * radius)
          << "\" width=\"" << coordinate(1.8 * radius) << "\" height=\"" << coordinate(1.8 * radius);
      break;
    case EndMark::triangle:
      out << "<polygon points=\"" << point(0, -1.2) << point(1.1, 0.8) << point(-1.1, 0.8);
      break;
    case EndMark::diamond:
      out << "<polygon points=\"" << point(0, -1.3) << point(1.3, 0) << point(0, 1.3) << point(-1.3, 0);
      break;
  }
  out << "\" fill=\"" << colour << "\"/>";
}

// The top of the rate axis: a round figure a little above the highest rate that is a number, and 1 where
// none is above 0 (`highest` is NaN or an infinity below every number where the phase has none).
double scale_top(double highest) {
  if (!(highest > 0)) return 1;
  const double reach = highest * 1.05;  // a little room above the highest rate
  const double step = round_step(reach);
  return std::ceil(reach / step) * step;
}

// The chart's scale: the time range of the phase's runs, and the rate axis up to scale_top.
Scale scale_of(const PhaseChart& chart) {
  return {axis_seconds(chart.first_run_time), axis_seconds(chart.last_run_time), scale_top(chart.highest)};
}

void write_axes(const Scale& scale, const std::string& unit, std::ostream& out) {
  const double step = round_step(scale.top);
  for (double value = 0; value <= scale.top * (1 + 1e-9); value += step) {
    const double y = scale.y(value);
    horizontal_line(out, coordinate, plot_left, plot_right, y,
                    std::string("stroke=\"") + chart_palette.grid_grey + "\"");
    out << "<text x=\"" << plot_left - 6 << "\" y=\"" << coordinate(y + 4) << "\" text-anchor=\"end\">"
        << page_text(format_double(value)) << "</text>\n";
  }
  out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
      << plot_bottom << "\" stroke=\"#888\"/>"
      << "<text x=\"14\" y=\"" << coordinate((plot_top + plot_bottom) / 2) << "\" transform=\"rotate(-90 14 "
      << coordinate((plot_top + plot_bottom) / 2) << ")\" text-anchor=\"middle\">" << page_text(unit)
      << "</text>\n";
}

// A date label's extent on the x axis with its anchor.
struct LabelSpan {
  double left;
  double right;
};

LabelSpan label_span(double x, const char* anchor) {
  if (std::string(anchor) == "start") return {x, x + label_width};
  if (std::string(anchor) == "end") return {x - label_width, x};
  return {x - label_width / 2, x + label_width / 2};
}

// The dates of the first and the last run under the x axis, and of the runs between where a label fits
// without touching another: the first and the last end at the plot's edges, so that the chart does not cut
// them off, and the others keep their distance from both. The runs between are offered in time order.
class TimeLabels {
 public:
  TimeLabels(const PhaseChart& chart, const Scale& scale) : scale_(scale) {
    place(chart.first_run_time, "start");
    if (chart.last_run_time != chart.first_run_time) place(chart.last_run_time, "end");
  }

  void offer(const std::string& run_time) { place(run_time, "middle"); }

  void write(std::ostream& out) const {
    for (const auto& [run_time, anchor] : labels_) {
      out << "<text class=\"date\" x=\"" << coordinate(scale_.x(run_time)) << "\" y=\""
          << coordinate(plot_bottom + 18) << "\" text-anchor=\"" << anchor << "\">"
          << page_text(run_time.substr(0, 10)) << "</text>\n";
    }
  }

 private:
  void place(const std::string& run_time, const char* anchor) {
    const LabelSpan span = label_span(scale_.x(run_time), anchor);
    for (const LabelSpan& other : taken_) {
      if (span.left < other.right + label_gap && other.left < span.right + label_gap) return;
    }
    taken_.push_back(span);
    labels_.emplace_back(run_time, anchor);
  }

  const Scale& scale_;
  std::vector<std::pair<std::string, const char*>> labels_;  // run time and anchor
  std::vector<LabelSpan> taken_;
};

// How a band is drawn: the hosts that do not drift in grey-blue; the drifting ones, where they are too
// many for lines, in red with a dashed edge and a dashed median, told apart from the other band by more
// than the colour.
struct BandStyle {
  const char* group;  // the class of the band's <g>
  const char* colour;
  const char* fill_opacity;
  const char* median_colour;
  const char* dashes;  // of the band's edge and its median line; none for a band without an edge
};
constexpr BandStyle steady_band{"band", band_colour, "0.45", band_median_colour, nullptr};
constexpr BandStyle drifting_band{"band drifting-band", chart_palette.red, "0.22", chart_palette.red, "4 3"};
// The drifting band's red as it shows on the page's white, for the tables' marks.
constexpr char drifting_band_tint[] = "#f4c6bf";

void write_band(const std::vector<BandPoint>& band, const BandStyle& style, const Scale& scale,
                std::ostream& out) {
  if (band.empty()) return;
  const std::string dashed =
      style.dashes != nullptr ? std::string(" stroke-dasharray=\"") + style.dashes + '"' : std::string();
  out << "<g class=\"" << style.group << "\"><polygon fill=\"" << style.colour << "\" fill-opacity=\""
      << style.fill_opacity << '"'
      << (style.dashes != nullptr ? std::string(" stroke=\"") + style.colour + '"' : "") << dashed
      << " points=\"";
  for (const BandPoint& point : band)
    out << coordinate(scale.x_of_seconds(point.seconds)) << ',' << coordinate(scale.y(point.high)) << ' ';
  for (auto point = band.rbegin(); point != band.rend(); ++point)
    out << coordinate(scale.x_of_seconds(point->seconds)) << ',' << coordinate(scale.y(point->low)) << ' ';
  out << "\"/><polyline fill=\"none\" stroke=\"" << style.median_colour << "\" stroke-width=\"1.5\"" << dashed
      << " points=\"";
  for (const BandPoint& point : band)
    out << coordinate(scale.x_of_seconds(point.seconds)) << ',' << coordinate(scale.y(point.median)) << ' ';
  out << "\"/></g>\n";
}

// A text's width in pixels at the page's 12 px, estimated on the wide side for the common sans-serif
// faces: narrow letters and marks, capitals, the widest letters, and the rest. A character outside ASCII
// counts as one of the widest.
double estimated_text_width(std::string_view printable_text) {
  constexpr std::string_view narrow = "iljI.,:;'|!` ";
  constexpr std::string_view slim = "ftr-()[]{}/\\\"";
  constexpr std::string_view widest = "mwMW@%";
  double width = 0;
  for (const char character : printable_text) {
    const auto byte = static_cast<unsigned char>(character);
    if ((byte & 0xC0) == 0x80) continue;  // within a character
    if (byte >= 0x80 || widest.find(character) != std::string_view::npos) {
      width += 12;
    } else if (narrow.find(character) != std::string_view::npos) {
      width += 4;
    } else if (slim.find(character) != std::string_view::npos) {
      width += 5.5;
    } else if (character >= 'A' && character <= 'Z') {
      width += 9.5;
    } else {
      width += 7.7;
    }
  }
  return width;
}

// A host's name as it fits in `room` pixels: whole where it does, else cut with an ellipsis.
std::string fitted_host_label(const std::string& host, double room) {
  const std::string whole = printable(host);
  for (std::size_t columns = text_columns(whole); columns > 1; --columns) {
    std::string label = shortened(whole, columns);
    if (estimated_text_width(label) <= room) return label;
  }
  return shortened(whole, 1);
}

// A drifting host's line and end mark, and its name beside its last point at `label_y`, cut to fit the
// chart; the whole name is in the line's title. The name takes the line's colour in a style of its own,
// since the page's style for the charts' texts outweighs a fill attribute.
void write_host_line(const HostSeries& series, LineStyle style, double label_y, const Scale& scale,
                     std::ostream& out) {
  out << "<g class=\"host\" data-host=\"" << page_text(series.host) << "\"><title>" << page_text(series.host)
      << " (drifting)</title><polyline fill=\"none\" stroke=\"" << style.colour << "\" stroke-dasharray=\""
      << style.dashes << "\" stroke-width=\"2.5\" points=\"";
  const RatePoint* last = nullptr;
  for (const RatePoint& point : series.points) {
    if (!std::isfinite(point.rate)) continue;
    out << coordinate(scale.x(point.run_time)) << ',' << coordinate(scale.y(point.rate)) << ' ';
    last = &point;
  }
  out << "\"/>";
  if (last != nullptr) {
    const double x = scale.x(last->run_time);
    write_end_mark(style.end_mark, x, scale.y(last->rate), 5, style.colour, out);
    const double label_x = x + host_label_offset;
    out << "<text class=\"host-label\" x=\"" << coordinate(label_x) << "\" y=\"" << coordinate(label_y + 4)
        << "\" style=\"fill:" << style.colour << "\">"
        << markup_text(fitted_host_label(series.host, chart_width - label_x - 2)) << "</text>";
  }
  out << "</g>\n";
}

// Where each drifting host's name goes: beside its last point, moved apart where names would overlap, and
// moved up together where the lowest would leave the chart.
std::vector<double> host_label_heights(const std::vector<HostSeries>& lines, const Scale& scale) {
  std::vector<std::pair<double, std::size_t>> wanted;  // height of the last point, drifting index
  for (std::size_t index = 0; index < lines.size(); ++index) {
    double y = scale.y(0);
    for (const RatePoint& point : lines[index].points) {
      if (std::isfinite(point.rate)) y = scale.y(point.rate);
    }
    wanted.emplace_back(y, index);
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<double> heights(lines.size());
  double lowest_taken = -1e9;
  for (const auto& [y, index] : wanted) {
    heights[index] = std::max(y, lowest_taken + host_label_spacing);
    lowest_taken = heights[index];
  }
  // The text's baseline lies 4 px below its height; its descenders need a few pixels more.
  double highest_free = chart_height - 4 - 4 - font_size / 4;
  for (auto place = wanted.rbegin(); place != wanted.rend(); ++place) {
    heights[place->second] = std::min(heights[place->second], highest_free);
    highest_free = heights[place->second] - host_label_spacing;
  }
  return heights;
}

std::string hosts_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " host" : " hosts");
}

// What the chart draws, in words under it.
void write_legend(const PhaseView& view, std::ostream& out) {
  const std::size_t others = view.series.size() - view.drifting.size();
  out << "<p class=\"legend\">";
  if (others == 0) {
    out << "No band of steady hosts: every host drifts.";
  } else {
    out << (view.drifting_as_band() ? "Grey-blue band" : "Band") << ": the range of the rates of the "
        << hosts_text(others) << " that do not drift, per run; line in it: their median.";
  }
  if (view.drifting_as_band()) {
    out << " Red band with a dashed edge: the range of the rates of the " << hosts_text(view.drifting.size())
        << " that drift, per run; dashed line in it: their median. The table below lists every host.";
  } else if (!view.drifting.empty()) {
    out << " Each drifting host has a line of its own, named at its end.";
  }
  out << "</p>\n";
}

// The drifting hosts' lines, each of its whole history.
void write_host_lines(const std::vector<HostSeries>& lines, const Scale& scale, std::ostream& out) {
  const std::vector<double> label_heights = host_label_heights(lines, scale);
  for (std::size_t index = 0; index < lines.size(); ++index)
    write_host_line(lines[index], drift_style(index), label_heights[index], scale, out);
}

// A dashed upright line at the start of the day of each baseline that the phase's hosts follow, within
// the chart's time range, named with its day and reason, so that a step in the rates reads as the change
// the operator accepted.
void write_baselines(const PhaseView& view, const Scale& scale, std::ostream& out) {
  std::set<std::pair<std::string, std::string>> baselines;
  for (const SeriesSummary* summary : view.series) {
    if (summary->baseline) baselines.insert({summary->baseline->since, summary->baseline->reason});
  }
  for (const auto& [since, reason] : baselines) {
    const double seconds = axis_seconds(since + " 00:00:00");
    if (seconds < scale.first_time || seconds > scale.last_time) continue;
    const std::string x = coordinate(scale.x_of_seconds(seconds));
    const std::string label = "baseline " + since + ": " + page_text(reason);
    out << "<g class=\"baseline\" data-since=\"" << since << "\"><title>" << label << "</title><line x1=\""
        << x << "\" x2=\"" << x << "\" y1=\"" << plot_top << "\" y2=\"" << plot_bottom
        << "\" stroke=\"#555\" stroke-dasharray=\"5 4\"/><text x=\"" << x << "\" y=\"" << plot_top - 6
        << "\" text-anchor=\"middle\">" << label << "</text></g>\n";
  }
}

void write_chart(const PagePhase& phase, std::ostream& out) {
  const PhaseView& view = phase.view;
  const Scale scale = scale_of(phase.chart);
  TimeLabels labels(phase.chart, scale);
  for (const std::string& run_time : phase.chart.run_times) labels.offer(run_time);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << chart_width << "\" height=\"" << chart_height
      << "\" viewBox=\"0 0 " << chart_width << ' ' << chart_height << "\" role=\"img\">\n";
  write_axes(scale, view.phase().unit, out);
  labels.write(out);
  write_band(phase.chart.steady_band, steady_band, scale, out);
  if (view.drifting_as_band()) {
    write_band(phase.chart.drifting_band, drifting_band, scale, out);
  } else {
    write_host_lines(phase.chart.lines, scale, out);
  }
  write_baselines(view, scale, out);
  out << "</svg>\n";
  write_legend(view, out);
}

// The change in percent from the median of a host's earlier runs to its latest rate; absent where either
// is missing.
std::optional<double> latest_change(const SeriesSummary& summary) {
  const double latest_rate = summary.series.points.back().rate;
  if (!summary.earlier || std::isnan(latest_rate)) return std::nullopt;
  return change_percent(latest_rate, summary.earlier->median);
}

std::string change_text(std::optional<double> change) {
  return change ? percent_text(*change, fleet_change_percent) : "&#8211;";
}

// The median of the hosts' changes (see latest_change), over those that have one.
std::optional<double> median_change(const std::vector<const SeriesSummary*>& hosts) {
  std::vector<double> changes;
  for (const SeriesSummary* summary : hosts) {
    if (const auto change = latest_change(*summary)) changes.push_back(*change);
  }
  if (changes.empty()) return std::nullopt;
  std::sort(changes.begin(), changes.end());
  return median_of_sorted(changes);
}

// The mark before a host in the tables: the band's colour for a host that does not drift; a drifting
// host's line in small (its colour and dashes, then its end mark) where it has one, else the drifting
// band's red with its dashed edge.
std::string steady_swatch() {
  return std::string("<span class=\"swatch\" style=\"background:") + band_colour + "\"></span>";
}

// A line's dashes as a CSS background image: the dashes in the colour, the gaps clear, over and over.
std::string dashed_image(LineStyle style) {
  if (std::string_view(style.dashes) == "none")
    return std::string("linear-gradient(") + style.colour + ',' + style.colour + ')';
  std::istringstream lengths(style.dashes);
  std::string background = "repeating-linear-gradient(90deg";
  int reach = 0;
  int length = 0;
  for (bool dash = true; lengths >> length; dash = !dash) {
    background += std::string(",") + (dash ? style.colour : "transparent") + ' ' + std::to_string(reach) +
                  "px " + std::to_string(reach + length) + "px";
    reach += length;
  }
  return background + ")";
}

const char* end_mark_glyph(EndMark mark) {
  switch (mark) {
    case EndMark::circle:
      return "&#9679;";
    case EndMark::square:
      return "&#9632;";
    case EndMark::triangle:
      return "&#9650;";
    case EndMark::diamond:
      return "&#9670;";
  }
  return "";
}

// The line's dashes drawn across the left of the mark, its end mark at the right.
std::string line_swatch(LineStyle style) {
  return std::string(
             "<span class=\"swatch-line\" style=\"display:inline-block;width:38px;margin-right:6px;"
             "text-align:right;vertical-align:middle;line-height:12px;color:") +
         style.colour + ";background:" + dashed_image(style) + " left center/26px 3px no-repeat\">" +
         end_mark_glyph(style.end_mark) + "</span>";
}

std::string drifting_band_swatch() {
  return std::string("<span class=\"swatch\" style=\"background:") + drifting_band_tint +
         ";outline:1.5px dashed " + chart_palette.red + "\"></span>";
}

void write_table_row(const SeriesSummary& summary, bool drifting, const std::string& swatch,
                     const char* state, std::ostream& out) {
  const HostSeries& series = summary.series;
  const RatePoint& latest = series.points.back();
  const std::optional<EarlierMedian>& earlier = summary.earlier;
  out << "<tr" << (drifting ? " class=\"drifting\"" : "") << " data-host=\"" << page_text(series.host)
      << "\"><td class=\"host\">" << swatch << page_text(series.host) << "</td><td>"
      << page_text(latest.run_time) << " (run " << latest.run_id << ")</td><td>"
      << page_text(format_double(latest.rate)) << "</td><td>"
      << (earlier ? page_text(format_double(earlier->median)) : "&#8211;") << "</td><td>"
      << change_text(latest_change(summary)) << "</td><td class=\"host\">"
      << (drifting ? "&#9660; drifting" : state) << "</td></tr>\n";
}

// What the table says of a host that does not drift.
const char* state_of(const PhaseView& view, const SeriesSummary* host) {
  if (std::find(view.lagging.begin(), view.lagging.end(), host) != view.lagging.end())
    return "&#9660; lags its peers";
  if (std::find(view.retired.begin(), view.retired.end(), host) != view.retired.end()) return "retired";
  return "";
}

// Every host's own latest run, whichever job it came from: the drifting hosts first, each part in natural
// order.
void write_latest_table(const PhaseView& view, std::ostream& out) {
  out << "<table><tr><th class=\"host\">Host</th><th>Latest run</th><th>Rate ("
      << page_text(view.phase().unit)
      << ")</th><th>Median of earlier runs</th><th>Change</th><th class=\"host\"></th></tr>\n";
  for (std::size_t index = 0; index < view.drifting.size(); ++index) {
    write_table_row(*view.drifting[index], true,
                    view.drifting_as_band() ? drifting_band_swatch() : line_swatch(drift_style(index)), "",
                    out);
  }
  const std::string swatch = steady_swatch();
  for (const SeriesSummary* summary : view.steady())
    write_table_row(*summary, false, swatch, state_of(view, summary), out);
  out << "</table>\n";
}

// A phase's section by its program and phase, as `phase` (one of its hosts' series) names them, and by
// its hosts' cluster and partition where they have any.
std::string anchor_of(const HostSeries& phase) {
  const std::string anchor = phase.program + "-" + phase.phase;
  return phase.cluster.empty() && phase.partition.empty()
             ? anchor
             : anchor + "-" + phase.cluster + "-" + phase.partition;
}

std::string phase_title(const HostSeries& phase) {
  return page_text(phase.program) + ": " + page_text(phase.heading);
}

std::string phase_link(const HostSeries& phase, const std::string& text) {
  return "<a href=\"#" + page_text(anchor_of(phase)) + "\">" + text + "</a>";
}

// The hosts furthest below, each with its change in percent, named up to most_named_per_phase; the others
// are counted, and the phase's table lists them.
void write_furthest_below(std::vector<std::pair<double, const HostSeries*>> furthest, const HostSeries& phase,
                          std::ostream& out) {
  std::stable_sort(furthest.begin(), furthest.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t named = std::min(furthest.size(), most_named_per_phase);
  for (std::size_t index = 0; index < named; ++index) {
    out << (index == 0 ? " " : ", ") << "<b>" << page_text(furthest[index].second->host) << "</b> "
        << change_text(furthest[index].first);
  }
  if (furthest.size() > named)
    out << " and " << furthest.size() - named << " more in " << phase_link(phase, "its table");
}

std::string tolerance_text(double tolerance_percent) {
  return page_text(percent_text(tolerance_percent, fleet_percent));
}

// Many lags: as many drifts, a line per phase naming the hosts furthest below their peers' median; the
// phase's table marks every one.
void write_grouped_lags(const std::vector<PagePhase>& phases, const std::vector<Lag>& lags,
                        double tolerance_percent, std::ostream& out) {
  out << "<div class=\"alarm\"><p>" << lags.size() << " lags (latest rate more than "
      << tolerance_text(tolerance_percent)
      << " below the median of the other hosts in the same week), by phase; each phase's table marks every "
         "lagging host:</p><ul>\n";
  for (const PagePhase& phase : phases) {
    const PhaseView& view = phase.view;
    std::vector<std::pair<double, const HostSeries*>> furthest;  // change against the peers, host
    for (const Lag& lag : lags) {
      if (lag.series->program == view.phase().program && lag.series->phase == view.phase().phase)
        furthest.emplace_back(change_percent(lag.series->points.back().rate, lag.peers.median), lag.series);
    }
    if (furthest.empty()) continue;
    out << "<li class=\"lag-group\">" << phase_link(view.phase(), phase_title(view.phase())) << ": "
        << hosts_text(furthest.size()) << " lagging; furthest below their peers:";
    write_furthest_below(std::move(furthest), view.phase(), out);
    out << "</li>\n";
  }
  out << "</ul></div>\n";
}

// The hosts that lag their peers, listed only where there are any: one a line where they are a few, else
// grouped by phase.
void write_lag_summary(const std::vector<PagePhase>& phases, const std::vector<Lag>& lags,
                       double tolerance_percent, std::ostream& out) {
  if (lags.empty()) return;
  if (lags.size() > page_handful) return write_grouped_lags(phases, lags, tolerance_percent, out);
  out << "<div class=\"alarm\"><p>Hosts that lag their peers (latest rate more than "
      << tolerance_text(tolerance_percent)
      << " below the median of the other hosts in the same week):</p><ul>\n";
  for (const Lag& lag : lags) {
    out << "<li class=\"lag\"><b>" << page_text(lag.series->host)
        << "</b>: " << page_text(lag.series->heading) << ' '
        << page_text(format_double(lag.series->points.back().rate)) << " against "
        << page_text(format_double(lag.peers.median)) << ' ' << page_text(lag.series->unit) << "</li>\n";
  }
  out << "</ul></div>\n";
}

// A few drifts, one line each.
void write_drift_list(const std::vector<Drift>& drifts, double tolerance_percent, std::ostream& out) {
  if (drifts.empty()) {
    out << "<p class=\"calm\">No host drifts more than " << tolerance_text(tolerance_percent)
        << " below its own median.</p>\n";
    return;
  }
  out << "<div class=\"alarm\"><p>Drifting hosts (latest rate more than " << tolerance_text(tolerance_percent)
      << " below the median of their earlier runs):</p><ul>\n";
  for (const Drift& drift : drifts) {
    out << "<li class=\"drift\"><b>" << page_text(drift.series->host)
        << "</b>: " << page_text(drift.series->heading) << ' ' << page_text(format_double(drift.latest.rate))
        << " against " << page_text(format_double(drift.earlier.median)) << ' '
        << page_text(drift.series->unit) << "</li>\n";
  }
  out << "</ul></div>\n";
}

// Per phase: how many hosts it has and how many drift, the median change of all of them and of the
// drifting ones, so that a fleet-wide drop reads apart from a few hosts' own, and how many lag their peers.
void write_fleet_summary(const std::vector<PagePhase>& phases, std::ostream& out) {
  out << "<table class=\"summary\"><tr><th class=\"host\">Phase</th><th>Hosts</th><th>Drifting</th>"
         "<th>Median change, all hosts</th><th>Median change, drifting hosts</th><th>Lagging their peers</th>"
         "</tr>\n";
  for (const PagePhase& phase : phases) {
    const PhaseView& view = phase.view;
    out << "<tr><td class=\"host\">" << phase_link(view.phase(), phase_title(view.phase())) << "</td><td>"
        << view.series.size() << "</td><td>" << view.drifting.size() << "</td><td>"
        << change_text(median_change(view.series)) << "</td><td>" << change_text(median_change(view.drifting))
        << "</td><td>" << view.lagging.size() << "</td></tr>\n";
  }
  out << "</table>\n";
}

// Many drifts: a line per phase, naming the hosts furthest below their own medians; the phase's table
// lists every one.
void write_grouped_drifts(const std::vector<PagePhase>& phases, std::size_t drift_count,
                          double tolerance_percent, std::ostream& out) {
  out << "<div class=\"alarm\"><p>" << drift_count << " drifts (latest rate more than "
      << tolerance_text(tolerance_percent)
      << " below the median of the host's earlier runs), by phase; each phase's table lists every drifting "
         "host first:</p><ul>\n";
  for (const PagePhase& phase : phases) {
    const PhaseView& view = phase.view;
    if (view.drifting.empty()) continue;
    std::vector<std::pair<double, const HostSeries*>> furthest;  // change, host
    for (const SeriesSummary* summary : view.drifting)
      furthest.emplace_back(latest_change(*summary).value_or(0), &summary->series);
    out << "<li class=\"drift-group\">" << phase_link(view.phase(), phase_title(view.phase())) << ": "
        << hosts_text(view.drifting.size()) << " drifting, median change "
        << change_text(median_change(view.drifting)) << "; furthest below:";
    write_furthest_below(std::move(furthest), view.phase(), out);
    out << "</li>\n";
  }
  out << "</ul></div>\n";
}

std::string kind_title(const PageKind& kind) {
  const std::string cluster = kind.cluster.empty() ? "No cluster" : "Cluster " + page_text(kind.cluster);
  return cluster + (kind.partition.empty() ? ", no partition" : ", partition " + page_text(kind.partition));
}

// The drifts and lags of a part of the fleet and its phases' sections.
void write_fleet_part(const PagePart& part, double tolerance_percent, std::ostream& out) {
  // A change common to most hosts of a kind: one box above the drifts, which the tables and charts still
  // mark host by host (each is below its own median), so that the box says what they have in common.
  for (const CommonChange& change : part.common)
    out << "<div class=\"alarm common\"><p>" << page_text(common_change_text(change, false))
        << "</p></div>\n";
  if (part.drifts.size() > page_handful) {
    write_fleet_summary(part.phases, out);
    write_grouped_drifts(part.phases, part.drifts.size(), tolerance_percent, out);
  } else {
    write_drift_list(part.drifts, tolerance_percent, out);
  }
  write_lag_summary(part.phases, part.lags, tolerance_percent, out);
  for (const PagePhase& phase : part.phases) {
    out << "<section class=\"phase\" id=\"" << page_text(anchor_of(phase.view.phase())) << "\"><h2>"
        << phase_title(phase.view.phase()) << "</h2>\n";
    write_chart(phase, out);
    write_latest_table(phase.view, out);
    out << "</section>\n";
  }
}

// A page of several kinds of host: a table of the kinds, then a section of each, whose hosts are judged
// and drawn apart from the others'.
void write_kinds(const std::vector<PageKind>& kinds, double tolerance_percent, std::ostream& out) {
  out << "<table class=\"summary\"><tr><th class=\"host\">Hosts of one kind</th><th>Hosts</th>"
         "<th>Histories</th><th>Drifting</th><th>Lagging their peers</th></tr>\n";
  std::size_t number = 0;
  for (const PageKind& kind : kinds) {
    out << "<tr><td class=\"host\"><a href=\"#kind-" << ++number << "\">" << kind_title(kind)
        << "</a></td><td>" << kind.hosts << "</td><td>" << kind.histories << "</td><td>" << kind.drifting
        << "</td><td>" << kind.lagging << "</td></tr>\n";
  }
  out << "</table>\n";
  number = 0;
  for (const PageKind& kind : kinds) {
    out << "<section class=\"kind\" id=\"kind-" << ++number << "\"><h2>" << kind_title(kind) << "</h2>\n";
    write_fleet_part(kind.part, tolerance_percent, out);
    out << "</section>\n";
  }
}

}  // namespace

void write_fleet_page(const FleetPage& page, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Fleet history</title><style>"
      << page_style() << "</style></head><body>\n<h1>Fleet history</h1>\n<p>" << page.stored_runs
      << " stored runs, " << page.histories << " host and phase histories.</p>\n";
  if (page.by_kind) {
    write_kinds(page.kinds, page.tolerance_percent, out);
  } else {
    write_fleet_part(page.kinds.front().part, page.tolerance_percent, out);
  }
  out << "</body></html>\n";
}

void write_fleet_html(FleetDatabase& database, double tolerance_percent, const FleetScope& scope,
                      std::ostream& out) {
  write_fleet_page(gather_fleet_page(database, tolerance_percent, scope), out);
}

}  // namespace lite_report
