// What a test build of a plan handed its kernels. The small builds are linked with --wrap on every kernel
// entry point; each wrapper notes one line per call (the kernel, the iterations, the rank or process
// iterations it was given, and the state of the cells it was handed) and then calls the real kernel. At exit
// each rank writes its lines, in call order, to kernel_calls.<rank> in its working directory. Each call also
// opens the kernel's window in the run's event log (run_event_log.h).
#pragma once

#include <cstdint>
#include <string>

namespace kernel_call_log {

// Notes one call: `kernel` with `iterations` iterations and `operands`, a short text of what else it got.
// Called before the real kernel, inside the timed run, so it only formats into a fixed buffer.
void note(const char* kernel, std::uint64_t iterations, const char* operands_format, ...)
    __attribute__((format(printf, 3, 4)));

// The file a rank's lines go to, relative to its working directory.
inline std::string file_name(int rank) { return "kernel_calls." + std::to_string(rank); }

}  // namespace kernel_call_log
