// The workers' messages to the coordinator and the barriers between phases.
//
// Open MPI waits by spinning, and a spinning rank takes processor time from a rank that is measuring on
// the same node. So every wait here polls a non-blocking operation with a short sleep in between: the
// barriers, a worker's sends, and the coordinator's wait for a worker's next message, after which the same
// blocking receive as ever takes the message. Messages, their order and counts are not changed by this.
//
// Every array message carries the capped process count of elements, of which only the sender's own
// element is set; the coordinator reads element r of worker r's arrays and ignores the rest.
#include <time.h>

#include "frame/bench_frame.h"

namespace frame {

namespace {

constexpr int tag = 0;  // every message of the run

// Long enough to leave the processor to a measuring rank, short against any phase.
constexpr long quiet_poll_nanoseconds = 200000;
// The wait before leaving lasts as long as a person takes to press Enter; at this pace its polls cost a
// waiting rank a trifle of processor time, and leaving is late by at most this much.
constexpr long resting_poll_nanoseconds = 20000000;

void pause_briefly(long nanoseconds = quiet_poll_nanoseconds) {
  const timespec pause{0, nanoseconds};
  nanosleep(&pause, nullptr);
}

void wait_quietly(MPI_Request& request, long poll_nanoseconds = quiet_poll_nanoseconds) {
  int done = 0;
  MPI_Test(&request, &done, MPI_STATUS_IGNORE);
  while (!done) {
    pause_briefly(poll_nanoseconds);
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
  }
}

// Returns once a message from `source` can be received.
void wait_for_message(int source) {
  int arrived = 0;
  MPI_Iprobe(source, tag, MPI_COMM_WORLD, &arrived, MPI_STATUS_IGNORE);
  while (!arrived) {
    pause_briefly();
    MPI_Iprobe(source, tag, MPI_COMM_WORLD, &arrived, MPI_STATUS_IGNORE);
  }
}

// An array of `count` elements that holds `value` at `index` and zero elsewhere.
template <class T>
std::vector<T> own_element(int count, int index, T value) {
  std::vector<T> elements(static_cast<std::size_t>(count), T{});
  elements[static_cast<std::size_t>(index)] = value;
  return elements;
}

}  // namespace

void barrier() {
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  wait_quietly(request);
}

void barrier_before_leaving() {
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  wait_quietly(request, resting_poll_nanoseconds);
}

// A message that goes by rendezvous (with Open MPI's shared memory, an array of 40 doubles already did)
// is not sent until its receiver takes it, and a blocking send of it spins meanwhile. Started without
// blocking and completed by the polled wait, a send lets its rank sleep instead. It completes before
// this returns, so successive sends keep their order.
void send_quietly(const void* buffer, int count, MPI_Datatype type, int destination) {
  MPI_Request request;
  MPI_Isend(buffer, count, type, destination, tag, MPI_COMM_WORLD, &request);
  wait_quietly(request);
}

MPI_Status receive_quietly(void* buffer, int count, MPI_Datatype type, int source) {
  wait_for_message(source);
  MPI_Status status;
  MPI_Recv(buffer, count, type, source, tag, MPI_COMM_WORLD, &status);
  return status;
}

void send_results(const Run& run, const SecondsAndRate& timing, Exchange form) {
  // The coordinator receives in rank order, so a worker that finished early may wait long in its sends.
  constexpr int coordinator = 0;
  const int count = run.counted();
  const std::vector<double> rates = own_element(count, run.iproc, timing.rate);
  const std::vector<double> seconds = own_element(count, run.iproc, timing.seconds);
  send_quietly(rates.data(), count, MPI_DOUBLE, coordinator);
  send_quietly(seconds.data(), count, MPI_DOUBLE, coordinator);
  if (form == Exchange::four_messages) {
    const std::vector<int> iprocs = own_element(count, run.iproc, run.iproc);
    send_quietly(run.host.data(), static_cast<int>(run.host.size()), MPI_CHAR, coordinator);
    send_quietly(iprocs.data(), count, MPI_INT, coordinator);
  }
}

std::vector<WorkerResult> gather_results(const Run& run, Exchange form,
                                         const std::function<void(const WorkerResult&)>& arrived) {
  const int count = run.counted();
  std::vector<double> rates(static_cast<std::size_t>(count));
  std::vector<double> seconds(static_cast<std::size_t>(count));
  std::vector<int> iprocs(static_cast<std::size_t>(count));
  char host[name_room];
  std::vector<WorkerResult> workers;
  for (int r = 1; r < count; ++r) {
    receive_quietly(rates.data(), count, MPI_DOUBLE, r);
    receive_quietly(seconds.data(), count, MPI_DOUBLE, r);
    const auto element = static_cast<std::size_t>(r);
    WorkerResult worker{r, {}, {seconds[element], rates[element]}};
    if (form == Exchange::four_messages) {
      MPI_Status host_status = receive_quietly(host, name_room, MPI_CHAR, r);
      int host_length = 0;
      MPI_Get_count(&host_status, MPI_CHAR, &host_length);
      worker.host.assign(host, static_cast<std::size_t>(host_length));
      receive_quietly(iprocs.data(), count, MPI_INT, r);
      worker.rank = iprocs[element];
      arrived(worker);
    }
    workers.push_back(std::move(worker));
  }
  return workers;
}

}  // namespace frame
