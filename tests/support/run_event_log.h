// One ordered log per process of what the plans' small builds do around their kernels: the clock readings
// (MPI_Wtime), the MPI calls that pass messages or wait for them, what the free store is asked for, and the
// kernel calls. The small builds feed it from a profiling layer of MPI (mpi_event_layer.cpp), a replaced
// global operator new and delete (logged_free_store.cpp) and the kernels' wrappers (kernel_call_log). At
// MPI_Finalize each rank writes its lines, in order, to run_events.<rank> in its working directory.
//
// A kernel call opens a window that the next clock reading closes: what the free store is asked for in it
// is the kernel's own work and is only counted, on the kernel's line, so that the log stays small and
// anything else between the two readings stands out as a line of its own.
#pragma once

#include <cstddef>
#include <string>

namespace run_event_log {

// Notes one line (printf format). Lines from any thread but the process's main thread are left out.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A clock reading; closes a kernel's window and writes its line.
void clock_read();

// `kernel` starts; its window stays open until the next clock reading.
void kernel_entered(const char* kernel);

// A request to the free store or a release: "new", "new[]", "delete" or "delete[]", and the size where known.
void free_store(const char* form, std::size_t size);

// Writes the lines to file_name(rank); says on standard error when it cannot.
void write(int rank);

// The file a rank's lines go to, relative to its working directory.
inline std::string file_name(int rank) { return "run_events." + std::to_string(rank); }

}  // namespace run_event_log
