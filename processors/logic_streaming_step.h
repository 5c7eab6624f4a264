// The iteration of both Logic Streaming kernels; the coordinator's and a worker's are the same loop.
#pragma once

#include <cfloat>
#include <cstdint>

#include "layout/do_not_optimize.h"
#include "processors/probe_index.h"

namespace processors {

// cell ← ((double)(NOT i) < DBL_MAX). The converted value passes the optimiser's barrier, so the compiler
// can neither fold the comparison (always true) nor skip the conversion; the volatile cell keeps one store
// of the outcome in every iteration.
inline void logic_streaming_loop(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index) {
  volatile bool& outcome_cell = *cell;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    write_probe_index(probe_index, i);
    double converted = static_cast<double>(~i);
    optimiser::launder_register(converted);
    outcome_cell = converted < DBL_MAX;
  }
}

}  // namespace processors
