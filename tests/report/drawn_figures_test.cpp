// The figures that the fleet page and the plot draw, read back as numbers: the page's bands and lines from
// its SVG, its tables and summary from their cells, the plot's bars from their rectangles. Each is held
// against figures the test works out itself from the result files it stored, with its own medians and its
// own verdict of which host drifts, never with the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixtures.h"
#include "fleet_sample.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

constexpr double tolerance_percent = 10;  // the commands' default

// ---- the test's own figures, from the result files' text ----

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Per phase heading ("Float Streaming"), per host, its rate in each run in the runs' order, read from the
// result files' worker lines; one worker per host.
using PhaseRates = std::map<std::string, std::vector<double>>;
struct Readings {
  std::vector<std::string> phases;  // in the report's order
  std::map<std::string, PhaseRates> rates;
};

Readings read_rates(const std::vector<std::string>& texts) {
  static const std::regex worker_line(R"(^Thread:\d+ @(\S+) It was: (\S+) Millions Executions/sec\.$)");
  Readings readings;
  for (const std::string& text : texts) {
    std::istringstream lines(text);
    std::string phase;
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (line.size() > 10 && line.compare(line.size() - 10, 10, "Streaming.") == 0) {
        phase = line.substr(0, line.size() - 1);
        if (std::find(readings.phases.begin(), readings.phases.end(), phase) == readings.phases.end())
          readings.phases.push_back(phase);
      } else if (std::regex_match(line, match, worker_line)) {
        readings.rates[phase][match[1]].push_back(std::stod(match[2]));
      }
    }
  }
  return readings;
}

double latest(const std::vector<double>& rates) { return rates.back(); }
double earlier_median(const std::vector<double>& rates) {
  return median(std::vector<double>(rates.begin(), rates.end() - 1));
}
bool drifts(const std::vector<double>& rates) {
  return latest(rates) < earlier_median(rates) * (1 - tolerance_percent / 100);
}
double change(const std::vector<double>& rates) { return (latest(rates) / earlier_median(rates) - 1) * 100; }

// The lowest, median and highest rate of `hosts` in each run.
struct BandFigures {
  double low;
  double median;
  double high;
};
std::vector<BandFigures> band_of(const PhaseRates& rates, const std::set<std::string>& hosts) {
  std::vector<BandFigures> band;
  for (std::size_t run = 0; !hosts.empty() && run < rates.begin()->second.size(); ++run) {
    std::vector<double> in_run;
    for (const std::string& host : hosts) in_run.push_back(rates.at(host)[run]);
    band.push_back({*std::min_element(in_run.begin(), in_run.end()), median(in_run),
                    *std::max_element(in_run.begin(), in_run.end())});
  }
  return band;
}

// ---- the page, read back ----

std::string between(const std::string& text, const std::string& from, const std::string& to,
                    std::size_t start = 0) {
  const std::size_t begin = text.find(from, start);
  if (begin == std::string::npos) return "";
  const std::size_t end = text.find(to, begin + from.size());
  return text.substr(begin + from.size(),
                     end == std::string::npos ? std::string::npos : end - begin - from.size());
}

struct Point {
  double x;
  double y;
};
std::vector<Point> points_of(const std::string& list) {
  std::vector<Point> points;
  std::istringstream items(list);
  for (std::string item; items >> item;)
    points.push_back({std::stod(item), std::stod(item.substr(item.find(',') + 1))});
  return points;
}

// The heights of a chart's rates, from the labels of its y axis: the rate at a height.
struct RateAxis {
  double y_of_zero = 0;
  double rate_per_pixel = 0;
  double rate(double y) const { return (y_of_zero - y) * rate_per_pixel; }
};

// The axis of a chart whose rate labels match `tick` (their height, then their rate), each `offset` below
// its line.
RateAxis axis_of(const std::string& svg, const std::regex& tick, double offset) {
  std::vector<std::pair<double, double>> ticks;  // rate, height
  for (auto match = std::sregex_iterator(svg.begin(), svg.end(), tick); match != std::sregex_iterator();
       ++match)
    ticks.emplace_back(std::stod((*match)[2]), std::stod((*match)[1]) - offset);
  EXPECT_GE(ticks.size(), 2u);
  if (ticks.size() < 2) return {};
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks.front().first, 0);
  const double y_of_zero = ticks.front().second;
  return {y_of_zero, ticks.back().first / (y_of_zero - ticks.back().second)};
}

// A fleet page's chart of one phase.
struct Chart {
  std::string svg;
  RateAxis axis;
  double pixel = 0;  // the rate that a drawn coordinate's rounding may miss by
};

// A band of the chart: per run the lowest, median and highest rate, read from its polygon (the highest
// rates left to right, then the lowest back) and its median line; and the runs' x.
struct DrawnBand {
  std::vector<BandFigures> figures;
  std::vector<double> xs;
};

DrawnBand drawn_band(const Chart& chart, const std::string& group_class) {
  const std::string group = between(chart.svg, "<g class=\"" + group_class + "\">", "</g>");
  const std::vector<Point> outline = points_of(
      between(group, "<polygon", "\"/>").substr(between(group, "<polygon", "\"/>").find("points=\"") + 8));
  const std::vector<Point> medians = points_of(
      between(group, "<polyline", "\"/>").substr(between(group, "<polyline", "\"/>").find("points=\"") + 8));
  DrawnBand band;
  EXPECT_EQ(outline.size(), 2 * medians.size()) << group;
  if (outline.size() != 2 * medians.size()) return band;
  for (std::size_t run = 0; run < medians.size(); ++run) {
    const Point& high = outline[run];
    const Point& low = outline[outline.size() - 1 - run];
    EXPECT_DOUBLE_EQ(high.x, medians[run].x);
    EXPECT_DOUBLE_EQ(low.x, medians[run].x);
    band.figures.push_back(
        {chart.axis.rate(low.y), chart.axis.rate(medians[run].y), chart.axis.rate(high.y)});
    band.xs.push_back(medians[run].x);
  }
  return band;
}

void expect_band(const DrawnBand& drawn, const std::vector<BandFigures>& expected, double pixel,
                 const std::string& what) {
  ASSERT_EQ(drawn.figures.size(), expected.size()) << what;
  for (std::size_t run = 0; run < expected.size(); ++run) {
    EXPECT_NEAR(drawn.figures[run].low, expected[run].low, pixel) << what << " run " << run;
    EXPECT_NEAR(drawn.figures[run].median, expected[run].median, pixel) << what << " run " << run;
    EXPECT_NEAR(drawn.figures[run].high, expected[run].high, pixel) << what << " run " << run;
  }
}

// The weekly runs lie a week apart: their x are evenly spaced, left to right.
void expect_weekly_spacing(const std::vector<double>& xs, const std::string& what) {
  ASSERT_GE(xs.size(), 2u) << what;
  const double week = (xs.back() - xs.front()) / (xs.size() - 1);
  EXPECT_GT(week, 0) << what;
  for (std::size_t run = 0; run < xs.size(); ++run)
    EXPECT_NEAR(xs[run], xs.front() + run * week, 0.1) << what << " run " << run;
}

// A row of a phase's table: the host, whether it is marked drifting, its latest rate and the median of
// its earlier runs as printed.
struct TableRow {
  std::string host;
  bool drifting;
  double rate;
  double earlier_median;
};

std::vector<TableRow> table_rows(const std::string& section) {
  static const std::regex row(
      R"re(<tr( class="drifting")? data-host="([^"]*)"><td class="host">.*?</td><td>[^<]*</td><td>([^<]*)</td><td>([^<]*)</td>)re");
  const std::string table = between(section, "<table>", "</table>");
  std::vector<TableRow> rows;
  for (auto match = std::sregex_iterator(table.begin(), table.end(), row); match != std::sregex_iterator();
       ++match)
    rows.push_back({(*match)[2], (*match)[1].matched, std::stod((*match)[3]), std::stod((*match)[4])});
  return rows;
}

// The section of the page for a phase heading ("Float Streaming" is processors_lite-float_streaming).
std::string section_of(const std::string& page, const std::string& heading) {
  std::string key = heading;
  std::transform(key.begin(), key.end(), key.begin(), [](char c) {
    return c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return between(page, "<section class=\"phase\" id=\"processors_lite-" + key + "\">", "</section>");
}

Chart chart_of(const std::string& section) {
  static const std::regex tick(R"re(<text x="[\d.]+" y="([\d.]+)" text-anchor="end">([^<]+)</text>)re");
  Chart chart;
  chart.svg = between(section, "<svg ", "</svg>");
  chart.axis = axis_of(chart.svg, tick, 4);
  // A coordinate is drawn to a tenth of a pixel, and so are the axis labels' heights.
  chart.pixel = 0.11 * chart.axis.rate_per_pixel;
  return chart;
}

class DrawnFiguresTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = report_test::fresh_test_folder("drawn-figures"); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Eight weekly runs of `host_count` hosts, node-1 on. Each host takes 2.5 s give or take up to 8 % in
  // a pattern of 11 steps, so that the hosts' rates lie apart by more than a drawing's rounding and yet
  // none drifts; in the last week the last `slow_count` hosts take 1.6 times as long again. The runs are
  // stored and the page written; `texts_` keeps the result files' text.
  std::string fleet_page(std::size_t host_count, std::size_t slow_count) {
    std::vector<std::string> hosts;
    for (std::size_t host = 1; host <= host_count; ++host) hosts.push_back("node-" + std::to_string(host));
    constexpr int weeks = 8;
    auto runs = fleet_sample::weekly_runs(weeks, hosts, hosts.size(), 1);
    std::vector<std::string> files = {"store", path("fleet.db")};
    for (int week = 0; week < weeks; ++week) {
      for (std::size_t worker = 0; worker < host_count; ++worker) {
        double seconds = 2.5 * (1 + 0.008 * static_cast<double>((worker * 7 + week * 3) % 11));
        if (week == weeks - 1 && worker >= host_count - slow_count) seconds *= 1.6;
        runs[week].worker_seconds[worker] = seconds;
      }
      const std::string folder = path("week" + std::to_string(week));
      fs::create_directories(folder);
      files.push_back(fleet_sample::write_result_file(runs[week], folder));
      texts_.push_back(report_test::read_text(files.back()));
    }
    EXPECT_EQ(run(files).status, 0);
    const CommandOutcome written = run({"html", path("fleet.db"), "-o", path("fleet.html")});
    EXPECT_EQ(written.status, 0) << written.err;
    return report_test::read_text(path("fleet.html"));
  }

  fs::path folder_;
  std::vector<std::string> texts_;
};

// The drifting hosts of a phase by the test's own verdict.
std::set<std::string> drifting_hosts(const PhaseRates& rates) {
  std::set<std::string> hosts;
  for (const auto& [host, host_rates] : rates) {
    if (drifts(host_rates)) hosts.insert(host);
  }
  return hosts;
}

std::set<std::string> steady_hosts(const PhaseRates& rates) {
  std::set<std::string> hosts;
  for (const auto& [host, host_rates] : rates) {
    if (!drifts(host_rates)) hosts.insert(host);
  }
  return hosts;
}

// A few drifting hosts: the band holds the others, per run their lowest, median and highest rate, and
// each drifting host's line passes through its own rate in every run, at the band's x of that run.
TEST_F(DrawnFiguresTest, BandAndEachDriftingHostsLineDrawTheFleetsOwnFigures) {
  const std::string page = fleet_page(12, 3);
  const Readings readings = read_rates(texts_);
  ASSERT_EQ(readings.phases.size(), 3u);
  for (const std::string& phase : readings.phases) {
    const PhaseRates& rates = readings.rates.at(phase);
    const std::set<std::string> drifting = drifting_hosts(rates);
    ASSERT_EQ(drifting, (std::set<std::string>{"node-10", "node-11", "node-12"})) << phase;
    const Chart chart = chart_of(section_of(page, phase));
    const DrawnBand band = drawn_band(chart, "band");
    expect_band(band, band_of(rates, steady_hosts(rates)), chart.pixel, phase + " band");
    expect_weekly_spacing(band.xs, phase);
    for (const std::string& host : drifting) {
      const std::string line = between(chart.svg, "<g class=\"host\" data-host=\"" + host + "\">", "</g>");
      const std::vector<Point> points = points_of(between(line, "points=\"", "\""));
      ASSERT_EQ(points.size(), rates.at(host).size()) << phase << ' ' << host;
      for (std::size_t run = 0; run < points.size(); ++run) {
        EXPECT_NEAR(chart.axis.rate(points[run].y), rates.at(host)[run], chart.pixel)
            << phase << ' ' << host << " run " << run;
        EXPECT_NEAR(points[run].x, band.xs[run], 0.05) << phase << ' ' << host << " run " << run;
      }
    }
  }
}

// Many drifting hosts: a second band holds them, per run their lowest, median and highest rate, beside the
// band of the others; no host has a line of its own.
TEST_F(DrawnFiguresTest, ManyDriftingHostsAreABandOfTheirOwnWithTheirOwnFigures) {
  const std::string page = fleet_page(40, 15);
  const Readings readings = read_rates(texts_);
  for (const std::string& phase : readings.phases) {
    const PhaseRates& rates = readings.rates.at(phase);
    ASSERT_EQ(drifting_hosts(rates).size(), 15u) << phase;
    const Chart chart = chart_of(section_of(page, phase));
    const DrawnBand steady = drawn_band(chart, "band");
    const DrawnBand drifting = drawn_band(chart, "band drifting-band");
    expect_band(steady, band_of(rates, steady_hosts(rates)), chart.pixel, phase + " steady band");
    expect_band(drifting, band_of(rates, drifting_hosts(rates)), chart.pixel, phase + " drifting band");
    EXPECT_EQ(steady.xs, drifting.xs) << phase;
    EXPECT_EQ(chart.svg.find("<g class=\"host\""), std::string::npos) << phase;
  }
}

// Bands over an even number of hosts: the median of a run is the mean of its two middle rates, which the
// hosts' spread of 0.8 % steps puts well apart from either of them (the odd counts above cannot tell the
// two apart). 12 hosts of which 2 drift leave 10 in the band; 20 of which 10 drift make two bands of 10.
// Ten hosts in a row take ten different steps of the eleven, so no two of a band share a rate.
struct EvenBandCase {
  std::size_t hosts;
  std::size_t drifting;
};

class EvenBands : public DrawnFiguresTest, public testing::WithParamInterface<EvenBandCase> {};

TEST_P(EvenBands, MedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
  const std::string page = fleet_page(GetParam().hosts, GetParam().drifting);
  const Readings readings = read_rates(texts_);
  ASSERT_EQ(readings.phases.size(), 3u);
  for (const std::string& phase : readings.phases) {
    const PhaseRates& rates = readings.rates.at(phase);
    ASSERT_EQ(drifting_hosts(rates).size(), GetParam().drifting) << phase;
    const Chart chart = chart_of(section_of(page, phase));
    const std::vector<BandFigures> steady = band_of(rates, steady_hosts(rates));
    expect_band(drawn_band(chart, "band"), steady, chart.pixel, phase + " steady band");
    if (drifting_hosts(rates).size() > 8) {
      expect_band(drawn_band(chart, "band drifting-band"), band_of(rates, drifting_hosts(rates)), chart.pixel,
                  phase + " drifting band");
    }
    // The middle two rates of each run lie more than a drawing's rounding from their mean, so that the
    // checks above tell the median from either of them.
    for (const std::set<std::string>& hosts : {steady_hosts(rates), drifting_hosts(rates)}) {
      ASSERT_EQ(hosts.size() % 2, 0u) << phase;
      for (std::size_t run = 0; run < steady.size(); ++run) {
        std::vector<double> in_run;
        for (const std::string& host : hosts) in_run.push_back(rates.at(host)[run]);
        std::sort(in_run.begin(), in_run.end());
        const std::size_t upper = in_run.size() / 2;
        EXPECT_GT(in_run[upper] - in_run[upper - 1], 4 * chart.pixel) << phase << " run " << run;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvenBands, testing::Values(EvenBandCase{12, 2}, EvenBandCase{20, 10}),
                         [](const testing::TestParamInfo<EvenBandCase>& test) {
                           return std::to_string(test.param.hosts) + "HostsOf" +
                                  std::to_string(test.param.drifting) + "Drifting";
                         });

// Every host has one row in each phase's table with its own latest rate and earlier median, the drifting
// hosts first and marked; the summary counts them and gives the fleet's median change; the alert box
// names at most five hosts a phase, those furthest below their own medians, and counts the rest.
class DrawnTablesTest : public DrawnFiguresTest,
                        public testing::WithParamInterface<std::pair<std::size_t, std::size_t>> {};

TEST_P(DrawnTablesTest, EveryHostIsListedWithItsOwnFigures) {
  const auto [host_count, slow_count] = GetParam();
  const std::string page = fleet_page(host_count, slow_count);
  const Readings readings = read_rates(texts_);
  for (const std::string& phase : readings.phases) {
    const PhaseRates& rates = readings.rates.at(phase);
    const std::set<std::string> drifting = drifting_hosts(rates);
    ASSERT_EQ(drifting.size(), slow_count) << phase;
    const std::string section = section_of(page, phase);
    const std::vector<TableRow> rows = table_rows(section);
    ASSERT_EQ(rows.size(), host_count) << phase;
    std::set<std::string> listed;
    for (std::size_t index = 0; index < rows.size(); ++index) {
      const TableRow& row = rows[index];
      listed.insert(row.host);
      ASSERT_EQ(rates.count(row.host), 1u) << row.host;
      EXPECT_EQ(row.drifting, drifting.count(row.host) == 1) << phase << ' ' << row.host;
      EXPECT_EQ(row.drifting, index < slow_count) << phase << ' ' << row.host << ": drifting ones first";
      EXPECT_NEAR(row.rate, latest(rates.at(row.host)), 1e-5 * row.rate) << phase << ' ' << row.host;
      EXPECT_NEAR(row.earlier_median, earlier_median(rates.at(row.host)), 1e-5 * row.rate)
          << phase << ' ' << row.host;
    }
    EXPECT_EQ(listed.size(), host_count) << phase;

    // The summary's row of the phase: hosts, drifting hosts, the median change of all and of the drifting.
    std::vector<double> all_changes, drifting_changes;
    for (const auto& [host, host_rates] : rates) {
      all_changes.push_back(change(host_rates));
      if (drifting.count(host) == 1) drifting_changes.push_back(change(host_rates));
    }
    const std::string summary = between(page, "<table class=\"summary\">", "</table>");
    std::smatch cells;
    ASSERT_TRUE(std::regex_search(
        summary, cells,
        std::regex(">processors_lite: " + phase +
                   R"(\.</a></td><td>(\d+)</td><td>(\d+)</td><td>([^<]*) %</td><td>([^<]*) %</td>)")))
        << summary;
    EXPECT_EQ(std::stoul(cells[1]), host_count);
    EXPECT_EQ(std::stoul(cells[2]), slow_count);
    EXPECT_NEAR(std::stod(cells[3]), median(all_changes), 0.051) << phase;
    EXPECT_NEAR(std::stod(cells[4]), median(drifting_changes), 0.051) << phase;

    // The alert box's line of the phase.
    const std::string group = between(page, ">processors_lite: " + phase + ".</a>: ", "</li>");
    std::vector<std::pair<double, std::string>> furthest;
    for (const std::string& host : drifting) furthest.emplace_back(change(rates.at(host)), host);
    std::sort(furthest.begin(), furthest.end());
    std::set<std::string> named;
    const std::regex named_host(R"(<b>([^<]+)</b> ([^ ]+) %)");
    for (auto match = std::sregex_iterator(group.begin(), group.end(), named_host);
         match != std::sregex_iterator(); ++match)
      named.insert((*match)[1]);
    // The five furthest below, whichever of a tie at the fifth place.
    const std::size_t named_count = std::min<std::size_t>(5, furthest.size());
    EXPECT_EQ(named.size(), named_count) << group;
    for (const std::string& host : named)
      EXPECT_LE(change(rates.at(host)), furthest[named_count - 1].first + 1e-9) << host << " in " << group;
    if (furthest.size() > named_count) {
      EXPECT_NE(group.find(" and " + std::to_string(furthest.size() - named_count) + " more in "),
                std::string::npos)
          << group;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TenFortyAndTwoHundredDrifting, DrawnTablesTest,
                         testing::Values(std::pair<std::size_t, std::size_t>{30, 10},
                                         std::pair<std::size_t, std::size_t>{200, 40},
                                         std::pair<std::size_t, std::size_t>{250, 200}));

// ---- the plot ----

// A worker's bar in the plot: its title's rank and host, and the rate its height draws.
struct DrawnBar {
  std::string worker;  // "3 @ node-3"
  double rate;
  bool slow;
};

// Each panel's bars, read against the panel's own axis labels (a label stands 4 px below its line).
std::vector<std::vector<DrawnBar>> drawn_bars(const std::string& svg) {
  static const std::regex tick(R"re(<text x="[\d.]+" y="([\d.]+)" class="tick"[^>]*>([^<]+)</text>)re");
  static const std::regex bar(
      R"re(<rect x="[\d.]+" y="([\d.]+)" width="[\d.]+" height="[\d.]+" fill="(#[0-9a-f]+)"><title>([^:]+): )re");
  std::vector<std::vector<DrawnBar>> panels;
  for (std::size_t at = svg.find("<g transform=\"translate(0 "); at != std::string::npos;
       at = svg.find("<g transform=\"translate(0 ", at + 1)) {
    const std::string panel = svg.substr(at, svg.find("</g>", at) - at);
    const RateAxis axis = axis_of(panel, tick, 4);
    std::vector<DrawnBar> bars;
    for (auto match = std::sregex_iterator(panel.begin(), panel.end(), bar); match != std::sregex_iterator();
         ++match)
      bars.push_back({(*match)[3], axis.rate(std::stod((*match)[1])), (*match)[2] == "#d9412b"});
    panels.push_back(bars);
  }
  return panels;
}

// A run of 24 workers at rates spread over 18 %, two of them far below: each bar's height is the worker's
// rate in the result file, the slow ones red and only they; the Effective Frequency panel's two bars are
// the report's sum and mean.
TEST_F(DrawnFiguresTest, PlotBarsDrawEachWorkersRateFromTheFile) {
  std::vector<std::string> hosts;
  for (int host = 1; host <= 24; ++host) hosts.push_back("node-" + std::to_string(host));
  auto run_sample = fleet_sample::weekly_runs(1, hosts, hosts.size(), 1).front();
  for (std::size_t worker = 0; worker < hosts.size(); ++worker)
    run_sample.worker_seconds[worker] = 2.5 * (1 + 0.0075 * static_cast<double>((worker * 5) % 24));
  run_sample.worker_seconds[6] = 4.1;
  run_sample.worker_seconds[17] = 3.3;
  const std::string file = fleet_sample::write_result_file(run_sample, folder_.string());
  const std::string text = report_test::read_text(file);
  ASSERT_EQ(run({"plot", file, "-o", path("run.svg")}).status, 0);
  const auto panels = drawn_bars(report_test::read_text(path("run.svg")));
  const Readings readings = read_rates({text});
  ASSERT_EQ(panels.size(), 1 + readings.phases.size());

  // Effective Frequency: the sum and the mean per worker as the report states them.
  const std::regex stated(
      R"(Overall, Effective Frequency was: (\S+) .*\n\nAmong all nodes, the average per thread  was: (\S+) )");
  std::smatch figures;
  ASSERT_TRUE(std::regex_search(text, figures, stated));
  ASSERT_EQ(panels[0].size(), 2u);
  // A height is drawn to a hundredth of a pixel out of 200, the scale's top a step above the highest bar.
  const double sum = std::stod(figures[1]);
  EXPECT_NEAR(panels[0][0].rate, sum, 0.0002 * sum) << "sum";
  EXPECT_NEAR(panels[0][1].rate, std::stod(figures[2]), 0.0002 * sum) << "mean";

  for (std::size_t phase = 0; phase < readings.phases.size(); ++phase) {
    const PhaseRates& rates = readings.rates.at(readings.phases[phase]);
    const std::vector<DrawnBar>& bars = panels[phase + 1];
    ASSERT_EQ(bars.size(), hosts.size()) << readings.phases[phase];
    std::vector<double> all;
    for (const std::string& host : hosts) all.push_back(rates.at(host)[0]);
    const double workers_median = median(all);
    const double highest = *std::max_element(all.begin(), all.end());
    for (std::size_t worker = 0; worker < hosts.size(); ++worker) {
      const std::string& host = hosts[worker];
      const double rate = rates.at(host)[0];
      EXPECT_EQ(bars[worker].worker, std::to_string(worker + 1) + " @ " + host);
      EXPECT_NEAR(bars[worker].rate, rate, 0.0002 * highest) << readings.phases[phase] << ' ' << host;
      EXPECT_EQ(bars[worker].slow, rate < workers_median * (1 - tolerance_percent / 100))
          << readings.phases[phase] << ' ' << host;
    }
    EXPECT_TRUE(bars[6].slow && bars[17].slow) << readings.phases[phase];
  }
}

}  // namespace
}  // namespace lite_report
