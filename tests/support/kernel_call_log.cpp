#include "kernel_call_log.h"

#include <mpi.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>

#include "run_event_log.h"

namespace kernel_call_log {

namespace {

constexpr std::size_t line_capacity = 160;
constexpr std::size_t call_capacity = 16;  // a plan makes at most four kernel calls per rank

struct Log {
  int rank = -1;
  std::size_t calls = 0;
  std::size_t dropped = 0;
  std::array<std::array<char, line_capacity>, call_capacity> lines{};

  // Writes the lines once the plan has returned; a rank that never called a kernel writes nothing.
  ~Log() {
    if (calls == 0 && dropped == 0) return;
    std::ofstream out(file_name(rank));
    for (std::size_t i = 0; i < calls; ++i) out << lines[i].data() << '\n';
    if (dropped != 0) out << "more calls than the log holds: " << dropped << '\n';
  }
};

Log log;

}  // namespace

void note(const char* kernel, std::uint64_t iterations, const char* operands_format, ...) {
  run_event_log::kernel_entered(kernel);
  if (log.calls == call_capacity) {
    ++log.dropped;
    return;
  }
  // The rank from MPI itself, not from the plan, so that a plan that hands a kernel another rank shows.
  MPI_Comm_rank(MPI_COMM_WORLD, &log.rank);
  char* line = log.lines[log.calls++].data();
  // The log's word for the iterations is "count=", as earlier revisions wrote it, so that the A/B check
  // compares the logs of both.
  const int used = std::snprintf(line, line_capacity, "%s count=%llu", kernel,
                                 static_cast<unsigned long long>(iterations));
  std::va_list operands;
  va_start(operands, operands_format);
  std::vsnprintf(line + used, line_capacity - static_cast<std::size_t>(used), operands_format, operands);
  va_end(operands);
}

}  // namespace kernel_call_log
