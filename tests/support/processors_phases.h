// processors_lite's phases as the tests expect them, one row per phase in the program's order, written out
// by hand and apart from the program's own tables, so that a wrong row there shows as a difference here.
// The report model, the plan runs' kernel calls and free-store use, the kernel tests' library calls, the
// parser's keys and the sample fleet all read their per-phase facts from these rows.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "free_store_use.h"

namespace processors_phases {

using phase_tables::FreeStoreUse;
using phase_tables::Prepared;

// The library calls and 128-bit conversions one iteration of a kernel makes.
struct CallsPerIteration {
  std::uint64_t powl;
  std::uint64_t pow;
  std::uint64_t sin;
  std::uint64_t log;
  std::uint64_t sprintf;
  std::uint64_t int128_to_double;
  std::uint64_t double_to_int128;
};

struct Phase {
  const char* key;      // the phase key; its kernels are KEY_single and KEY_worker
  const char* heading;  // the report's heading line
  bool single_run;      // the coordinator runs it alone before the workers run it
  int empties_before;   // empty lines in the report before the heading
  bool empty_after;     // an empty line in the report after the phase's last line
  // What the kernels are handed beyond the iterations: the single-thread kernel the counted processes as
  // `nproc`, the worker kernel its rank as `iproc`; both a fresh scratch cell of `scratch_cell_bytes`
  // (none where 0) and `probe_index` at 0.
  bool single_takes_nproc;
  bool worker_takes_iproc;
  std::uint64_t scratch_cell_bytes;
  CallsPerIteration single_calls;  // all 0 where there is no single-thread run
  CallsPerIteration worker_calls;
  double sample_pace;  // the sample fleet's seconds of the phase for every second of a worker's run
};

// The coordinator's single-thread run of a phase comes right before the workers' run of it.
inline constexpr bool phase_after_phase = true;

// The single-thread kernels use the constant ln 11 and evaluate no logarithm. Integer Streaming converts
// twice each way in every iteration, also where the operand of a conversion to the 128-bit type lies
// beyond its range or is not a number.
// clang-format off
inline constexpr Phase phases[] = {
    // key, heading, single run, empties before, empty after, nproc, iproc, cell bytes;
    // single-thread calls, worker calls (powl pow sin log sprintf to-double from-double), sample pace
    {"effective_frequency", "Effective Frequency.", false, 0, true,  false, false, 0,
     {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 4, 0, 0}, 1.0},
    {"float_streaming",     "Float Streaming.",     true,  1, false, true,  true,  16,
     {1, 0, 1, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 0, 0}, 1.0},
    {"integer_streaming",   "Integer Streaming.",   true,  2, true,  true,  true,  16,
     {0, 1, 1, 0, 0, 2, 2}, {0, 1, 1, 1, 0, 2, 2}, 1.25},
    {"logic_streaming",     "Logic Streaming.",     true,  1, true,  false, false, 1,
     {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 0.5},
};
// clang-format on

// The row of the phase `key`.
inline const Phase& phase(const std::string& key) {
  for (const Phase& row : phases) {
    if (key == row.key) return row;
  }
  throw std::invalid_argument("processors_lite has no phase " + key);
}

// What a processor kernel run asks of the free store: its scratch cell, obtained before the run.
inline FreeStoreUse free_store_use(const Phase& row) {
  if (row.scratch_cell_bytes == 0) return {0, 0, Prepared::nothing, 0};
  return {0, 0, Prepared::block, row.scratch_cell_bytes};
}

}  // namespace processors_phases
