// The runs of the plans' small builds that plan_test makes under mpirun, one folder each in PLAN_RUNS_DIR,
// and what the tests that read those folders need to know of each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "report_model.h"

namespace plan_cases {

using report_model::Program;

struct PlanCase {
  Program program;
  std::size_t processes;
  int cap;  // 0: the build's own cap, which no case reaches
};

inline const std::vector<PlanCase> runs = {
    {Program::processors, 1, 0},
    {Program::processors, 2, 0},
    {Program::processors, 4, 0},
    {Program::memory, 1, 0},
    {Program::memory, 2, 0},
    {Program::memory, 4, 0},
    // Ranks beyond the cap sit out: the report counts the cap, the notice comes once.
    {Program::processors, 5, 3},
    {Program::memory, 5, 3}};

inline const char* program_name(Program program) {
  return program == Program::processors ? "processors" : "memory";
}

// The small builds' iterations: processors_lite's cross both probe-index boundaries (4096 and 8192).
inline std::uint64_t small_iterations(Program program) {
  return program == Program::processors ? 8193 : 65536;
}

// The processes the coordinator counts.
inline std::size_t ranks_shown(const PlanCase& plan) {
  return plan.cap == 0 ? plan.processes : std::min(plan.processes, static_cast<std::size_t>(plan.cap));
}

inline std::string case_name(const PlanCase& plan) {
  std::string name = std::string(program_name(plan.program)) + "_n" + std::to_string(plan.processes);
  return plan.cap == 0 ? name : name + "_cap" + std::to_string(plan.cap);
}

// Shows a case by its name in test output.
inline void PrintTo(const PlanCase& plan, std::ostream* out) { *out << case_name(plan); }

inline std::string run_folder(const PlanCase& plan) {
  return std::string(PLAN_RUNS_DIR) + "/" + case_name(plan);
}

}  // namespace plan_cases
