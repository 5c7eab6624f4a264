// Counts, in a kernel's compiled code, the bytes that it loads and stores through each of the pointers it
// is handed. A kernel is one loop and nothing else (its caller prepares the cells), so the accesses
// through those pointers on a way once round the loop are one iteration's; an access that the compiler
// moved before or after the loop is not counted, and one that it copied into both branches of an
// iteration counts once on each way.
// Reading the disassembly sees what the values cannot: a dropped read of a volatile cell leaves every
// value and every report line as it was.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace volatile_accesses {

// A pointer that a kernel works through: one of its arguments, counted from 0, or `returned_by_call` for
// the address that the last call returned (the block operator new gives out).
inline constexpr int returned_by_call = -1;
struct Pointer {
  std::string name;
  int argument;
};

struct Bytes {
  std::uint64_t loaded = 0;
  std::uint64_t stored = 0;
  bool operator==(const Bytes& other) const { return loaded == other.loaded && stored == other.stored; }
  bool operator<(const Bytes& other) const {
    return loaded < other.loaded || (loaded == other.loaded && stored < other.stored);
  }
};

// The bytes loaded and stored through each named pointer on one way round a loop: `path` shows the way
// as the addresses where it starts and where it jumps to.
struct PathBytes {
  std::string path;
  std::map<std::string, Bytes> bytes;
};

// The bytes loaded and stored through each named pointer on every way once round the loop of `function`
// (its plain name, as in the demangled symbol) of `object_file`, read from objdump's disassembly; a
// function compiled to a single jump into another (a kernel that only forwards) is counted as the one
// it jumps to. Throws std::runtime_error on anything it cannot read: a missing function, an access of
// unknown width, a jump to an address it cannot read, a loop inside the loop.
std::vector<PathBytes> count(const std::string& object_file, const std::string& function,
                             const std::vector<Pointer>& pointers);

// A kernel's row in a table of accesses: where its code is, which pointers it works through and the
// bytes per iteration it must load and store through each.
struct KernelAccesses {
  const char* kernel;
  const char* source;  // its source file's name, as in "low_speeds.cpp"
  std::vector<Pointer> pointers;
  std::map<std::string, Bytes> per_iteration;
};

// Shows a row by its kernel's name in test output.
inline void PrintTo(const KernelAccesses& row, std::ostream* out) { *out << row.kernel; }

// One text per pointer of `expected` whose counts in its object file, found among `objects` (a library's
// object files separated by ':'), differ from the row's, naming the kernel and the pointer.
std::vector<std::string> differences(const std::string& objects, const KernelAccesses& expected);

// The call instructions on the ways round the loop of `function` of `object_file` (or of the function it
// only jumps to), by the symbol they call, as the object file's relocations name it ("__fixdfti", "log").
std::map<std::string, unsigned> count_calls(const std::string& object_file, const std::string& function);

// A kernel's row in a table of calls: the places in its loop that call each named function. The
// call-count tests confirm at run time that each call is made in every iteration; these counts, that the
// loop's machine code holds it, once.
struct KernelCalls {
  const char* kernel;
  const char* source;
  std::map<std::string, unsigned> call_sites;
};

inline void PrintTo(const KernelCalls& row, std::ostream* out) { *out << row.kernel; }

// One text per callee of `expected` that `expected.kernel` calls from another number of places.
std::vector<std::string> call_differences(const std::string& objects, const KernelCalls& expected);

}  // namespace volatile_accesses
