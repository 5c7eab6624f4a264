/*
 * Draws a run's report as one SVG page: a title line and a red-bar legend across the top, then one
 * panel per phase, stacked 330 units apart. Each panel sizes a RateScale from every worker rate
 * and the single-thread rate. It then draws its axes, one bar per worker (red where slow_workers
 * picks it), and reference lines for the worker median and the single thread. Every number passes
 * through coordinate and every text through xml_text on its way to the stream.
 */
#include "report/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "report/findings.h"
#include "report/number_text.h"
#include "report/statistics.h"

namespace lite_report {
namespace {

constexpr double page_width = 900;
constexpr double page_title_height = 40;
constexpr double panel_height = 330;
// The bars share the 660 units from x 90 to 750, which leaves 150 units on the right for the
// legends of the reference lines.
constexpr double plot_left = 90;
constexpr double plot_right = page_width - 150;
constexpr double plot_top = 45;  // within a panel
// Bars grow up from y 245 in panel coordinates (45 + 200), the baseline that each drawing function
// computes again.
constexpr double plot_height = 200;
constexpr std::size_t most_labelled_bars = 48;  // beyond this the labels would overlap; bars keep tooltips

constexpr char bar_colour[] = "#4a7ab5";
constexpr char slow_colour[] = "#d9412b";
constexpr char median_colour[] = "#2a9d55";
constexpr char single_colour[] = "#e08a1e";

// Coordinates with two decimals; every value that reaches here is finite.
std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Text for XML content and attributes; bytes that XML or a renderer would refuse become '?'.
std::string xml_text(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (byte < 0x20 || byte >= 0x7f)
      escaped += '?';
    else
      escaped += c;
  }
  return escaped;
}

void text_element(std::ostream& out, double x, double y, const std::string& attributes,
                  const std::string& text) {
  // `attributes` goes out raw, so callers pass ready-made attribute text; only `text` is escaped.
  out << "<text x=\"" << coordinate(x) << "\" y=\"" << coordinate(y) << "\" " << attributes << '>'
      << xml_text(text) << "</text>\n";
}

// Maps rates to heights within a panel; the top of the scale leaves room above the highest value shown.
class RateScale {
 public:
  void include(std::optional<double> rate) {
    // Only finite rates raise the top, so an infinite rate cannot stretch the scale; height later
    // clamps it to the full plot instead.
    if (rate && std::isfinite(*rate) && *rate > highest_) highest_ = *rate;
  }
  // With a highest rate of 200 the top is 220; with no positive rate the scale runs to 1, so
  // height never divides by 0.
  double top() const { return highest_ > 0 ? highest_ * 1.1 : 1; }
  // Height of `rate` above the baseline, held within the plot; a rate that is not a number has none.
  double height(double rate) const {
    if (std::isnan(rate)) return 0;
    // With top 220, a rate of 110 gives 200 × 0.5 = 100; a negative rate or -inf draws nothing,
    // and +inf draws the whole height.
    return plot_height * std::clamp(rate / top(), 0.0, 1.0);
  }

 private:
  double highest_ = 0;
};

// A rate across the whole plot, with its legend entry beside the plot (the `row`th from the top), so that
// labels of close lines never overlap.
void reference_line(std::ostream& out, const RateScale& scale, double rate, const char* colour,
                    const std::string& label, const char* dash, int row) {
  // SVG y grows downward, so the line sits at the baseline minus the rate's height.
  const double y = plot_top + plot_height - scale.height(rate);
  out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << coordinate(y) << "\" y2=\""
      << coordinate(y) << "\" stroke=\"" << colour << "\" stroke-width=\"2\" stroke-dasharray=\"" << dash
      << "\"/>\n";
  // Legend rows are 16 units apart, starting 12 below the plot's top: row 0 at 57, row 1 at 73.
  text_element(out, plot_right + 8, plot_top + 12 + 16 * row,
               std::string("font-size=\"11\" fill=\"") + colour + "\"", label + " " + format_double(rate));
}

void worker_bars(std::ostream& out, const Phase& phase, const RateScale& scale, double tolerance_percent) {
  // The slow set holds pointers into phase.workers, so membership is checked by address below.
  const std::vector<const WorkerRun*> slow = slow_workers(phase, tolerance_percent);
  // Only reached with at least one worker; 4 workers give slots of 165 units.
  const double slot = (plot_right - plot_left) / phase.workers.size();
  const double baseline = plot_top + plot_height;
  for (std::size_t index = 0; index < phase.workers.size(); ++index) {
    const WorkerRun& worker = phase.workers[index];
    const bool is_slow = std::find(slow.begin(), slow.end(), &worker) != slow.end();
    const double height = scale.height(worker.run.rate);
    // Each bar takes the middle 70% of its slot: in a 165-unit slot it starts 24.75 in and is
    // 115.5 wide.
    const double x = plot_left + slot * index + slot * 0.15;
    const std::string name = std::to_string(worker.rank) + " @ " + worker.host;
    out << "<rect x=\"" << coordinate(x) << "\" y=\"" << coordinate(baseline - height) << "\" width=\""
        << coordinate(slot * 0.7) << "\" height=\"" << coordinate(height) << "\" fill=\""
        << (is_slow ? slow_colour : bar_colour) << "\"><title>" << xml_text(name) << ": "
        << format_double(worker.run.rate) << ' ' << xml_text(phase.unit) << "</title></rect>\n";
    // A clamped bar of full or zero height would hide an infinite or nan rate, so that value is
    // written above it.
    if (!std::isfinite(worker.run.rate)) {
      text_element(out, x, baseline - height - 4, "font-size=\"10\"", format_double(worker.run.rate));
    }
    // Beyond 48 workers the names are left off; each bar still names its worker in its title
    // tooltip.
    if (phase.workers.size() <= most_labelled_bars) {
      // 0.15 + 0.35 of a slot is the bar's middle, where each rotated name ends.
      const double label_x = x + slot * 0.35;
      text_element(out, label_x, baseline + 14,
                   "font-size=\"10\" text-anchor=\"end\" transform=\"rotate(-40 " + coordinate(label_x) +
                       ' ' + coordinate(baseline + 14) + ")\"",
                   name);
    }
  }
}

// `top` is the panel's offset on the page; everything inside is drawn in panel coordinates through
// the group's translate.
void phase_panel(std::ostream& out, const Phase& phase, double tolerance_percent, double top) {
  auto statistics = worker_statistics(phase);
  RateScale scale;
  for (const WorkerRun& worker : phase.workers) scale.include(worker.run.rate);
  // The single-thread rate joins the scale so that its reference line stays inside the plot.
  if (phase.single) scale.include(phase.single->rate);

  out << "<g transform=\"translate(0 " << coordinate(top) << ")\">\n";
  text_element(out, plot_left, 24, "font-size=\"15\" font-weight=\"bold\"",
               phase.heading + " [" + phase.unit + "]");
  const double baseline = plot_top + plot_height;
  out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
      << baseline << "\" stroke=\"black\"/>\n"
      << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << baseline << "\" y2=\""
      << baseline << "\" stroke=\"black\"/>\n";
  text_element(out, plot_left - 6, baseline + 4, "font-size=\"11\" text-anchor=\"end\"", "0");
  text_element(out, plot_left - 6, plot_top + 4, "font-size=\"11\" text-anchor=\"end\"",
               format_double(scale.top()));

  // With no workers, worker_bars would divide by a count of 0, so the overall rate is shown as
  // text instead.
  if (phase.workers.empty()) {
    text_element(out, (plot_left + plot_right) / 2, plot_top + plot_height / 2,
                 "font-size=\"13\" text-anchor=\"middle\"",
                 "no per-worker rates; sum of the workers " + format_double(phase.overall_rate));
  } else {
    worker_bars(out, phase, scale, tolerance_percent);
  }
  // The median takes legend row 0 and the single thread row 1, whichever of them is drawn.
  if (statistics) reference_line(out, scale, statistics->median, median_colour, "median", "6 4", 0);
  if (phase.single) reference_line(out, scale, phase.single->rate, single_colour, "single thread", "none", 1);
  out << "</g>\n";
}

}  // namespace

void write_svg(const Report& report, double tolerance_percent, std::ostream& out) {
  // Three phases give 40 + 3 × 330 = 1030 units of height; width, height and viewBox match, so no
  // scaling applies.
  const double height = page_title_height + panel_height * report.phases.size();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << page_width << "\" height=\""
      << coordinate(height) << "\" viewBox=\"0 0 " << page_width << ' ' << coordinate(height)
      << "\" font-family=\"sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text_element(out, 20, 26, "font-size=\"16\"",
               std::string(program_name(report.program)) + ", " + std::to_string(report.process_count) +
                   " processes, " + report.name_info.date.value_or("date unknown") + ", coordinator " +
                   report.name_info.coordinator_host.value_or("unknown"));
  // The legend states the same tolerance that worker_bars hands to slow_workers, so the red bars
  // match its text.
  text_element(out, page_width - 20, 26,
               std::string("font-size=\"12\" text-anchor=\"end\" fill=\"") + slow_colour + "\"",
               "red: more than " + format_double(tolerance_percent) + "% below the median");
  for (std::size_t index = 0; index < report.phases.size(); ++index) {
    // Panel i begins at 40 + 330 × i, so the second panel begins at 370.
    phase_panel(out, report.phases[index], tolerance_percent, page_title_height + panel_height * index);
  }
  out << "</svg>\n";
}

}  // namespace lite_report
