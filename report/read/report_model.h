// What lite_report knows about one run after reading its result file or its saved console log: every
// number the report states, with the phase, worker and unit it belongs to, and the run's metadata.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layout/report_layout.h"

namespace lite_report {

enum class Program { processors_lite, memory_lite };
using layout::Stream;  // which of the two streams a run was read from

const char* program_name(Program program);
const char* stream_name(Stream stream);

// One timed run as printed: seconds, rate in the phase's unit, and the MB/sec figure where the phase has one.
struct TimedRun {
  double seconds = 0;
  double rate = 0;
  std::optional<double> mb_per_sec;
};

struct WorkerRun {
  int rank = 0;
  std::string host;
  TimedRun run;
  int line = 0;  // line of the worker's first report line, for messages
};

struct Phase {
  std::string key;                 // stable identifier, e.g. "float_streaming"
  std::string heading;             // as printed, e.g. "Float Streaming."
  std::string unit;                // unit of every rate of the phase but the mean, without its leading blank
  std::optional<TimedRun> single;  // absent where the phase has no single-thread run
  std::vector<WorkerRun> workers;
  double overall_rate = 0;
  std::optional<double> overall_mb_per_sec;
  std::optional<double> improvement;  // absent where the phase has no single-thread run
  std::optional<double> mean_rate;    // absent with no workers
  std::string mean_unit;              // the mean's unit as printed; it differs from `unit` in some reports
  std::optional<double> mean_mb_per_sec;
};

// The metadata that the result file's name holds; each part is absent when the name does not follow the
// program's pattern (a renamed file, say).
struct NameInfo {
  std::optional<std::string> time_zone;
  std::optional<std::string> date;  // the local date and time text, without its newline
  std::optional<std::string> coordinator_host;
};

struct Report {
  std::string source;  // the path it was read from
  Program program = Program::processors_lite;
  Stream stream = Stream::result_file;
  std::string title;
  int process_count = 0;
  NameInfo name_info;
  std::vector<Phase> phases;
};

}  // namespace lite_report
