// The plan of memory_lite: the run frame around three memory phases of `iterations` each.
#pragma once

#include <cstdint>

// Runs the whole benchmark on this process and returns its exit status. `cap` is the most processes the
// coordinator counts; the shipped program passes its layout's iterations (2^24) and frame::max_processes
// (512).
int memory64_mpi_mac0(int argc, char** argv, std::uint64_t iterations, int cap);
