// The iteration of both Logic Streaming kernels; the coordinator's and a worker's are the same loop.
#pragma once

#include <cfloat>
#include <cstdint>

#include "layout/do_not_optimize.h"
#include "processors/probe_index.h"

namespace processors {

// cell ← ((double)(NOT i) < DBL_MAX). The converted value passes the optimiser's barrier, so the compiler
// can neither fold the comparison (always true) nor skip the conversion. The cell passes the barrier that
// keeps a value in memory, so the outcome is stored in every iteration; a volatile cell would keep the
// store too, but makes the compiler build the outcome in a register first and store it from there, one
// instruction more than storing the comparison's flag straight into the cell.
inline void logic_streaming_loop(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index) {
  for (std::uint64_t i = 0; i < iterations; ++i) {
    write_probe_index(probe_index, i);
    double converted = static_cast<double>(~i);
    optimiser::launder_register(converted);
    *cell = converted < DBL_MAX;
    optimiser::do_not_optimize(*cell);
  }
}

}  // namespace processors
