// Stands in for both plans behind a shipped main: prints the iteration count and the cap that main passes,
// and runs nothing.
#include <cstdint>
#include <cstdio>

namespace {

int print_counts(std::uint64_t count, int max_processes) {
  std::printf("count %llu cap %d\n", static_cast<unsigned long long>(count), max_processes);
  return 0;
}

}  // namespace

int processors64_mpi_mac0(int, char**, std::uint64_t count, int max_processes) {
  return print_counts(count, max_processes);
}

int memory64_mpi_mac0(int, char**, std::uint64_t count, int max_processes) {
  return print_counts(count, max_processes);
}
