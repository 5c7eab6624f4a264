// Fixture program for the cluster tests: every rank sends the coordinator its
// processor name and the CPUs it may run on, and the coordinator prints one line
// per rank, in rank order:
//   rank R of N on NAME cpus C1,C2,...
// Collecting the lines on rank 0 makes every line from another host the proof of
// one MPI message across the simulated network.
//
// With one argument SECONDS the workers then stay alive that long before the
// final barrier, so that a test can kill one of them while the job runs.

#include <mpi.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int line_tag = 0;

std::string allowed_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::string list;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return "unknown";
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &cpus)) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
  }
  return list;
}

std::string own_line(int rank, int size) {
  char name[MPI_MAX_PROCESSOR_NAME];
  int name_length = 0;
  MPI_Get_processor_name(name, &name_length);
  return "rank " + std::to_string(rank) + " of " + std::to_string(size) + " on " +
         std::string(name, name_length) + " cpus " + allowed_cpus();
}

void print_all_lines(int size, const std::string& coordinator_line) {
  std::printf("%s\n", coordinator_line.c_str());
  for (int worker = 1; worker < size; ++worker) {
    MPI_Status status;
    MPI_Probe(worker, line_tag, MPI_COMM_WORLD, &status);
    int length = 0;
    MPI_Get_count(&status, MPI_CHAR, &length);
    std::string line(static_cast<size_t>(length), '\0');
    MPI_Recv(&line[0], length, MPI_CHAR, worker, line_tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  int size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  const unsigned hold_seconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 0;

  const std::string line = own_line(rank, size);
  if (rank == 0) {
    print_all_lines(size, line);
  } else {
    MPI_Send(line.data(), static_cast<int>(line.size()), MPI_CHAR, 0, line_tag, MPI_COMM_WORLD);
    sleep(hold_seconds);
  }
  MPI_Barrier(MPI_COMM_WORLD);
  MPI_Finalize();
  return 0;
}
