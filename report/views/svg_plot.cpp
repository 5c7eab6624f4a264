#include "report/views/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/views/chart.h"
#include "report/views/findings.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

constexpr double page_width = 900;
constexpr double page_title_height = 40;
// Below each plot there is room for a worker label of the longest kind, turned by 40 degrees.
constexpr double panel_height = 360;
constexpr double plot_left = 120;
constexpr double plot_right = page_width - 150;
constexpr double plot_top = 45;  // within a panel
constexpr double plot_height = 200;
constexpr std::size_t most_labelled_bars = 48;  // beyond this only every k-th worker and the slow ones
constexpr int most_ticks = 12;
// Texts from the run are shortened with an ellipsis, so that no host name can swell the plot.
constexpr std::size_t label_columns = 16;
constexpr std::size_t tooltip_columns = 80;
constexpr std::size_t title_columns = 48;
constexpr double label_gap = 13;  // least vertical distance between the labels of two reference lines

constexpr const char* bar_colour = chart_palette.steel_blue;
constexpr const char* slow_colour = chart_palette.red;
constexpr const char* median_colour = chart_palette.green;
constexpr const char* single_colour = chart_palette.orange;

constexpr CoordinateForm coordinate{2};

// A text from the run (a host, a date) in the printable form, cut to `columns` with an ellipsis.
std::string run_text(const std::string& text, std::size_t columns) {
  return shortened(printable(text), columns);
}

void text_element(std::ostream& out, double x, double y, const std::string& attributes,
                  const std::string& text) {
  out << "<text x=\"" << coordinate(x) << "\" y=\"" << coordinate(y) << "\" " << attributes << '>'
      << markup_text(text) << "</text>\n";
}

// A line across the plot, a line of the markup of its own.
void line_across(std::ostream& out, double y, const std::string& attributes) {
  horizontal_line(out, coordinate, plot_left, plot_right, y, attributes);
  out << '\n';
}

// Maps rates to heights within a panel. The scale ends at the first round value above the highest rate
// shown, and its ticks stand at round values.
class RateScale {
 public:
  void include(std::optional<double> rate) {
    if (rate && std::isfinite(*rate) && *rate > highest_) highest_ = *rate;
  }
  void settle() {
    step_ = highest_ > 0 ? round_step(highest_) : 0.2;
    // Below the smallest normal double no power of ten is left to step by.
    if (!(step_ > 0)) step_ = highest_;
    top_ = (std::floor(highest_ / step_) + 1) * step_;
    // Near the largest double the next round value does not exist; the scale then ends at the highest rate.
    if (!std::isfinite(top_)) top_ = highest_;
  }
  double top() const { return top_; }
  double step() const { return step_; }
  // Height of `rate` above the baseline, held within the plot; a rate that is not a number has none.
  double height(double rate) const {
    if (std::isnan(rate)) return 0;
    return plot_height * std::clamp(rate / top_, 0.0, 1.0);
  }

 private:
  double highest_ = 0;
  double step_ = 1;
  double top_ = 1;
};

// The y axis: a label at every tick and a light grid line across the plot above the baseline.
void axis_ticks(std::ostream& out, const RateScale& scale) {
  const double baseline = plot_top + plot_height;
  for (int tick = 0; tick <= most_ticks && tick * scale.step() <= scale.top(); ++tick) {
    const double y = baseline - scale.height(tick * scale.step());
    if (tick > 0)
      line_across(out, y, std::string("class=\"grid\" stroke=\"") + chart_palette.grid_grey + "\"");
    text_element(out, plot_left - 6, y + 4, "class=\"tick\" font-size=\"11\" text-anchor=\"end\"",
                 format_double(tick * scale.step()));
  }
}

struct ReferenceLine {
  double rate;
  const char* colour;
  std::string label;
  const char* dash;
};

// Each line across the plot with its label beside its right end; labels of lines that lie close together
// are moved apart, the lower one down.
void reference_lines(std::ostream& out, const RateScale& scale, std::vector<ReferenceLine> lines) {
  const double baseline = plot_top + plot_height;
  std::sort(lines.begin(), lines.end(),
            [](const ReferenceLine& a, const ReferenceLine& b) { return a.rate > b.rate; });
  double previous_label_y = -label_gap;
  for (const ReferenceLine& line : lines) {
    const double y = baseline - scale.height(line.rate);
    line_across(out, y,
                std::string("stroke=\"") + line.colour + "\" stroke-width=\"2\" stroke-dasharray=\"" +
                    line.dash + "\"");
    const double label_y = std::max(y + 4, previous_label_y + label_gap);
    text_element(out, plot_right + 6, label_y,
                 std::string("class=\"line-label\" font-size=\"11\" fill=\"") + line.colour + "\"",
                 line.label + " " + format_double(line.rate));
    previous_label_y = label_y;
  }
}

struct Bar {
  std::string label;    // under the bar, already shortened
  std::string tooltip;  // already shortened
  double rate;
  bool slow;
  bool labelled;
};

void bars(std::ostream& out, const std::vector<Bar>& shown, const RateScale& scale, const std::string& unit) {
  const double slot = (plot_right - plot_left) / shown.size();
  const double baseline = plot_top + plot_height;
  for (std::size_t index = 0; index < shown.size(); ++index) {
    const Bar& bar = shown[index];
    const double height = scale.height(bar.rate);
    const double x = plot_left + slot * index + slot * 0.15;
    out << "<rect x=\"" << coordinate(x) << "\" y=\"" << coordinate(baseline - height) << "\" width=\""
        << coordinate(slot * 0.7) << "\" height=\"" << coordinate(height) << "\" fill=\""
        << (bar.slow ? slow_colour : bar_colour) << "\"><title>" << markup_text(bar.tooltip) << ": "
        << format_double(bar.rate) << ' ' << markup_text(unit) << "</title></rect>\n";
    if (!std::isfinite(bar.rate)) {
      text_element(out, x, baseline - height - 4, "font-size=\"10\"", format_double(bar.rate));
    }
    if (bar.labelled) {
      const double label_x = x + slot * 0.35;
      text_element(out, label_x, baseline + 14,
                   "class=\"bar-label\" font-size=\"10\" text-anchor=\"end\" transform=\"rotate(-40 " +
                       coordinate(label_x) + ' ' + coordinate(baseline + 14) + ")\"",
                   bar.label);
    }
  }
}

// Whether a worker's bar is labelled: with many workers every k-th one is, and every slow one, and a
// regular label gives way where a slow one stands closer than k bars.
std::vector<bool> labelled_workers(const std::vector<bool>& slow) {
  const std::size_t every = (slow.size() + most_labelled_bars - 1) / most_labelled_bars;
  std::vector<bool> labelled(slow.size());
  for (std::size_t index = 0; index < slow.size(); ++index) {
    bool slow_nearby = false;
    for (std::size_t near = index + 1 > every ? index + 1 - every : 0;
         near < std::min(slow.size(), index + every); ++near) {
      slow_nearby = slow_nearby || slow[near];
    }
    labelled[index] = slow[index] || (index % every == 0 && !slow_nearby);
  }
  return labelled;
}

std::vector<Bar> worker_bars(const Phase& phase, double tolerance_percent) {
  const std::vector<const WorkerRun*> slow_runs = slow_workers(phase, tolerance_percent);
  std::vector<bool> slow;
  for (const WorkerRun& worker : phase.workers) {
    slow.push_back(std::find(slow_runs.begin(), slow_runs.end(), &worker) != slow_runs.end());
  }
  const std::vector<bool> labelled = labelled_workers(slow);
  std::vector<Bar> shown;
  for (std::size_t index = 0; index < phase.workers.size(); ++index) {
    const WorkerRun& worker = phase.workers[index];
    const std::string rank = std::to_string(worker.rank) + " @ ";
    shown.push_back({rank + run_text(worker.host, label_columns),
                     rank + run_text(worker.host, tooltip_columns), worker.run.rate, slow[index],
                     labelled[index]});
  }
  return shown;
}

// A phase without worker lines (Effective Frequency, or any phase of a run without workers) shows what
// the report states: the workers' sum and, where there are workers, their mean.
std::vector<Bar> stated_bars(const Phase& phase) {
  std::vector<Bar> shown{{"sum of the workers", "sum of the workers", phase.overall_rate, false, true}};
  if (phase.mean_rate) shown.push_back({"mean per worker", "mean per worker", *phase.mean_rate, false, true});
  return shown;
}

void phase_panel(std::ostream& out, const Phase& phase, double tolerance_percent, double top) {
  auto statistics = worker_statistics(phase);
  const std::vector<Bar> shown =
      phase.workers.empty() ? stated_bars(phase) : worker_bars(phase, tolerance_percent);
  RateScale scale;
  for (const Bar& bar : shown) scale.include(bar.rate);
  if (phase.single) scale.include(phase.single->rate);
  scale.settle();

  out << "<g transform=\"translate(0 " << coordinate(top) << ")\">\n";
  text_element(out, plot_left, 24, "font-size=\"15\" font-weight=\"bold\"",
               phase.heading + " [" + phase.unit + "]");
  axis_ticks(out, scale);
  const double baseline = plot_top + plot_height;
  out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
      << baseline << "\" stroke=\"black\"/>\n";
  line_across(out, baseline, "stroke=\"black\"");
  bars(out, shown, scale, phase.unit);

  std::vector<ReferenceLine> lines;
  if (statistics) lines.push_back({statistics->median, median_colour, "median", "6 4"});
  if (phase.single) lines.push_back({phase.single->rate, single_colour, "single thread", "none"});
  reference_lines(out, scale, lines);
  out << "</g>\n";
}

}  // namespace

void write_svg(const Report& report, double tolerance_percent, std::ostream& out) {
  const double height = page_title_height + panel_height * report.phases.size();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << page_width << "\" height=\""
      << coordinate(height) << "\" viewBox=\"0 0 " << page_width << ' ' << coordinate(height)
      << "\" font-family=\"sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text_element(out, 20, 26, "font-size=\"16\"",
               std::string(program_name(report.program)) + ", " + std::to_string(report.process_count) +
                   " processes, " + run_text(report.name_info.date.value_or("date unknown"), title_columns) +
                   ", coordinator " +
                   run_text(report.name_info.coordinator_host.value_or("unknown"), title_columns));
  text_element(out, page_width - 20, 26,
               std::string("font-size=\"12\" text-anchor=\"end\" fill=\"") + slow_colour + "\"",
               "red: more than " + percent_text(tolerance_percent, run_percent) + " below the median");
  for (std::size_t index = 0; index < report.phases.size(); ++index) {
    phase_panel(out, report.phases[index], tolerance_percent, page_title_height + panel_height * index);
  }
  out << "</svg>\n";
}

}  // namespace lite_report
