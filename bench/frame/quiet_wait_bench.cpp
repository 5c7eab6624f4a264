// Prints how fast a compute loop runs on a measuring rank while its peers wait, against the same loop run
// alone (the peers asleep in the operating system), as ratios:
//   - the coordinator computing while N - 1 peers wait in the frame's barrier, and in a plain MPI_Barrier;
//   - worker 1 computing while the coordinator waits for its message in the frame's gather, and in a
//     plain blocking MPI_Recv;
//   - worker 1 computing while the workers that have finished wait in their sends to the coordinator, which
//     turns to them only after worker 1: in the frame's quiet send, and in a plain blocking MPI_Send.
// Run: mpirun -np N bench/frame/quiet_wait_bench </dev/null   (N >= 2; add --oversubscribe past the cores)
// Open MPI lets a spinning rank yield the processor when it knows the node is oversubscribed; with
// `--mca mpi_yield_when_idle 0`, as in a run with no more ranks than slots, the spinning waits show their
// full cost. A send waits only for a message that goes by rendezvous: the send rows use arrays of
// 65536 doubles, so that every send waits for its receiver whatever the transport's eager limit, as the
// workers' arrays of N doubles do in a large run. With 2 cores, 4 ranks or more show the send case (one
// computing worker and at least two finished ones).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frame/bench_frame.h"
#include "layout/do_not_optimize.h"

using namespace frame;

constexpr int tag = 0;

namespace {

constexpr std::uint64_t loop_iterations = 200000000;
constexpr int repetitions = 5;
constexpr double alone_sleep_seconds = 3.0;  // longer than one loop, so the loop runs with its peers asleep

// A loop of dependent floating-point steps: its rate is the processor time it gets.
double compute_rate() {
  double x = 1.0;
  const double start = MPI_Wtime();
  for (std::uint64_t i = 0; i < loop_iterations; ++i) {
    x = x * 1.0000001 + 1e-9;
    optimiser::do_not_optimize(x);
  }
  return static_cast<double>(loop_iterations) / (MPI_Wtime() - start);
}

void sleep_seconds(double seconds) {
  const timespec pause{static_cast<time_t>(seconds),
                       static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
  nanosleep(&pause, nullptr);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `computing` runs the loop; every other rank does `wait` meanwhile (and must return after it).
template <class Wait>
double measured_rate(const Run& run, int computing, Wait&& wait) {
  const int iproc = run.iproc;
  std::vector<double> rates;
  for (int i = 0; i < repetitions; ++i) {
    MPI_Barrier(MPI_COMM_WORLD);
    if (iproc == computing) {
      rates.push_back(compute_rate());
      wait(run, true);
    } else {
      wait(run, false);
    }
  }
  return iproc == computing ? median(rates) : 0;
}

// Every wait ends in the frame's quiet barrier, so that only the wait under test differs between runs.
void asleep(const Run&, bool computed) {
  if (!computed) sleep_seconds(alone_sleep_seconds);
  barrier();
}

void frame_barrier(const Run&, bool) { barrier(); }

void spinning_barrier(const Run&, bool) { MPI_Barrier(MPI_COMM_WORLD); }

// Every worker sends its two arrays through the frame's send (worker 1 once it has computed, the others at
// once, so they wait in it for worker 1's turn to pass); the coordinator receives them in rank order,
// quietly through the frame's gather.
void quiet_gather(const Run& run, bool) {
  if (!run.is_coordinator()) send_results(run, SecondsAndRate{1.0, 1.0}, Exchange::two_messages);
  if (run.is_coordinator()) gather_results(run, Exchange::two_messages, nullptr);
  barrier();
}

// The same messages, received by plain blocking receives that spin until they arrive.
void spinning_receive(const Run& run, bool) {
  if (!run.is_coordinator()) send_results(run, SecondsAndRate{1.0, 1.0}, Exchange::two_messages);
  if (run.is_coordinator()) {
    std::vector<double> received(static_cast<std::size_t>(run.nproc));
    for (int r = 1; r < run.nproc; ++r) {
      MPI_Recv(received.data(), run.nproc, MPI_DOUBLE, r, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      MPI_Recv(received.data(), run.nproc, MPI_DOUBLE, r, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
  }
  barrier();
}

// Far above the sizes from which a blocking send waited for its receiver here (40 doubles under Open MPI's
// shared memory, 4096 at most under MPICH's), so that a send of it waits until the coordinator takes it.
constexpr int rendezvous_doubles = 1 << 16;

// Every worker sends one such array with `send` (worker 1 once it has computed, the others at once, so that
// they wait in their sends for worker 1's turn to pass); the coordinator receives them quietly in rank order.
template <class Send>
void finished_workers_send(const Run& run, Send&& send) {
  std::vector<double> array(rendezvous_doubles);
  if (!run.is_coordinator()) send(array.data());
  for (int r = 1; run.is_coordinator() && r < run.nproc; ++r) {
    receive_quietly(array.data(), rendezvous_doubles, MPI_DOUBLE, r);
  }
  barrier();
}

void frame_send(const Run& run, bool) {
  finished_workers_send(run,
                        [](const double* array) { send_quietly(array, rendezvous_doubles, MPI_DOUBLE, 0); });
}

void blocking_send(const Run& run, bool) {
  finished_workers_send(run, [](const double* array) {
    MPI_Send(array, rendezvous_doubles, MPI_DOUBLE, 0, tag, MPI_COMM_WORLD);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const Run run = frame_start(&argc, &argv, layout::processors_lite, 1, max_processes);
  const int iproc = run.iproc;
  if (run.nproc < 2) {
    if (iproc == 0) std::fprintf(stderr, "quiet_wait_bench needs at least 2 ranks\n");
    frame_finish();
    return 0;
  }
  const double coordinator_alone = measured_rate(run, 0, asleep);
  const double coordinator_quiet = measured_rate(run, 0, frame_barrier);
  const double coordinator_spinning = measured_rate(run, 0, spinning_barrier);
  // Worker 1's rates, which it sends to the coordinator: alone, then with the waits of the rows below.
  double worker[] = {measured_rate(run, 1, asleep), measured_rate(run, 1, quiet_gather),
                     measured_rate(run, 1, spinning_receive), measured_rate(run, 1, frame_send),
                     measured_rate(run, 1, blocking_send)};
  constexpr int worker_rates = sizeof worker / sizeof worker[0];
  if (iproc == 1) MPI_Send(worker, worker_rates, MPI_DOUBLE, 0, tag, MPI_COMM_WORLD);
  if (iproc == 0) {
    MPI_Recv(worker, worker_rates, MPI_DOUBLE, 1, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::printf("ranks: %d, compute loop of %llu steps, median of %d runs\n", run.nproc,
                static_cast<unsigned long long>(loop_iterations), repetitions);
    const auto row = [](const char* what, double value, const char* unit) {
      std::printf("%-44s %9.4f %s\n", what, value, unit);
    };
    row("coordinator alone", coordinator_alone / 1e6, "Msteps/s");
    row("  peers in the frame's quiet barrier", coordinator_quiet / coordinator_alone, "of alone");
    row("  peers in a spinning MPI_Barrier", coordinator_spinning / coordinator_alone, "of alone");
    row("worker 1 alone", worker[0] / 1e6, "Msteps/s");
    row("  coordinator in the frame's quiet gather", worker[1] / worker[0], "of alone");
    row("  coordinator in a spinning MPI_Recv", worker[2] / worker[0], "of alone");
    row("  finished workers in the frame's quiet send", worker[3] / worker[0], "of alone");
    row("  finished workers in a blocking MPI_Send", worker[4] / worker[0], "of alone");
  }
  frame_finish();
  return 0;
}
