// The frame's pieces that need no MPI run: number format, rate units, statistics, report groups, the
// result file's name and path, a result file that fails while it is written, and the join of a plan to
// its layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"
#include "layout/report_layout.h"
#include "report/read/name_info.h"

namespace {

using namespace frame;

// Writes `value` through put_line into a string stream, so a test sees the exact characters,
// trailing newline included.
std::string line_text(double value) {
  std::ostringstream out;
  put_line(out, value);
  return out.str();
}

// One number and the text it must print as, without the newline.
struct FormatCase {
  double value;
  const char* shown;
};

// Names a failing case by its expected text in gtest's output instead of by bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.shown; }

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

// Six significant digits in %g style: 53.687091 rounds to 53.6871, trailing zeros go (100.0 shows
// as 100), and the exponent form starts at 1e6 and below 1e-4, so 0.000123456 stays plain but
// 0.0000123456 becomes 1.23456e-05.
TEST_P(NumberFormat, SixSignificantDigitsInGeneralNotation) {
  EXPECT_EQ(line_text(GetParam().value), std::string(GetParam().shown) + "\n");
}

// Test names are built from the index, because the shown texts hold '.', '+' and '-', which gtest
// does not allow in a parameter name.
INSTANTIATE_TEST_SUITE_P(Examples, NumberFormat,
                         ::testing::Values(FormatCase{53.687091, "53.6871"}, FormatCase{2.5, "2.5"},
                                           FormatCase{100.0, "100"}, FormatCase{1234567.0, "1.23457e+06"},
                                           FormatCase{0.000123456, "0.000123456"},
                                           FormatCase{0.0000123456, "1.23456e-05"}, FormatCase{0.0, "0"}),
                         [](const ::testing::TestParamInfo<FormatCase>& test) {
                           return "case" + std::to_string(test.index);
                         });

TEST(RateUnits, MillionsDivideOnceGigaTwice) {
  // 134217728 executions in 2.5 s is 53687091.2 per second; millions divides by 1e6 to give
  // 53.6871, giga by 1e9 to give 0.0536871.
  const double rate = 134217728.0 / 2.5;
  EXPECT_EQ(line_text(layout::millions.scale(rate)), "53.6871\n");
  EXPECT_EQ(line_text(layout::giga.scale(rate)), "0.0536871\n");
  EXPECT_STREQ(layout::millions.text, " Millions Executions/sec.");
  EXPECT_STREQ(layout::giga.text, " Giga Executions/sec.");
}

// A worker result with a fixed name and one second; only the rank and the rate change between
// calls.
WorkerResult worker(int rank, double rate) { return {rank, "w", {1.0, rate}}; }

// Rates whose sum, mean and ratio tell the formulas apart: overall 90, N = 4, single rate 45. Dividing the
// overall rate by the mean (30) instead of the single rate would give 3, not 2; dividing by N instead of
// N − 1 would give a mean of 22.5, not 30.
TEST(Statistics, ImprovementAndMeanOverTheWorkers) {
  // Rank 0, the single-thread run, is not among the workers; its rate of 45 is passed to
  // improvement_ratio separately.
  const std::vector<WorkerResult> workers = {worker(1, 10.0), worker(2, 20.0), worker(3, 60.0)};
  const double overall = overall_rate(workers);
  EXPECT_EQ(overall, 90.0);
  EXPECT_EQ(improvement_ratio(overall, 45.0), 2.0);
  EXPECT_EQ(mean_per_worker(overall, 4), 30.0);
  EXPECT_TRUE(has_workers(4));
  // With N = 2 there is one worker, so the mean is the overall rate itself.
  EXPECT_EQ(mean_per_worker(20.0, 2), 20.0);
  EXPECT_FALSE(has_workers(1));
  // No workers sum to 0, and the ratio of that to a single rate is 0 as well.
  EXPECT_EQ(overall_rate({}), 0.0);
  EXPECT_EQ(improvement_ratio(overall_rate({}), 45.0), 0.0);
}

// The rates are added in rank order from 0: 1 is lost against 1e100 first, so the sum is 0; added from the
// last rank, or the large ones first, the sum would be 1.
TEST(Statistics, TheOverallRateAddsInRankOrder) {
  // From rank 1: 1 + 1e100 rounds to 1e100, minus 1e100 leaves 0.
  EXPECT_EQ(overall_rate({worker(1, 1.0), worker(2, 1e100), worker(3, -1e100)}), 0.0);
  // Here the two large rates cancel first, so the 1 survives.
  EXPECT_EQ(overall_rate({worker(1, 1e100), worker(2, -1e100), worker(3, 1.0)}), 1.0);
}

TEST(Statistics, MegabytesPerSecondUseMebibytes) {
  // 16777216 bytes × 32 over 1048576 bytes per MiB is 512; 1000000 × 16 / 1048576 is 15.2588, not
  // 16 as decimal megabytes would give.
  EXPECT_EQ(megabytes_per_second(16777216.0, 32), 512.0);
  EXPECT_EQ(line_text(megabytes_per_second(1000000.0, 16)), "15.2588\n");
}

TEST(ReportGroups, EachGroupGoesWhollyToTheConsoleThenToTheFile) {
  std::ostringstream console, file;
  ReportWriter report(console, file);
  int calls = 0;
  // The callback runs once per stream, console first, and gets the stream it must write to.
  report.group([&](std::ostream& out, Stream stream) {
    ++calls;
    EXPECT_EQ(&out, stream == Stream::console_log ? static_cast<std::ostream*>(&console) : &file);
    EXPECT_EQ(stream == Stream::console_log ? 1 : 2, calls);
    put_line(out, "first");
    put_line(out, stream == Stream::console_log ? "console" : "file");
  });
  // Adds an empty line to both streams, closing each with "\n\n".
  report.empty();
  EXPECT_EQ(console.str(), "first\nconsole\n\n");
  EXPECT_EQ(file.str(), "first\nfile\n\n");
  EXPECT_FALSE(report.file_failed());
}

// A file that takes `room` characters and then fails as a full disk does.
class FullDisk : public std::streambuf {
 public:
  // `room` is how many characters are accepted before every further one fails.
  explicit FullDisk(std::size_t room) : room_(room) {}

 protected:
  // No put area is ever set, so each character written reaches overflow one at a time.
  int overflow(int ch) override {
    if (room_ == 0) {
      // Setting errno before returning eof is what lets a writer read back ENOSPC as the reason.
      errno = ENOSPC;
      return traits_type::eof();
    }
    --room_;
    return ch;
  }

 private:
  std::size_t room_;
};

TEST(ReportGroups, AFailedFileWriteIsRememberedWithItsReasonWhileTheConsoleGoesOn) {
  std::ostringstream console;
  // Eight characters of room: "fits\n" takes five, "does not fit\n" runs out after three more.
  FullDisk disk(8);
  std::ostream file(&disk);
  ReportWriter report(console, file);
  report.line("fits");
  EXPECT_FALSE(report.file_failed());
  report.line("does not fit");
  // A line after the failure still reaches the console, and the file error stays reported.
  report.line("after");
  EXPECT_TRUE(report.file_failed());
  EXPECT_EQ(report.file_error(), ENOSPC);
  EXPECT_EQ(console.str(), "fits\ndoes not fit\nafter\n");
}

struct NameCase {
  const char* pattern;
  const char* processor;
  const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.processor; }

class ResultFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResultFileName, ZoneDateWithItsNewlineAndProcessorName) {
  const NameCase& c = GetParam();
  // The date text carries the trailing newline that asctime gives, and the composed name keeps it,
  // so the name spans two lines.
  EXPECT_EQ(compose_result_file_name(c.pattern, "CET", "Tue Dec 15 04:01:58 2026\n", c.processor),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ResultFileName,
    ::testing::Values(
        NameCase{"results_processors_lite_mac_clusters @ %s time %s @ %s.txt", "node7",
                 "results_processors_lite_mac_clusters @ CET time Tue Dec 15 04:01:58 2026\n @ node7.txt"},
        NameCase{"results_memory_lite_mac_clusters %s time %s @ %s.txt", "node7",
                 "results_memory_lite_mac_clusters CET time Tue Dec 15 04:01:58 2026\n @ node7.txt"},
        NameCase{"r %s %s @ %s.txt", "rack/2/node7", "r CET Tue Dec 15 04:01:58 2026\n @ rack_2_node7.txt"}),
    [](const ::testing::TestParamInfo<NameCase>& test) { return "case" + std::to_string(test.index); });

// Dates around the ends of months and years, single-digit days, midnight and the last second of a day,
// and a year of fewer than four digits.
struct DateCase {
  // Calendar values as written: month 1 to 12, full year.
  int year, month, day, hour, minute, second;
};

void PrintTo(const DateCase& c, std::ostream* out) {
  *out << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
}

// The broken-down time of a date, its day of the week and of the year filled in as localtime fills them.
std::tm broken_down(const DateCase& c) {
  std::tm fields{};
  fields.tm_year = c.year - 1900;
  fields.tm_mon = c.month - 1;
  fields.tm_mday = c.day;
  fields.tm_hour = c.hour;
  fields.tm_min = c.minute;
  fields.tm_sec = c.second;
  // timegm reads the fields as UTC; gmtime_r then fills in tm_wday and tm_yday from the resulting
  // time.
  const std::time_t time = timegm(&fields);
  std::tm filled{};
  gmtime_r(&time, &filled);
  return filled;
}

class ResultFileDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ResultFileDate, IsAsctimesTextByteForByte) {
  const std::tm fields = broken_down(GetParam());
  // asctime is the reference for the whole text, its newline included.
  EXPECT_EQ(result_file_date_text(fields), std::asctime(&fields));
}

// lite_report finds the date in the name the program composed and reads it with the same layout.
TEST_P(ResultFileDate, ReadsBackFromTheNameToTheSameTime) {
  std::tm written = broken_down(GetParam());
  // Zone "CET" and host "node-1" go into the name, so the reader's fields can be checked against
  // them.
  const std::string name = compose_result_file_name(layout::memory_lite.result_file_pattern, "CET",
                                                    result_file_date_text(written).c_str(), "node-1");
  const lite_report::NameInfo info =
      lite_report::read_name_info(name, layout::memory_lite.result_file_pattern);
  ASSERT_TRUE(info.date.has_value()) << name;
  EXPECT_EQ(info.time_zone, "CET");
  EXPECT_EQ(info.coordinator_host, "node-1");
  std::tm read{};
  // strptime must consume the whole date text; a non-null end that is not at the terminator would
  // mean leftover characters.
  const char* end = strptime(info.date->c_str(), layout::result_file_date, &read);
  ASSERT_NE(end, nullptr) << *info.date;
  EXPECT_EQ(*end, '\0') << *info.date;
  // Comparing through timegm checks the whole instant, and the weekday is checked on its own.
  EXPECT_EQ(timegm(&read), timegm(&written)) << *info.date;
  EXPECT_EQ(read.tm_wday, written.tm_wday) << *info.date;
}

// 1970-01-01 is time zero; 2038-01-19 03:14:08 is one second past 2^31 − 1 seconds; 999 and 9999
// test years of three and four digits.
INSTANTIATE_TEST_SUITE_P(Dates, ResultFileDate,
                         ::testing::Values(DateCase{2026, 12, 1, 10, 0, 0}, DateCase{2026, 12, 15, 4, 1, 58},
                                           DateCase{2026, 1, 9, 0, 0, 0}, DateCase{2027, 2, 28, 23, 59, 59},
                                           DateCase{2028, 2, 29, 12, 30, 5},
                                           DateCase{1999, 12, 31, 23, 59, 59}, DateCase{2000, 1, 1, 0, 0, 0},
                                           DateCase{1970, 1, 1, 0, 0, 0}, DateCase{2038, 1, 19, 3, 14, 8},
                                           DateCase{999, 7, 4, 9, 5, 7}, DateCase{9999, 12, 31, 23, 59, 59}));

TEST(ResultFileName, TheLongestProcessorNameIsKeptWhole) {
  const std::string name(255, 'n');
  // Empty zone and date leave the name alone: all 255 characters must come back uncut.
  EXPECT_EQ(compose_result_file_name("%s%s%s", "", "", name.c_str()), name);
}

TEST(FilePath, DirectorySlashName) {
  EXPECT_EQ(compose_filepath("/home/runs", "r.txt"), "/home/runs/r.txt");
  // A directory of 5001 characters is joined whole, with one slash between it and the file name.
  const std::string deep = "/" + std::string(5000, 'd');
  EXPECT_EQ(compose_filepath(deep, "r.txt"), deep + "/r.txt");
}

TEST(Messages, ANewlineIsShownAsBackslashN) {
  // Only the newline is escaped; the text is otherwise kept as it is.
  EXPECT_EQ(escape_newlines("a 2026\n @ b.txt"), "a 2026\\n @ b.txt");
  // The name is what follows the last slash, or the whole text when there is none.
  EXPECT_EQ(program_name_of("/usr/bin/memory_lite"), "memory_lite");
  EXPECT_EQ(program_name_of("processors_lite"), "processors_lite");
}

// A layout of three phases, the middle one run by the workers alone.
constexpr layout::PhaseLayout three_phases[] = {
    {"first", "First.", layout::millions, true, layout::both(texts::system_spent), texts::overall_It_was,
     layout::both(texts::millions_executions), 0, 0, 0},
    {"workers_only", "Workers only.", layout::millions, false, layout::both(texts::system_spent),
     texts::overall_It_was, layout::both(texts::millions_executions), 0, 0, 0},
    {"last", "Last.", layout::millions, true, layout::both(texts::system_spent), texts::overall_It_was,
     layout::both(texts::millions_executions), 0, 0, 0}};
// The phase count 3 matches the three_phases array; the layouts the tests use give 1 with a
// one-phase array.
constexpr layout::ProgramLayout three_phase_program{"three_phase",
                                                    {"console title", "file title"},
                                                    0,
                                                    "r %s %s %s.txt",
                                                    layout::PlanForm::phase_by_phase,
                                                    three_phases,
                                                    3,
                                                    {0, 0, 0},
                                                    10};

// A run that does nothing; join_plan only checks whether a run is present, so its figures do not
// matter.
SecondsAndRate no_run(const Run&) { return {1, 1}; }

// The worker run is always given; the single-thread run only when `single` is true, otherwise
// null.
PhaseRuns runs(const char* key, bool single) { return {key, single ? no_run : nullptr, no_run}; }

TEST(PlanJoin, RowsAreJoinedByKeyInTheLayoutsOrder) {
  const std::vector<PhaseRuns> plan = {runs("last", true), runs("first", true), runs("workers_only", false)};
  const std::vector<const PhaseRuns*> joined = join_plan(three_phase_program, plan);
  ASSERT_EQ(joined.size(), 3u);
  // The result is pointers into `plan`, ordered as the layout lists its phases: first,
  // workers_only, last.
  EXPECT_EQ(joined[0], &plan[1]);
  EXPECT_EQ(joined[1], &plan[2]);
  EXPECT_EQ(joined[2], &plan[0]);
}

struct MismatchCase {
  const char* what;
  std::vector<PhaseRuns> plan;
  const char* message;
};

void PrintTo(const MismatchCase& c, std::ostream* out) { *out << c.what; }

class PlanMismatches : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(PlanMismatches, AreFoundWithAMessageThatNamesThePhase) {
  try {
    // join_plan should throw PlanMismatch; FAIL is reached only when it returns normally.
    join_plan(three_phase_program, GetParam().plan);
    FAIL() << "the plan was taken";
  } catch (const PlanMismatch& mismatch) {
    EXPECT_STREQ(mismatch.what(), GetParam().message);
  }
}

// Each case breaks one rule: a phase missing, a misspelt key ("lats"), a phase given twice, a
// single-thread run missing or extra against the layout's flag, or a null worker run.
INSTANTIATE_TEST_SUITE_P(
    Faults, PlanMismatches,
    ::testing::Values(
        MismatchCase{"a phase without runs",
                     {runs("first", true), runs("last", true)},
                     "the plan has no runs for phase \"workers_only\""},
        MismatchCase{"a key the layout lacks",
                     {runs("first", true), runs("workers_only", false), runs("lats", true)},
                     "the plan has runs for \"lats\", which three_phase's layout has no phase of"},
        MismatchCase{
            "a phase given twice",
            {runs("first", true), runs("workers_only", false), runs("last", true), runs("first", true)},
            "the plan gives the runs of phase \"first\" twice"},
        MismatchCase{"a missing single-thread run",
                     {runs("first", false), runs("workers_only", false), runs("last", true)},
                     "phase \"first\" has a single-thread run in the layout but none in the plan"},
        MismatchCase{"a single-thread run the layout has no place for",
                     {runs("first", true), runs("workers_only", true), runs("last", true)},
                     "phase \"workers_only\" has no single-thread run in the layout, but one in the plan"},
        MismatchCase{"a missing worker run",
                     {runs("first", true), runs("workers_only", false), {"last", no_run, nullptr}},
                     "phase \"last\" has no worker run"}));

}  // namespace
