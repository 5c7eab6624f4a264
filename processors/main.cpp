#include "frame/bench_frame.h"
#include "processors/processors64_mpi_mac0.h"

int main(int argc, char** argv) {
  constexpr std::uint64_t iterations = 134217728;  // 2^27 per kernel
  return processors64_mpi_mac0(argc, argv, iterations, frame::max_processes);
}
