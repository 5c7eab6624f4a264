// processors_lite's plan with a small iteration count (at least 8193, to cross both probe boundaries).
#include "frame/plan.h"
#include "plan_counts.h"
#include "processors/processors64_mpi_mac0.h"

int main(int argc, char** argv) {
  const PlanCounts counts = plan_counts(argc, argv, 8193, frame::max_processes);
  return processors64_mpi_mac0(argc, argv, counts.iterations, counts.cap);
}
