// memory_lite's phases as the tests expect them, one row per phase in the program's order, written out by
// hand and apart from the program's own tables, so that a wrong row there shows as a difference here. The
// report model, the plan runs' kernel calls and free-store use and the parser's keys read their per-phase
// facts from these rows.
#pragma once

#include <cstdint>

#include "free_store_use.h"

namespace memory_phases {

using phase_tables::FreeStoreUse;
using phase_tables::Prepared;

struct Phase {
  const char* key;                   // the phase key; its kernels are KEY_single and KEY_worker
  const char* heading;               // the report's heading line, in the single-thread and the worker block
  bool single_run;                   // the coordinator runs it alone as well as the workers
  const char* unit;                  // after every rate but the console's average
  const char* worker_spent_console;  // a worker's seconds label on the console
  const char* worker_spent_file;     // and in the result file
  const char* overall;               // the label of the workers' sum
  const char* average_unit_console;  // the unit after the console's average per worker
  int empties_after;                 // empty lines after the phase's worker block
  std::uint64_t mb_bytes;            // bytes of one execution behind its MB/sec lines; 0: no such lines
  // What the kernels are handed beyond the iterations, as the small build's wrappers log it: a zeroed scratch
  // value, the high-speed array with room for the iterations ("count-elements").
  const char* call_operands;
  FreeStoreUse free_store;
  const char* out_of_memory_name;  // the phase as the message of a rank that ran out of memory names it
};

// The coordinator runs every phase alone before the workers run the first.
inline constexpr bool phase_after_phase = false;

// clang-format off
inline const Phase phases[] = {
    // key, heading, single run, unit, a worker's seconds label on the console and in the file, overall
    // label, console average's unit, empties after, MB/sec bytes; operands as logged; free store: news and
    // deletes per iteration, what the run prepares; the name an out-of-memory message gives it
    {"allocation", "Power of Memory Allocation.", true, " Millions Allocations/sec.",
     "This thread spent: ", "This thread spent: ", "Overall, it was: ", " Millions Allocations/sec.", 1,
     0, "", {1, 1, Prepared::nothing, 0}, "allocation"},
    {"low_speeds", "Low speeds:", true, " Millions Executions/sec.",
     "The system spent: ", "The spent: ", "Overall, It was: ", " Millions Millions Executions/sec.", 1,
     32, " scratch_value=zero", {1, 0, Prepared::nothing, 0}, "low-speed"},
    {"high_speeds", "High speeds:", true, " Millions Executions/sec.",
     "The system spent: ", "The system spent: ", "Overall, It was: ", " Millions Millions Executions/sec.", 2,
     16, " array=count-elements scratch_value=zero", {0, 0, Prepared::per_iteration, 16}, "high-speed"},
};
// clang-format on

}  // namespace memory_phases
