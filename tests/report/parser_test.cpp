/*
 * Reads the report fixtures through the parser and checks the fields it yields, then feeds it
 * damaged copies of those fixtures and checks the ParseError it must throw: the line it names,
 * what it says was expected, and the "source:line: expected " opening of its message. Phase keys
 * are compared in order with the test side's phase tables, so a fixture and its table must list
 * the same phases. Each Damage case builds its copy from a fixture's text, and damaged_line works
 * out from the same text which line the error must point to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "memory_phases.h"
#include "processors_phases.h"
#include "report/read/result_parser.h"

namespace lite_report {
namespace {

using report_test::fixture_path;
using report_test::fixture_text;

// Goes through the fixture's path, so the name metadata comes from the fixture's own file name.
Report parse_fixture(const std::string& name) { return read_report_file(fixture_path(name)); }

// The keys in the order the parser produced the phases, for comparing with table_keys.
std::vector<std::string> phase_keys(const Report& report) {
  std::vector<std::string> keys;
  for (const Phase& phase : report.phases) keys.push_back(phase.key);
  return keys;
}

// The phase keys of a program's rows in the test side's phase tables, in order.
template <class Rows>
std::vector<std::string> table_keys(const Rows& rows) {
  // Rows may be any range whose rows carry a key, such as either program's phase table.
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.key);
  return keys;
}

// The frequency phase has no single run, improvement or workers, yet states an overall and a mean
// rate; 1.25 is 3.75/3.
TEST(ParseProcessors, ReadsEveryNumberOfAResultFile) {
  Report report = parse_fixture(report_test::processors_file_n4);
  EXPECT_EQ(report.program, Program::processors_lite);
  EXPECT_EQ(report.stream, Stream::result_file);
  EXPECT_EQ(report.process_count, 4);
  EXPECT_EQ(phase_keys(report), table_keys(processors_phases::phases));

  // phases[0] and phases[2] hold only because the key check above confirmed the table's order.
  const Phase& frequency = report.phases[0];
  EXPECT_EQ(frequency.unit, "Giga Executions/sec.");
  EXPECT_FALSE(frequency.single.has_value());
  EXPECT_FALSE(frequency.improvement.has_value());
  EXPECT_TRUE(frequency.workers.empty());
  EXPECT_EQ(frequency.overall_rate, 3.75);
  EXPECT_EQ(frequency.mean_rate, 1.25);

  const Phase& integer = report.phases[2];
  EXPECT_EQ(integer.heading, processors_phases::phase("integer_streaming").heading);
  EXPECT_EQ(integer.unit, "Millions Executions/sec.");
  // ASSERT before dereferencing single, and before indexing workers[2] below.
  ASSERT_TRUE(integer.single.has_value());
  EXPECT_EQ(integer.single->seconds, 3);
  EXPECT_EQ(integer.single->rate, 44.7392);
  ASSERT_EQ(integer.workers.size(), 3u);
  // workers[2] carries rank 3, so the stated ranks start at 1.
  EXPECT_EQ(integer.workers[2].rank, 3);
  EXPECT_EQ(integer.workers[2].host, "node-c");
  EXPECT_EQ(integer.workers[2].run.seconds, 6);
  EXPECT_EQ(integer.workers[2].run.rate, 22.3696);
  // These are the figures of the agreement cases: 110.405/44.7392 is 2.46774 and 110.405/3 is
  // 36.8016.
  EXPECT_EQ(integer.overall_rate, 110.405);
  EXPECT_EQ(integer.improvement, 2.46774);
  EXPECT_EQ(integer.mean_rate, 36.8016);
  EXPECT_FALSE(report.name_info.date.has_value()) << "a renamed file keeps no name metadata";
}

// A console log of one process has no workers and no mean in any phase, and its overall rate and
// the fourth phase's improvement are read as 0.
TEST(ParseProcessors, ReadsAConsoleLogOfASingleProcess) {
  Report report = parse_fixture(report_test::processors_console_n1);
  EXPECT_EQ(report.stream, Stream::console_log);
  EXPECT_EQ(report.process_count, 1);
  ASSERT_EQ(report.phases.size(), 4u);
  for (const Phase& phase : report.phases) {
    EXPECT_TRUE(phase.workers.empty()) << phase.key;
    EXPECT_FALSE(phase.mean_rate.has_value()) << phase.key;
    EXPECT_EQ(phase.overall_rate, 0) << phase.key;
  }
  EXPECT_EQ(report.phases[3].improvement, 0);
  // The console's closing line names the result file, and with it the run's metadata.
  EXPECT_EQ(report.name_info.time_zone, "CET");
  EXPECT_EQ(report.name_info.date, "Mon Mar  2 09:15:07 2026");
  EXPECT_EQ(report.name_info.coordinator_host, "head-0");
}

// The allocation phase states no overall MB/s, and the low-speed phase carries a mean unit unlike
// its rate unit; the mean MB/s, 488.727, is half the overall 977.455.
TEST(ParseMemory, ReadsTheFileLabelsOfEachPhase) {
  Report report = parse_fixture(report_test::memory_file_n3);
  EXPECT_EQ(report.program, Program::memory_lite);
  EXPECT_EQ(report.stream, Stream::result_file);
  EXPECT_EQ(phase_keys(report), table_keys(memory_phases::phases));

  const Phase& allocation = report.phases[0];
  EXPECT_EQ(allocation.unit, "Millions Allocations/sec.");
  EXPECT_FALSE(allocation.overall_mb_per_sec.has_value());
  EXPECT_EQ(allocation.workers[1].run.seconds, 0.62);

  const Phase& low = report.phases[1];
  EXPECT_EQ(low.unit, "Millions Executions/sec.");
  EXPECT_EQ(low.mean_unit, "Millions Allocations/sec.")
      << "the file states the low-speed mean in allocations";
  EXPECT_EQ(low.single->mb_per_sec, 512);
  EXPECT_EQ(low.workers[0].host, "node-a");
  EXPECT_EQ(low.workers[0].run.mb_per_sec, 465.455);
  EXPECT_EQ(low.overall_mb_per_sec, 977.455);
  EXPECT_EQ(low.mean_rate, 16.0146);
  EXPECT_EQ(low.mean_mb_per_sec, 488.727);
  EXPECT_EQ(report.phases[2].single->mb_per_sec, 1024);
}

// The console's mean unit keeps the doubled "Millions" as it is printed, and a worker that spent 0
// seconds leaves infinite rate, MB/s, overall rate and improvement, so "inf" must be read.
TEST(ParseMemory, ReadsTheConsoleLabelsAndInfiniteRates) {
  Report report = parse_fixture(report_test::memory_console_n2);
  EXPECT_EQ(report.stream, Stream::console_log);
  EXPECT_EQ(report.phases[1].mean_unit, "Millions Millions Executions/sec.");
  const Phase& high = report.phases[2];
  ASSERT_EQ(high.workers.size(), 1u);
  EXPECT_EQ(high.workers[0].run.seconds, 0);
  EXPECT_TRUE(std::isinf(high.workers[0].run.rate));
  EXPECT_TRUE(std::isinf(*high.workers[0].run.mb_per_sec));
  EXPECT_TRUE(std::isinf(high.overall_rate));
  EXPECT_TRUE(std::isinf(*high.improvement));
  EXPECT_EQ(report.name_info.coordinator_host, "head-0");
}

// A damaged copy of a fixture, and where and how the reader must object to it.
struct Damage {
  const char* label;
  const char* fixture;
  // replace_line swaps the first matching line for the replacement, delete_line drops it,
  // cut_after_line ends the text after it, cut_inside_line ends it halfway through it, append adds
  // the replacement at the end, replace_everywhere substitutes every occurrence, and whole makes
  // the replacement the entire text.
  enum Kind { replace_line, delete_line, cut_after_line, cut_inside_line, append, replace_everywhere, whole };
  Kind kind;
  const char* target;       // the first line holding this text is damaged (or the text replaced, or appended)
  const char* replacement;  // the new line or text
  int line_offset;          // the error stands this many lines after the damaged line
  const char* expected;     // a piece of what the message says was expected
};

// Only lines ended by '\n' are kept: text after the last newline is dropped, and text with no
// newline gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Line number of the first line that holds `target`, or 0.
int line_holding(const std::string& text, const std::string& target) {
  // Line numbers count from 1, so 0 can mean "not found".
  std::vector<std::string> lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (lines[index].find(target) != std::string::npos) return static_cast<int>(index) + 1;
  }
  return 0;
}

int damaged_line(const Damage& damage) {
  if (damage.kind == Damage::whole) return 1;
  const std::string original = fixture_text(damage.fixture);
  if (damage.kind == Damage::append) return static_cast<int>(split_lines(original).size()) + 1;
  const int line = line_holding(original, damage.target);
  return line == 0 ? 0 : line + damage.line_offset;
}

std::string damaged_text(const Damage& damage) {
  const std::string original = fixture_text(damage.fixture);
  const std::string target = damage.target;
  std::string text;
  switch (damage.kind) {
    case Damage::whole:
      return damage.replacement;
    case Damage::append:
      return original + damage.replacement;
    case Damage::replace_everywhere:
      text = original;
      // The next search starts one past the last hit, so a replacement that begins with the
      // target, as in windows_line_ends, is not matched again at the same place.
      for (std::size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + 1)) {
        text.replace(at, target.size(), damage.replacement);
      }
      return text;
    default:
      break;
  }
  // Only the first line holding the target is damaged; every later line is copied unchanged.
  bool damaged = false;
  for (const std::string& line : split_lines(original)) {
    if (damaged || line.find(target) == std::string::npos) {
      text += line + "\n";
      continue;
    }
    damaged = true;
    // delete_line adds nothing here, so the matching line is simply left out.
    if (damage.kind == Damage::replace_line) text += std::string(damage.replacement) + "\n";
    if (damage.kind == Damage::cut_after_line) return text + line + "\n";
    // Half the line's bytes and no newline, so the text ends in the middle of a line.
    if (damage.kind == Damage::cut_inside_line) return text + line.substr(0, line.size() / 2);
  }
  return text;
}

class DamagedReport : public testing::TestWithParam<Damage> {};

// The parse must fail, and the error must name the computed line, hold the case's expected text,
// and open its message with the source name, that line and "expected ".
TEST_P(DamagedReport, NamesTheFileTheLineAndWhatWasExpected) {
  const Damage& damage = GetParam();
  const int line = damaged_line(damage);
  ASSERT_GT(line, 0) << "the fixture has no line with the target";
  const std::string source = "damaged copy.txt";
  try {
    // parse_report is given the source name that the message must carry.
    parse_report(damaged_text(damage), source);
    FAIL() << "the damaged report was read without an error";
  } catch (const ParseError& error) {
    EXPECT_EQ(error.line(), line) << error.what();
    EXPECT_NE(error.expected().find(damage.expected), std::string::npos) << error.what();
    // rfind from position 0 only matches at the start, so this checks that the message begins with
    // that text.
    EXPECT_EQ(std::string(error.what()).rfind(source + ":" + std::to_string(line) + ": expected ", 0), 0u)
        << error.what();
  }
}

// Carriage returns, a console title in a result file and foreign text all fail at the title line;
// "infinity" is refused as parse_double_text refuses it; a worker in another's place, or on
// another host, fails at that worker's line; a process count must be a whole number of at least 1
// that fits; any text after the end fails at the first appended line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReport,
    testing::Values(
        Damage{"foreign_text", "", Damage::whole, "", "hello world\n", 0, "title line"},
        Damage{"empty_file", "", Damage::whole, "", "", 0, "title line"},
        Damage{"binary_garbage", "", Damage::whole, "",
               "\x7f"
               "ELF\x02\x01\xff",
               0, "title line"},
        Damage{"windows_line_ends", report_test::processors_file_n4, Damage::replace_everywhere,
               "2020.04.21.", "2020.04.21.\r", 0, "title line"},
        Damage{"cut_after_heading", report_test::processors_file_n4, Damage::cut_after_line,
               "Integer Streaming.", "", 1, "Force to be single thread."},
        Damage{"cut_after_multi_thread", report_test::memory_file_n3, Damage::cut_after_line,
               "Multi-Thread Enabled:", "", 1, "an empty line"},
        Damage{"cut_inside_a_worker_line", report_test::processors_file_n4, Damage::cut_inside_line,
               "Thread:2 @node-b It was: 43.296", "", 0, "cut off"},
        Damage{"corrupted_number", report_test::processors_file_n4, Damage::replace_line,
               "It was: 53.6871 Millions", "It was: 53.68.71 Millions Executions/sec.", 0,
               "\"It was: \", a number"},
        Damage{"unit_lost", report_test::processors_file_n4, Damage::replace_line, "Overall, It was: 161.061",
               "Overall, It was: 161.061", 0, "Millions Executions/sec."},
        Damage{"label_typo", report_test::processors_file_n4, Damage::replace_line,
               "Multi-Thread Improvements: 3 times.", "Multi-Thread Improvement: 3 times.", 0,
               "Improvements"},
        Damage{"worker_missing", report_test::processors_file_n4, Damage::delete_line,
               "Thread:2 @node-b The system spent: 3.1 Secs. ", "", 0, "worker 2's line"},
        Damage{"worker_out_of_order", report_test::processors_file_n4, Damage::replace_line,
               "Thread:1 @node-a The system spent: 2.5", "Thread:4 @node-a The system spent: 2.5 Secs. ", 0,
               "worker 1's line"},
        Damage{"worker_changes_host", report_test::processors_file_n4, Damage::replace_line,
               "Thread:2 @node-b It was: 43.296", "Thread:2 @node-x It was: 43.296 Millions Executions/sec.",
               0, "@node-b It was"},
        Damage{"no_processes", report_test::processors_file_n4, Damage::replace_line, "Thread(s): 4",
               "Thread(s): 0", 0, "whole number of at least 1"},
        Damage{"process_count_too_large", report_test::processors_file_n4, Damage::replace_line,
               "Thread(s): 4", "Thread(s): 99999999999", 0, "whole number"},
        Damage{"console_with_the_file_title", report_test::memory_console_n2, Damage::replace_everywhere,
               "64bit", "64it", 0, "title line"},
        Damage{"file_with_the_console_average", report_test::memory_file_n3, Damage::replace_everywhere,
               "thread  was", "thread was", 0, "average per thread  was"},
        Damage{"file_with_the_console_worker_label", report_test::memory_file_n3, Damage::replace_line,
               "Thread:1 @node-a The spent: ", "Thread:1 @node-a The system spent: 1.1 Secs. ", 0,
               "The spent: "},
        Damage{"spelled_out_infinity", report_test::memory_console_n2, Damage::replace_line,
               "Thread:1 @node-a It was: inf", "Thread:1 @node-a It was: infinity Millions Executions/sec.",
               0, "worker 1's line"},
        Damage{"trailing_line", report_test::processors_file_n4, Damage::append, "", "more\n", 0,
               "the end of the file"},
        Damage{"console_without_press_enter", report_test::processors_console_n1, Damage::delete_line,
               "Press Enter to Exit.", "", 0, "Press Enter to Exit."}),
    [](const testing::TestParamInfo<Damage>& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace lite_report
