// Stands in for both plans behind a shipped main: prints the iteration count and the cap that main passes,
// and runs nothing.
#include <cstdint>
#include <cstdio>

namespace {

int print_counts(std::uint64_t iterations, int cap) {
  std::printf("iterations %llu cap %d\n", static_cast<unsigned long long>(iterations), cap);
  return 0;
}

}  // namespace

int processors64_mpi_mac0(int, char**, std::uint64_t iterations, int cap) {
  return print_counts(iterations, cap);
}

int memory64_mpi_mac0(int, char**, std::uint64_t iterations, int cap) {
  return print_counts(iterations, cap);
}
