// memory_lite's plan with a small iteration count.
#include "frame/plan.h"
#include "memory/memory64_mpi_mac0.h"
#include "plan_counts.h"

int main(int argc, char** argv) {
  const PlanCounts counts = plan_counts(argc, argv, 65536, frame::max_processes);
  return memory64_mpi_mac0(argc, argv, counts.iterations, counts.cap);
}
