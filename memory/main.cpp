/*
 * Runs memory_lite with its layout's iteration count and the frame's process cap, returning the
 * run's exit status.
 */
#include "frame/plan.h"
#include "memory/memory64_mpi_mac0.h"

int main(int argc, char** argv) {
  return memory64_mpi_mac0(argc, argv, layout::memory_lite.iterations, frame::max_processes);
}
