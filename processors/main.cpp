/*
 * Runs processors_lite with its layout's iteration count and the frame's process cap.
 */
#include "frame/plan.h"
#include "processors/processors64_mpi_mac0.h"

int main(int argc, char** argv) {
  return processors64_mpi_mac0(argc, argv, layout::processors_lite.iterations, frame::max_processes);
}
