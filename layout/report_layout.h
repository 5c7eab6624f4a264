// The report layout of both programs, in one place: every text of the report (blanks and all), and a
// table per program that says which lines each phase writes, in which order, with which labels on the
// console and in the result file. The programs write their reports from these tables and lite_report reads
// result files and console logs with them, so writer and reader cannot drift apart. This header depends on
// nothing, so that both sides can stand on it.
#pragma once

#include <cstdint>

namespace texts {

// Banner and closing.
inline constexpr char notice[] = "Rank 0 runs every workload alone; ranks 1 and up run it together.";
inline constexpr char support_label[] = "For Support: ";
inline constexpr char support_contact[] = "see README.md in the benchmark's source tree";
inline constexpr char threads[] = "Thread(s): ";
inline constexpr char saved_at[] = "Results have been saved in a file and you can find it at: ";
inline constexpr char press_enter[] = "Press Enter to Exit.";

// Phase blocks.
inline constexpr char single_announcement[] = "Force to be single thread.";
inline constexpr char system_spent[] = "The system spent: ";
inline constexpr char secs[] = " Secs. ";
inline constexpr char it_was[] = "It was: ";
inline constexpr char multi_enabled[] = "Multi-Thread Enabled:";
inline constexpr char overall_It_was[] = "Overall, It was: ";
inline constexpr char improvements[] = "Multi-Thread Improvements: ";
inline constexpr char times[] = " times.";
inline constexpr char average_console[] = "Among all nodes, the average per thread was: ";
inline constexpr char average_file[] = "Among all nodes, the average per thread  was: ";
inline constexpr char overall_effective[] = "Overall, Effective Frequency was: ";
inline constexpr char this_thread_spent[] = "This thread spent: ";
inline constexpr char the_spent[] = "The spent: ";
inline constexpr char overall_it_was[] = "Overall, it was: ";
inline constexpr char conventionally[] = "Conventionally, it was: ";
inline constexpr char mb_per_sec[] = " MB/sec.";

// Worker prefix: "Thread:" rank " " "@" name " ".
inline constexpr char thread_label[] = "Thread:";
inline constexpr char blank[] = " ";
inline constexpr char at[] = "@";

// Rate units.
inline constexpr char millions_executions[] = " Millions Executions/sec.";
inline constexpr char giga_executions[] = " Giga Executions/sec.";
inline constexpr char millions_allocations[] = " Millions Allocations/sec.";
inline constexpr char millions_millions_executions[] = " Millions Millions Executions/sec.";

// Titles and phase headings.
inline constexpr char processors_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Lite for Mac Clusters on x86 64bit system 2020.04.21.";
inline constexpr char memory_console_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64bit system "
    "2020.04.21.";
inline constexpr char memory_file_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64it system "
    "2020.04.21.";
inline constexpr char effective_frequency[] = "Effective Frequency.";
inline constexpr char float_streaming[] = "Float Streaming.";
inline constexpr char integer_streaming[] = "Integer Streaming.";
inline constexpr char logic_streaming[] = "Logic Streaming.";
inline constexpr char allocation[] = "Power of Memory Allocation.";
inline constexpr char low_speeds[] = "Low speeds:";
inline constexpr char high_speeds[] = "High speeds:";

}  // namespace texts

namespace layout {

// The two streams of the report, the result file and the console (and its saved log); the few labels that
// differ between them are chosen by it.
enum class Stream { result_file, console_log };

// A label that may read differently on the console and in the result file.
struct PerStream {
  const char* console;
  const char* file;
  constexpr const char* on(Stream stream) const { return stream == Stream::console_log ? console : file; }
};

constexpr PerStream both(const char* text) { return {text, text}; }

// A rate unit: its text and its divisors, applied one after the other.
struct RateUnit {
  const char* text;
  double divisor;
  double second_divisor;  // 1.0 when the unit has a single division
  constexpr double scale(double rate) const { return rate / divisor / second_divisor; }
};

inline constexpr RateUnit millions{texts::millions_executions, 1000000.0, 1.0};
inline constexpr RateUnit giga{texts::giga_executions, 1000000.0, 1000.0};
inline constexpr RateUnit allocations{texts::millions_allocations, 1000000.0, 1.0};

inline constexpr PerStream average_label{texts::average_console, texts::average_file};

// One phase of a program's report.
struct PhaseLayout {
  const char* key;  // lite_report's name for the phase
  const char* heading;
  RateUnit unit;    // of every rate line but the average's
  bool single_run;  // false: the workers alone run the phase (the aggregate block)
  PerStream worker_spent;
  const char* overall_label;
  PerStream average_unit;
  // Bytes one execution moves: a "Conventionally, it was: " MB/sec line follows every rate line, and an
  // empty line the overall group. 0: the phase has no MB/sec lines.
  double bytes_per_execution;
  int empty_lines_before;  // empty lines before the phase's first line (its heading or its gather)
  int empty_lines_after;   // empty lines after its last (the average, or the improvement)
};

// The coordinator's local date and time in a result file's name, as the programs write it with strftime
// and lite_report reads it back with strptime: the C library's asctime layout in the C locale, "Tue Dec  1
// 10:00:00 2026", the day of the month blank-padded to two places. In the name the date is followed by
// result_file_date_end (asctime's newline), where the reader finds its end.
inline constexpr char result_file_date[] = "%a %b %e %H:%M:%S %Y";
inline constexpr char result_file_date_end = '\n';

// How a program arranges its phases.
enum class PlanForm {
  // Phase after phase: heading, announcement and single-thread run, then "Multi-Thread Enabled:" and
  // the workers' lines.
  phase_by_phase,
  // One "Force to be single thread." block with every phase's single-thread run (each headed by the
  // phase), then the phases' gathers, each "Multi-Thread Enabled:", an empty line and the heading again.
  single_runs_first,
};

// Where the result file's path stands in the closing lines.
struct ClosingLayout {
  int file_empty_lines;            // empty lines that end the result file
  int console_empty_lines_before;  // empty lines before the console's "Results have been saved" line
  int console_empty_lines_after;   // empty lines between the path and "Press Enter to Exit."
};

struct ProgramLayout {
  const char* name;
  PerStream title;
  int banner_gap;  // empty console lines between the support line and "Thread(s): "
  const char* result_file_pattern;
  PlanForm form;
  const PhaseLayout* phases;
  int phase_count;
  ClosingLayout closing;
  std::uint64_t iterations;  // executions of each kernel run of the shipped program; the rate count
};

// The phase tables: a phase to a row, its fields in the order of PhaseLayout.
// clang-format off
inline constexpr PhaseLayout processors_phases[] = {
    {"effective_frequency", texts::effective_frequency, giga, false, both(texts::system_spent),
     texts::overall_effective, both(texts::giga_executions), 0, 0, 1},
    {"float_streaming", texts::float_streaming, millions, true, both(texts::system_spent),
     texts::overall_It_was, both(texts::millions_executions), 0, 1, 1},
    {"integer_streaming", texts::integer_streaming, millions, true, both(texts::system_spent),
     texts::overall_It_was, both(texts::millions_executions), 0, 1, 1},
    {"logic_streaming", texts::logic_streaming, millions, true, both(texts::system_spent),
     texts::overall_It_was, both(texts::millions_executions), 0, 1, 1},
};

inline constexpr PhaseLayout memory_phases[] = {
    {"allocation", texts::allocation, allocations, true, both(texts::this_thread_spent),
     texts::overall_it_was, both(texts::millions_allocations), 0, 0, 2},
    {"low_speeds", texts::low_speeds, millions, true, {texts::system_spent, texts::the_spent},
     texts::overall_It_was, {texts::millions_millions_executions, texts::millions_allocations}, 32, 0, 2},
    {"high_speeds", texts::high_speeds, millions, true, both(texts::system_spent), texts::overall_It_was,
     {texts::millions_millions_executions, texts::millions_allocations}, 16, 0, 2},
};
// clang-format on

inline constexpr ProgramLayout processors_lite{
    "processors_lite",
    both(texts::processors_title),
    2,
    "results_processors_lite_mac_clusters @ %s time %s @ %s.txt",
    PlanForm::phase_by_phase,
    processors_phases,
    static_cast<int>(sizeof processors_phases / sizeof processors_phases[0]),
    {2, 1, 3},
    134217728,  // 2^27
};

inline constexpr ProgramLayout memory_lite{
    "memory_lite",
    {texts::memory_console_title, texts::memory_file_title},
    3,
    "results_memory_lite_mac_clusters %s time %s @ %s.txt",
    PlanForm::single_runs_first,
    memory_phases,
    static_cast<int>(sizeof memory_phases / sizeof memory_phases[0]),
    {0, 0, 1},
    16777216,  // 2^24
};

inline constexpr const ProgramLayout* programs[] = {&processors_lite, &memory_lite};

}  // namespace layout
