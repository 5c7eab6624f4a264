// Dates and zones under a table of time zones: the name that both programs' small builds give their result
// file under the real mpirun, and the dates and timestamps that lite_report's history, html and metrics
// draw from such names. Every expected abbreviation, local time and epoch second comes from Python's
// zoneinfo, not from the C library that the programs and the tool use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fleet_sample.h"
#include "mpi_run.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

struct ZoneCase {
  const char* name;
  const char* zone;  // the TZ value
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.zone; }

// UTC; a zone in summer time in December and in winter time in July, and its northern counterpart the other
// way round; a half-hour offset with summer time and one without; a zone whose abbreviation is numeric; a
// zone whose summer time is its standard time (Irish Standard Time) and whose winter is GMT.
const ZoneCase zone_cases[] = {{"Utc", "UTC"},
                               {"Sydney", "Australia/Sydney"},
                               {"Berlin", "Europe/Berlin"},
                               {"Adelaide", "Australia/Adelaide"},
                               {"Kolkata", "Asia/Kolkata"},
                               {"Istanbul", "Europe/Istanbul"},
                               {"Dublin", "Europe/Dublin"}};

// What a zone makes of one epoch second, as Python's zoneinfo has it.
struct LocalTime {
  long long epoch;
  std::string abbreviation;  // the zone's abbreviation in force, e.g. "AEDT", "+03"
  std::string asctime;       // "Tue Dec 15 16:54:46 2026", as the C library's asctime lays it out
  std::string sortable;      // "2026-12-15 16:54:46"
};

// Runs Python with `script` and `arguments` and returns its standard output.
std::string python_output(const std::string& script, const std::vector<std::string>& arguments) {
  std::string command = "python3 -c '" + script + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    if (pclose(pipe) != 0) ADD_FAILURE() << "python3 failed: " << command;
  } else {
    ADD_FAILURE() << "cannot start python3";
  }
  return output;
}

std::vector<LocalTime> parse_local_times(const std::string& output) {
  std::vector<LocalTime> times;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    LocalTime time;
    std::string epoch;
    if (std::getline(fields, epoch, '|') && std::getline(fields, time.abbreviation, '|') &&
        std::getline(fields, time.asctime, '|') && std::getline(fields, time.sortable, '|')) {
      time.epoch = std::stoll(epoch);
      times.push_back(time);
    }
  }
  return times;
}

// asctime's layout: the day of the month in a field of two, blank-padded.
constexpr char local_time_script[] =
    "import sys, zoneinfo, datetime\n"
    "zone = zoneinfo.ZoneInfo(sys.argv[1])\n"
    "for epoch in range(int(sys.argv[2]), int(sys.argv[3]) + 1):\n"
    "    t = datetime.datetime.fromtimestamp(epoch, zone)\n"
    "    print(\"%d|%s|%s %2d %s|%s\" % (epoch, t.tzname(), t.strftime(\"%a %b\"), t.day,\n"
    "          t.strftime(\"%H:%M:%S %Y\"), t.strftime(\"%Y-%m-%d %H:%M:%S\")))\n";

// Each second from `first` to `last` in `zone`.
std::vector<LocalTime> local_times(const std::string& zone, long long first, long long last) {
  return parse_local_times(
      python_output(local_time_script, {zone, std::to_string(first), std::to_string(last)}));
}

// The epoch second of a local wall-clock time in `zone` ("2026-07-15 10:00:00"), the first of the two
// where the clock is set back.
long long epoch_of_local(const std::string& zone, const std::string& sortable) {
  constexpr char script[] =
      "import sys, zoneinfo, datetime\n"
      "t = datetime.datetime.strptime(sys.argv[2], \"%Y-%m-%d %H:%M:%S\")\n"
      "print(int(t.replace(tzinfo=zoneinfo.ZoneInfo(sys.argv[1])).timestamp()))\n";
  const std::string output = python_output(script, {zone, sortable});
  return output.empty() ? 0 : std::stoll(output);
}

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lite_run_timestamp_seconds samples of a metrics file by host.
std::map<std::string, std::string> timestamps_by_host(const std::string& metrics) {
  std::map<std::string, std::string> found;
  const std::regex sample("^lite_run_timestamp_seconds\\{.*,host=\"([^\"]*)\"\\} (.*)$");
  std::istringstream lines(metrics);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, sample)) found[match[1]] = match[2];
  }
  return found;
}

class Zones : public testing::TestWithParam<ZoneCase> {};

// The result file of each program's small build run under the zone, on two ranks: its name holds the
// abbreviation in force and the local time of a second within the run; store, metrics and history read
// that local time back as the same epoch second and the same wall-clock time.
TEST_P(Zones, TheProgramsNameTheirResultFileWithTheZoneInForceAndTheReportReadsItBack) {
  const std::string zone = GetParam().zone;
  const std::string database = mpi_run::make_scratch_directory() + "/fleet.db";
  struct ProgramCase {
    const char* program;
    const char* pattern_start;
    const char* worker_host;
  };
  const ProgramCase programs[] = {{PROCESSORS_SMALL, "results_processors_lite_mac_clusters @ ", "tz-cpu-1"},
                                  {MEMORY_SMALL, "results_memory_lite_mac_clusters ", "tz-mem-1"}};
  std::map<std::string, LocalTime> expected_by_worker;
  for (const ProgramCase& program : programs) {
    SCOPED_TRACE(program.program);
    mpi_run::Options options;
    options.before = "TZ='" + zone + "'";
    const long long started = std::time(nullptr);
    const mpi_run::Outcome outcome =
        mpi_run::run(mpi_run::same_program(program.program, {"tz-head", program.worker_host}),
                     mpi_run::make_scratch_directory(), options);
    const long long ended = std::time(nullptr);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
    ASSERT_FALSE(outcome.result_file.empty()) << outcome.console;

    const std::string name = fs::path(outcome.result_file).filename().string();
    const std::vector<LocalTime> seconds = local_times(zone, started, ended);
    ASSERT_FALSE(seconds.empty());
    const LocalTime* named = nullptr;
    for (const LocalTime& second : seconds) {
      if (name ==
          program.pattern_start + second.abbreviation + " time " + second.asctime + "\n @ tz-head.txt")
        named = &second;
    }
    ASSERT_NE(named, nullptr) << "the name \"" << name << "\" holds no second of the run as " << zone
                              << " has it; its first second there is " << seconds.front().abbreviation << " "
                              << seconds.front().asctime;
    expected_by_worker[program.worker_host] = *named;

    const ZoneSetting in_zone(zone);
    const CommandOutcome stored = run({"store", database, outcome.result_file});
    ASSERT_EQ(stored.status, 0) << stored.err;
  }

  const ZoneSetting in_zone(zone);
  const std::string metrics_file = database + ".prom";
  const CommandOutcome metrics = run({"metrics", database, "-o", metrics_file});
  ASSERT_EQ(metrics.status, 0) << metrics.err;
  const std::map<std::string, std::string> timestamps = timestamps_by_host(read_text(metrics_file));
  const CommandOutcome history = run({"history", database});
  ASSERT_EQ(history.status, 0) << history.err;
  for (const auto& [worker, expected] : expected_by_worker) {
    EXPECT_EQ(timestamps.count(worker) == 1 ? timestamps.at(worker) : "(none)",
              std::to_string(expected.epoch))
        << worker;
    EXPECT_NE(history.out.find("    " + expected.sortable + "  run "), std::string::npos)
        << expected.sortable << "\n"
        << history.out;
  }
}

// Runs stored from names dated in January and in July (summer and winter time in either hemisphere), under
// the zone and with its abbreviation in force on each date: history and the page show each run at its own
// wall-clock time, and metrics gives the latest run's epoch second.
TEST_P(Zones, SummerAndWinterDatesReadBackAsTheirWallClockTimeAndEpochSecond) {
  const std::string zone = GetParam().zone;
  const std::string folder = mpi_run::make_scratch_directory();
  const std::string database = folder + "/fleet.db";
  const std::vector<std::string> wall_clock = {"2026-01-13 10:00:00", "2026-07-14 10:00:00"};
  std::vector<LocalTime> dated;
  for (std::size_t week = 0; week < wall_clock.size(); ++week) {
    const long long epoch = epoch_of_local(zone, wall_clock[week]);
    const std::vector<LocalTime> local = local_times(zone, epoch, epoch);
    ASSERT_EQ(local.size(), 1u);
    ASSERT_EQ(local[0].sortable, wall_clock[week]);
    dated.push_back(local[0]);
    fleet_sample::SampleRun sample{local[0].asctime, "tz-head", {"tz-node"}, {2.5 + 0.1 * week}};
    const std::string path = folder + "/results_processors_lite_mac_clusters @ " + local[0].abbreviation +
                             " time " + local[0].asctime + "\n @ tz-head.txt";
    std::ofstream(path, std::ios::binary) << fleet_sample::result_text(sample);
    const ZoneSetting in_zone(zone);
    const CommandOutcome stored = run({"store", database, path});
    ASSERT_EQ(stored.status, 0) << stored.err;
  }
  // The two abbreviations differ where the zone keeps summer time.
  const ZoneSetting in_zone(zone);
  const CommandOutcome history = run({"history", database});
  ASSERT_EQ(history.status, 0) << history.err;
  const std::string page_path = folder + "/fleet.html";
  ASSERT_EQ(run({"html", database, "-o", page_path}).status, 0);
  const std::string page = read_text(page_path);
  for (const LocalTime& time : dated) {
    EXPECT_NE(history.out.find("    " + time.sortable + "  run "), std::string::npos) << history.out;
    EXPECT_NE(page.find(">" + time.sortable.substr(0, 10) + "<"), std::string::npos) << time.sortable;
  }
  EXPECT_NE(page.find(dated.back().sortable + " (run 2)"), std::string::npos);
  const std::string metrics_file = folder + "/fleet.prom";
  ASSERT_EQ(run({"metrics", database, "-o", metrics_file}).status, 0);
  const std::map<std::string, std::string> timestamps = timestamps_by_host(read_text(metrics_file));
  ASSERT_EQ(timestamps.count("tz-node"), 1u) << read_text(metrics_file);
  EXPECT_EQ(timestamps.at("tz-node"), std::to_string(dated.back().epoch));
}

INSTANTIATE_TEST_SUITE_P(Table, Zones, testing::ValuesIn(zone_cases),
                         [](const testing::TestParamInfo<ZoneCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace lite_report
