// The plan of processors_lite: the run frame around four phases of `iterations` each.
#pragma once

#include <cstdint>

// Runs the whole benchmark on this process and returns its exit status. `cap` is the most processes the
// coordinator counts; the shipped program passes its layout's iterations (2^27) and frame::max_processes
// (512).
int processors64_mpi_mac0(int argc, char** argv, std::uint64_t iterations, int cap);
