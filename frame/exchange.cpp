// The workers' messages to the coordinator and the barriers between phases.
//
// Open MPI waits by spinning, and a spinning rank takes processor time from a rank that is measuring on
// the same node. So every wait here polls a non-blocking operation with a short sleep in between: the
// barriers, a worker's sends, and the coordinator's wait for a worker's next message, after which the same
// blocking receive as ever takes the message. Messages, their order and counts are not changed by this.
#include <time.h>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"

namespace frame {

namespace {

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

void receive(void* buffer, int count, MPI_Datatype type, int source) {
  wait_for_message(source);
  MPI_Recv(buffer, count, type, source, tag, MPI_COMM_WORLD, &status);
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

void send_results(const PhaseStore& phase, Exchange form) {
  // A message above the transport's eager limit (about 505 doubles on Open MPI's shared memory) goes by
  // rendezvous, and a blocking send of it spins until the coordinator, which receives in rank order, takes
  // it. Started without blocking and completed by the polled wait, a send lets a finished worker sleep.
  // Each send completes before the next one starts, so the messages keep their order.
  const auto send = [](const void* buffer, int elements, MPI_Datatype type) {
    MPI_Request request;
    MPI_Isend(buffer, elements, type, 0, tag, MPI_COMM_WORLD, &request);
    wait_quietly(request);
  };
  const int count = message_count();
  send(phase.arrays.results, count, MPI_DOUBLE);
  send(phase.arrays.spent, count, MPI_DOUBLE);
  if (form == Exchange::four_messages) {
    send(proc_name, nameLength, MPI_CHAR);
    send(iprocs, count, MPI_INT);
  }
}

void gather_results(const PhaseStore& phase, Exchange form, NameTable* names,
                    const WorkerReport& print_worker) {
  Slot& s = phase.arrays;
  for (int r = 1; r < nproc; ++r) {
    receive(s.results_temp, nproc, MPI_DOUBLE, r);
    receive(s.spent_temp, nproc, MPI_DOUBLE, r);
    std::string name;
    if (form == Exchange::four_messages) {
      receive(proc_name_temp, name_room, MPI_CHAR, r);
      int name_length = 0;
      MPI_Get_count(&status, MPI_CHAR, &name_length);
      name.assign(proc_name_temp, static_cast<std::size_t>(name_length));
      receive(iprocs_temp, nproc, MPI_INT, r);
    }
    phase.results_overall += s.results_temp[r];
    if (form == Exchange::four_messages) {
      (*names)[r] = name;
      print_worker(iprocs_temp[r], (*names)[r], s.spent_temp[r], s.results_temp[r]);
    }
  }
}

}  // namespace frame
