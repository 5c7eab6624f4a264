// The phases the fleet tests look for, taken from the layout tables, so that a phase added to a table
// needs no edit of the tests that go through every phase.
#pragma once

#include <string>
#include <vector>

#include "layout/report_layout.h"

namespace report_test {

// The keys of the phases of `program` that have per-worker lines (those with a single-thread run), in the
// layout table's order: the phases whose rates lite_report's fleet keeps per host.
inline std::vector<std::string> worker_phase_keys(const layout::ProgramLayout& program) {
  std::vector<std::string> keys;
  for (int index = 0; index < program.phase_count; ++index) {
    if (program.phases[index].single_run) keys.push_back(program.phases[index].key);
  }
  return keys;
}

}  // namespace report_test
