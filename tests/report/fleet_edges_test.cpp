// The fleet commands where the sample fixtures never go: runs on the edges of a week and under zones far
// from UTC, a host that ran twice in one week, an owner's command given twice, a copy into a database that
// already holds a retirement, a copy that fails halfway, and the page's grouping at its boundaries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixtures.h"
#include "fleet_sample.h"
#include "sqlite_rows.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class FleetEdgesTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = report_test::fresh_test_folder("fleet-edges");
    database_ = path("fleet.db");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // The result file of `run` in a folder of its own.
  std::string write_run(const fleet_sample::SampleRun& run) {
    const std::string folder = path("run" + std::to_string(written_++));
    fs::create_directories(folder);
    return fleet_sample::write_result_file(run, folder);
  }

  CommandOutcome store(const std::vector<fleet_sample::SampleRun>& runs, const std::string& database) {
    std::vector<std::string> command{"store", database};
    for (const auto& run : runs) command.push_back(write_run(run));
    return run(command);
  }

  fs::path folder_;
  std::string database_;
  int written_ = 0;
};

// A node's own weekly job: the node is its coordinator and only worker; `seconds` 2.5 is the fleet's pace.
// The file's text holds no date: two jobs of one node need different seconds, else the second is the
// same bytes and store keeps the first only.
fleet_sample::SampleRun node_job(const std::string& host, const std::string& date, double seconds = 2.5) {
  return {date, host, {host}, {seconds}, 2.5};
}

// Each LAG line of drift as "host|week|peers": the host, the Monday of its week and how many hosts the
// median was taken of.
std::multiset<std::string> lags_of(const std::string& drift) {
  std::multiset<std::string> lags;
  for (const std::string& line : lines_starting(drift, "LAG ")) {
    const std::string host = line.substr(4, line.find(':') - 4);
    const std::size_t hosts = line.find(" hosts in the week of ");
    const std::size_t of = line.rfind(" of ", hosts);
    const std::string peers = line.substr(of + 4, hosts - of - 4);
    const std::string week = line.substr(hosts + 22, 10);
    lags.insert(host + '|' + week + '|' + peers);
  }
  return lags;
}

// ---- the edges of a week ----

// Three nodes' own jobs of one week, node-c's 30 % slower than the others'; where all three fall in one
// Monday-to-Sunday week node-c lags its peers in each of the three phases, and where node-c's job falls
// in another week it has no peers and is not judged.
struct WeekCase {
  const char* name;
  const char* node_a;
  const char* node_b;
  const char* node_c;
  const char* week;  // node-c's week where it lags, else "" (no peers)
};

const WeekCase week_cases[] = {
    {"MondayToSunday", "Mon Dec 21 00:00:00 2026", "Wed Dec 23 12:00:00 2026", "Sun Dec 27 23:59:59 2026",
     "2026-12-21"},
    {"SundayToMonday", "Sun Dec 27 23:59:59 2026", "Sat Dec 26 08:00:00 2026", "Mon Dec 21 00:00:00 2026",
     "2026-12-21"},
    {"TheSundayBefore", "Mon Dec 21 00:00:00 2026", "Tue Dec 22 10:00:00 2026", "Sun Dec 20 23:59:59 2026",
     ""},
    {"TheMondayAfter", "Sun Dec 27 23:59:59 2026", "Sat Dec 26 10:00:00 2026", "Mon Dec 28 00:00:00 2026",
     ""},
    {"AcrossTheNewYear", "Mon Dec 28 00:00:01 2026", "Thu Dec 31 23:00:00 2026", "Sun Jan  3 23:59:59 2027",
     "2026-12-28"},
    {"AcrossALeapDay", "Mon Feb 28 09:00:00 2028", "Tue Feb 29 09:00:00 2028", "Sun Mar  5 21:00:00 2028",
     "2028-02-28"},
    {"AcrossTheSummerTimeChange", "Mon Mar 23 09:00:00 2026", "Sat Mar 28 09:00:00 2026",
     "Sun Mar 29 02:30:00 2026", "2026-03-23"},
};

// Zones whose day differs most from UTC's (+14 and −11 hours all year), one with a half hour and summer
// time, and one whose summer time began on 29 March 2026: the run's time is the wall-clock time its name
// gives, whichever zone lite_report runs in.
const char* const zones[] = {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/St_Johns",
                             "Europe/Berlin"};

class WeekEdges : public FleetEdgesTest,
                  public testing::WithParamInterface<std::tuple<WeekCase, const char*>> {};

TEST_P(WeekEdges, PeersAreTheRunsOfTheSameMondayToSundayWeek) {
  const auto& [week_case, zone] = GetParam();
  const ZoneSetting zone_setting(zone);
  ASSERT_EQ(store({node_job("node-a", week_case.node_a), node_job("node-b", week_case.node_b),
                   node_job("node-c", week_case.node_c, 2.5 / 0.7)},
                  database_)
                .status,
            0);
  const CommandOutcome drift = run({"drift", database_});
  std::multiset<std::string> expected;
  if (*week_case.week != '\0') {
    for (int phase = 0; phase < 3; ++phase) expected.insert(std::string("node-c|") + week_case.week + "|3");
  }
  EXPECT_EQ(lags_of(drift.out), expected) << drift.out;
  EXPECT_EQ(drift.status, expected.empty() ? 0 : exit_findings) << drift.out;
  // The metrics say the same: lagging where it has peers, no lag line at all where it has none.
  ASSERT_EQ(run({"metrics", database_, "--host", "node-c", "-o", path("node-c.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("node-c.prom"));
  EXPECT_EQ(lines_starting(metrics, "lite_lagging{").size(), expected.size()) << metrics;
  for (const std::string& line : lines_starting(metrics, "lite_lagging{"))
    EXPECT_EQ(line.back(), '1') << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, WeekEdges,
                         testing::Combine(testing::ValuesIn(week_cases), testing::ValuesIn(zones)),
                         [](const testing::TestParamInfo<WeekEdges::ParamType>& test) {
                           std::string zone = std::get<1>(test.param);
                           for (char& c : zone)
                             if (c == '/') c = '_';
                           return std::string(std::get<0>(test.param).name) + "_" + zone;
                         });

// A file whose name holds no date is dated by its modification time in the zone lite_report runs in: the
// same moment, a Sunday evening in UTC, is a Monday on Kiritimati and a Sunday in Pago Pago, and its week
// follows.
struct ModificationCase {
  const char* zone;
  const char* local_time;  // of 2026-12-20 10:30:00 UTC
  const char* week;        // where node-c lags, else ""
};

const ModificationCase modification_cases[] = {
    {"UTC", "2026-12-20 10:30:00", ""},
    {"Pacific/Kiritimati", "2026-12-21 00:30:00", "2026-12-21"},
    {"Pacific/Pago_Pago", "2026-12-19 23:30:00", ""},
};

class ModificationTime : public FleetEdgesTest, public testing::WithParamInterface<ModificationCase> {};

TEST_P(ModificationTime, DatesTheRunInTheZoneItIsStoredInAndSoItsWeek) {
  const ZoneSetting zone_setting(GetParam().zone);
  ASSERT_EQ(
      store({node_job("node-a", "Mon Dec 21 10:00:00 2026"), node_job("node-b", "Tue Dec 22 10:00:00 2026")},
            database_)
          .status,
      0);
  const std::string undated = path("node-c.txt");
  {
    std::ofstream file(undated, std::ios::binary);
    file << fleet_sample::result_text(node_job("node-c", "", 2.5 / 0.7));
  }
  const std::time_t moment = 1797762600;  // 2026-12-20 10:30:00 UTC
  const struct utimbuf times { moment, moment };
  ASSERT_EQ(utime(undated.c_str(), &times), 0);
  ASSERT_EQ(run({"store", database_, undated}).status, 0);
  EXPECT_EQ(query(database_, "SELECT run_time, local_time FROM runs WHERE run_id = 3"),
            "2026-12-20 10:30:00|" + std::string(GetParam().local_time) + "\n");
  std::multiset<std::string> expected;
  if (*GetParam().week != '\0') {
    for (int phase = 0; phase < 3; ++phase) expected.insert(std::string("node-c|") + GetParam().week + "|3");
  }
  EXPECT_EQ(lags_of(run({"drift", database_}).out), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModificationTime, testing::ValuesIn(modification_cases),
                         [](const testing::TestParamInfo<ModificationCase>& test) {
                           std::string zone = test.param.zone;
                           for (char& c : zone)
                             if (c == '/') c = '_';
                           return zone;
                         });

// ---- a host with two runs in one week ----

// node-c ran twice in the week: its later run stands for it among its peers, whatever the order they were
// stored in, and it is one peer, not two. Beside it node-a and node-b run at the fleet's pace and node-d
// 8 % slower (a rate of 0.926 of theirs), judged within 7 %. Where node-c's re-run is at the fleet's pace
// the week's median is 1 and node-d lags; where its re-run is slow (0.6, which drifts from its first run)
// the median of 0.6, 0.926, 1 and 1 is 0.963 and node-d lies within 7 % of it. Either of node-c's runs
// standing in for the other, or both counting, turns node-d's verdict.
struct RerunCase {
  const char* name;
  double first_seconds;   // node-c's earlier run of the week
  double second_seconds;  // its re-run, later the same week
  bool store_rerun_first;
  bool node_d_lags;
};

const RerunCase rerun_cases[] = {
    {"SlowRunThenRerun", 2.5 / 0.6, 2.5, false, true},
    {"SlowRunThenRerunStoredFirst", 2.5 / 0.6, 2.5, true, true},
    {"RunThenSlowRerun", 2.5, 2.5 / 0.6, false, false},
    {"RunThenSlowRerunStoredFirst", 2.5, 2.5 / 0.6, true, false},
};

class Rerun : public FleetEdgesTest, public testing::WithParamInterface<RerunCase> {};

TEST_P(Rerun, TheHostsLatestRunOfTheWeekStandsAmongItsPeers) {
  const RerunCase& rerun = GetParam();
  std::vector<fleet_sample::SampleRun> runs{node_job("node-a", "Mon Dec 21 10:00:00 2026"),
                                            node_job("node-b", "Mon Dec 21 10:01:00 2026"),
                                            node_job("node-d", "Mon Dec 21 10:03:00 2026", 2.5 * 1.08)};
  const fleet_sample::SampleRun first = node_job("node-c", "Tue Dec 22 08:00:00 2026", rerun.first_seconds);
  const fleet_sample::SampleRun second = node_job("node-c", "Thu Dec 24 16:00:00 2026", rerun.second_seconds);
  runs.push_back(rerun.store_rerun_first ? second : first);
  runs.push_back(rerun.store_rerun_first ? first : second);
  ASSERT_EQ(store(runs, database_).status, 0);
  const CommandOutcome drift = run({"drift", database_, "--tolerance", "7"});
  std::multiset<std::string> expected;
  for (int phase = 0; phase < 3 && rerun.node_d_lags; ++phase) expected.insert("node-d|2026-12-21|4");
  EXPECT_EQ(lags_of(drift.out), expected) << drift.out;
  // The slow re-run drifts from node-c's first run of the week.
  const std::vector<std::string> drifts = lines_starting(drift.out, "DRIFT node-c: ");
  EXPECT_EQ(drifts.size(), rerun.node_d_lags ? 0u : 3u) << drift.out;
  for (const std::string& line : drifts)
    EXPECT_NE(line.find(" 2026-12-24 16:00:00 "), std::string::npos) << line;
  // The page's rows for node-c are its re-run's.
  ASSERT_EQ(run({"html", database_, "--tolerance", "7", "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  EXPECT_EQ(count_of(page, "2026-12-24 16:00:00 (run "), 3u);
  EXPECT_EQ(count_of(page, "2026-12-22 08:00:00 (run "), 0u);
  EXPECT_EQ(count_of(page, "lags its peers</td></tr>"), rerun.node_d_lags ? 3u : 0u) << page;
}

INSTANTIATE_TEST_SUITE_P(Cases, Rerun, testing::ValuesIn(rerun_cases),
                         [](const testing::TestParamInfo<RerunCase>& test) { return test.param.name; });

// ---- an owner's command given twice ----

// Retired once long ago and again now: the later retirement stands, so that a run dated between the two,
// stored only now, leaves the host retired; one dated after both brings it back.
TEST_F(FleetEdgesTest, RetiringAgainMovesTheRetirementToTheLaterDate) {
  ASSERT_EQ(
      store({node_job("node-a", "Mon Dec  7 10:00:00 2026"), node_job("node-c", "Mon Dec  7 10:01:00 2026")},
            database_)
          .status,
      0);
  ASSERT_EQ(run({"retire", database_, "node-c"}).status, 0);
  execute(database_, "UPDATE retired_hosts SET retired_at = '2020-01-01 00:00:00'");
  const CommandOutcome again = run({"retire", database_, "node-c"});
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string now = again.out.substr(again.out.find(" as of ") + 7, 19);
  EXPECT_EQ(query(database_, "SELECT host, retired_at FROM retired_hosts"), "node-c|" + now + "\n");
  ASSERT_EQ(store({node_job("node-c", "Tue Jun  2 10:00:00 2026", 2.51)}, database_).status, 0);
  EXPECT_EQ(query(database_, "SELECT retired_at FROM retired_hosts WHERE host = 'node-c'"), now + "\n");
  ASSERT_EQ(store({node_job("node-c", "Tue Jun  4 10:00:00 2052", 2.52)}, database_).status, 0);
  EXPECT_EQ(query(database_, "SELECT count(*) FROM retired_hosts"), "0\n");
}

// A copy into a database that holds a retirement of its own: the later of the two retirements stands. A
// run of the host that the target stored before the copy, dated after the copied retirement, does not undo
// it: as with retire, only a run stored after a retirement brings a host back.
struct CopyRetirementCase {
  const char* name;
  const char* source_retired;  // node-c's retirement in the source
  const char* target_retired;  // in the target, "" for none
  const char* target_run;      // a run of node-c that only the target holds, "" for none
  const char* stands;          // node-c's retirement in the target after the copy, "" for none
};

const CopyRetirementCase copy_retirement_cases[] = {
    {"TheTargetsIsLater", "2027-01-10 00:00:00", "2027-03-01 00:00:00", "", "2027-03-01 00:00:00"},
    {"TheSourcesIsLater", "2027-03-01 00:00:00", "2027-01-10 00:00:00", "", "2027-03-01 00:00:00"},
    {"OnlyTheSourceRetired", "2027-01-10 00:00:00", "", "", "2027-01-10 00:00:00"},
    {"TheTargetRanItSince", "2027-01-10 00:00:00", "", "Tue Feb  2 10:00:00 2027", "2027-01-10 00:00:00"},
    {"TheTargetRanItBefore", "2027-01-10 00:00:00", "", "Tue Jan  5 10:00:00 2027", "2027-01-10 00:00:00"},
};

class CopyRetirement : public FleetEdgesTest, public testing::WithParamInterface<CopyRetirementCase> {};

TEST_P(CopyRetirement, TheLaterRetirementStands) {
  const CopyRetirementCase& copy = GetParam();
  const std::string source = path("source.db");
  const std::vector<fleet_sample::SampleRun> shared{node_job("node-a", "Mon Dec  7 10:00:00 2026"),
                                                    node_job("node-c", "Mon Dec  7 10:01:00 2026")};
  ASSERT_EQ(store(shared, source).status, 0);
  ASSERT_EQ(run({"retire", source, "node-c"}).status, 0);
  execute(source, std::string("UPDATE retired_hosts SET retired_at = '") + copy.source_retired + "'");
  ASSERT_EQ(store(shared, database_).status, 0);
  if (*copy.target_run != '\0') {
    ASSERT_EQ(store({node_job("node-c", copy.target_run, 2.53)}, database_).status, 0);
  }
  if (*copy.target_retired != '\0') {
    ASSERT_EQ(run({"retire", database_, "node-c"}).status, 0);
    execute(database_, std::string("UPDATE retired_hosts SET retired_at = '") + copy.target_retired + "'");
  }
  const CommandOutcome copied = run({"copy", source, database_});
  ASSERT_EQ(copied.status, 0) << copied.err;
  const std::string stands = *copy.stands != '\0' ? std::string("node-c|") + copy.stands + "\n" : "";
  EXPECT_EQ(query(database_, "SELECT host, retired_at FROM retired_hosts"), stands);
  // A second copy changes nothing.
  ASSERT_EQ(run({"copy", source, database_}).status, 0);
  EXPECT_EQ(query(database_, "SELECT host, retired_at FROM retired_hosts"), stands);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyRetirement, testing::ValuesIn(copy_retirement_cases),
                         [](const testing::TestParamInfo<CopyRetirementCase>& test) {
                           return test.param.name;
                         });

// ---- a failing copy's message ----

// The target refuses its 1002nd run (a trigger of its own), after a first batch of 1000 runs was committed
// and one run of the second batch stored: copy fails naming the count of runs it stored, which is what the
// target holds beyond the two it held before; the run of the failed batch is not among them.
TEST_F(FleetEdgesTest, AFailingCopySaysHowManyRunsTheTargetHolds) {
  const std::string source = path("source.db");
  std::vector<fleet_sample::SampleRun> runs;
  std::tm first{};
  first.tm_year = 2026 - 1900;
  first.tm_mon = 0;
  first.tm_mday = 5;
  first.tm_hour = 10;
  const std::time_t start = timegm(&first);
  for (int job = 0; job < 1004; ++job) {
    const std::time_t time = start + static_cast<std::time_t>(job) * 3600;
    std::tm fields{};
    gmtime_r(&time, &fields);
    char date[40];
    std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &fields);
    runs.push_back(node_job("node-" + std::to_string(job % 7), date, 2.5 + 0.001 * job));
  }
  ASSERT_EQ(store(runs, source).status, 0);
  // Each run's seconds differ, so that no two files are the same bytes.
  // The target already holds two of the source's runs: copy does not count them as stored.
  ASSERT_EQ(store({runs[3], runs[500]}, database_).status, 0);
  execute(database_,
          "CREATE TRIGGER refuse_later_runs BEFORE INSERT ON runs WHEN (SELECT count(*) FROM runs) >= 1001"
          " BEGIN SELECT RAISE(ABORT, 'the target is full'); END");
  const CommandOutcome copied = run({"copy", source, database_});
  EXPECT_EQ(copied.status, exit_error);
  EXPECT_NE(copied.err.find("the target is full"), std::string::npos) << copied.err;
  const std::string held = query(database_, "SELECT count(*) FROM runs");
  EXPECT_EQ(held, "1000\n");
  // The target held 2 of them before: the copy stored 998 of the first batch; the later ones are not.
  EXPECT_NE(copied.err.find("; 998 runs of "), std::string::npos) << copied.err;
  EXPECT_EQ(std::stoi(held) - 2, 998);
}

// ---- the page's grouping at its boundaries ----

// processors_lite's phases that keep a history per host, by key and by the heading the page shows.
struct StreamingPhase {
  const char* key;
  const char* heading;
};
const StreamingPhase streaming_phases[] = {{"float_streaming", "Float Streaming."},
                                           {"integer_streaming", "Integer Streaming."},
                                           {"logic_streaming", "Logic Streaming."}};

// The phases in which each slow host is slow, by key: one entry per slow host.
using SlowPhases = std::vector<std::vector<std::string>>;

// `hosts` slow hosts, each slow in every streaming phase.
SlowPhases slow_in_every_phase(std::size_t hosts) {
  std::vector<std::string> keys;
  for (const StreamingPhase& phase : streaming_phases) keys.push_back(phase.key);
  return SlowPhases(hosts, keys);
}

std::string host_name(std::size_t number) { return "node-" + std::to_string(number); }

// Four weekly runs of `hosts` hosts node-1, node-2, ...; in the last week the last hosts, one for each entry
// of `slow` (the last host for its last entry), are half as slow again in the phases of their entry: they
// drift there, and where only the last week is stored they lag their peers there.
std::vector<fleet_sample::SampleRun> fleet_with_slow(std::size_t hosts, const SlowPhases& slow) {
  std::vector<std::string> names;
  for (std::size_t host = 1; host <= hosts; ++host) names.push_back(host_name(host));
  auto runs = fleet_sample::weekly_runs(4, names, hosts, 1);
  for (std::size_t entry = 0; entry < slow.size(); ++entry) {
    for (const std::string& phase : slow[entry])
      runs.back().phase_slowdowns[hosts - slow.size() + entry][phase] = 1.5;
  }
  return runs;
}

// Up to eight drifting hosts of a phase each have a line of their own; from the ninth on they are a band.
struct ChartCase {
  std::size_t drifting;
  std::size_t lines;
  bool drifting_band;
};

class ChartGrouping : public FleetEdgesTest, public testing::WithParamInterface<ChartCase> {};

TEST_P(ChartGrouping, EightDriftingHostsAreLinesAndNineABand) {
  ASSERT_EQ(store(fleet_with_slow(12, slow_in_every_phase(GetParam().drifting)), database_).status, 0);
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  EXPECT_EQ(count_of(page, "<g class=\"host\" data-host="), 3 * GetParam().lines);
  EXPECT_EQ(count_of(page, "band drifting-band"), GetParam().drifting_band ? 3u : 0u);
  EXPECT_EQ(count_of(page, "<tr class=\"drifting\""), 3 * GetParam().drifting);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartGrouping, testing::Values(ChartCase{8, 8, false}, ChartCase{9, 0, true}),
                         [](const testing::TestParamInfo<ChartCase>& test) {
                           return std::to_string(test.param.drifting) + "Drifting";
                         });

// The drifts and lags at the top: up to eight host and phase pairs are listed one a line, from the ninth
// on they are grouped a line per phase, whether the pairs are spread over the phases or all in one. Of 20
// hosts at most nine are slow in a phase, so that the others' median stays the fleet's pace and every slow
// host lags its peers; no week has most hosts drift, so no drift is taken for a change common to them.
struct ListCase {
  const char* name;
  SlowPhases slow;
};

const ListCase list_cases[] = {
    {"SixPairsOfTwoHosts", slow_in_every_phase(2)},
    {"EightPairsOverThreePhases",
     {{"float_streaming", "integer_streaming", "logic_streaming"},
      {"float_streaming", "integer_streaming", "logic_streaming"},
      {"float_streaming", "logic_streaming"}}},
    {"NinePairsOverThreePhases", slow_in_every_phase(3)},
    {"EightPairsInOnePhase", SlowPhases(8, {"integer_streaming"})},
    {"NinePairsInOnePhase", SlowPhases(9, {"integer_streaming"})},
};

// What the page lists: drifts, or lags where only the last week is stored.
struct ListKind {
  const char* name;
  bool lagging;
  const char* line_start;  // of drift's lines
  const char* listed;      // the start of a listed pair's line
  const char* grouped;     // the start of a phase's line where they are grouped
  const char* counted;     // after the count in the grouped list's heading
  const char* hosts_are;   // after the count of hosts in a phase's grouped line
};

const ListKind list_kinds[] = {
    {"Drifts", false, "DRIFT ", "<li class=\"drift\">", "<li class=\"drift-group\">", " drifts (",
     " drifting"},
    {"Lags", true, "LAG ", "<li class=\"lag\">", "<li class=\"lag-group\">", " lags (", " lagging"},
};

void PrintTo(const ListCase& list, std::ostream* out) { *out << list.name; }
void PrintTo(const ListKind& kind, std::ostream* out) { *out << kind.name; }

class ListGrouping : public FleetEdgesTest,
                     public testing::WithParamInterface<std::tuple<ListCase, ListKind>> {};

TEST_P(ListGrouping, UpToEightPairsAreListedAndMoreGroupedByPhase) {
  const auto& [list, kind] = GetParam();
  const std::size_t hosts = 20;
  auto runs = fleet_with_slow(hosts, list.slow);
  if (kind.lagging) runs.erase(runs.begin(), runs.end() - 1);
  ASSERT_EQ(store(runs, database_).status, 0);
  // The pairs as the listed lines name them, and per phase its slow hosts.
  std::multiset<std::string> pairs;
  std::map<std::string, std::size_t> slow_per_phase;
  for (std::size_t entry = 0; entry < list.slow.size(); ++entry) {
    for (const StreamingPhase& phase : streaming_phases) {
      if (std::find(list.slow[entry].begin(), list.slow[entry].end(), phase.key) == list.slow[entry].end())
        continue;
      pairs.insert("<b>" + host_name(hosts - list.slow.size() + entry + 1) + "</b>: " + phase.heading + " ");
      ++slow_per_phase[phase.key];
    }
  }
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(lines_starting(drift.out, kind.line_start).size(), pairs.size()) << drift.out;
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  std::multiset<std::string> listed;
  for (const std::string& line : lines_starting(page, kind.listed)) {
    const std::string pair = line.substr(std::string(kind.listed).size());
    listed.insert(pair.substr(0, pair.find('.') + 2));
  }
  const std::vector<std::string> groups = lines_starting(page, kind.grouped);
  if (pairs.size() <= 8) {
    EXPECT_EQ(listed, pairs) << page;
    EXPECT_TRUE(groups.empty()) << page;
    EXPECT_EQ(page.find(kind.counted), std::string::npos) << page;
    return;
  }
  EXPECT_TRUE(listed.empty()) << page;
  EXPECT_NE(page.find("<p>" + std::to_string(pairs.size()) + kind.counted), std::string::npos) << page;
  // A line per phase with slow hosts, in the phases' order, counting them.
  std::vector<std::string> expected_groups;
  for (const StreamingPhase& phase : streaming_phases) {
    if (slow_per_phase.count(phase.key) == 0) continue;
    expected_groups.push_back(std::string(kind.grouped) + "<a href=\"#processors_lite-" + phase.key +
                              "\">processors_lite: " + phase.heading + "</a>: " +
                              std::to_string(slow_per_phase[phase.key]) + " hosts" + kind.hosts_are);
  }
  ASSERT_EQ(groups.size(), expected_groups.size()) << page;
  for (std::size_t group = 0; group < groups.size(); ++group)
    EXPECT_EQ(groups[group].substr(0, expected_groups[group].size()), expected_groups[group]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListGrouping,
                         testing::Combine(testing::ValuesIn(list_cases), testing::ValuesIn(list_kinds)),
                         [](const testing::TestParamInfo<ListGrouping::ParamType>& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace lite_report
