#include "frame/bench_frame.h"
#include "memory/memory64_mpi_mac0.h"

int main(int argc, char** argv) {
  constexpr std::uint64_t memory_iteration_count = 16777216;  // 2^24 per kernel
  return memory64_mpi_mac0(argc, argv, memory_iteration_count, frame::max_processes);
}
