// A profiling layer of MPI linked into the plans' small builds: every call that passes a message, waits for
// one or reads the clock is noted in the run's event log (run_event_log.h) and then passed on to its PMPI
// twin unchanged. A message is noted with its peer, tag, count, type and what of its contents does not
// depend on timing: characters and ints as they are, of doubles only which elements are non-zero. Calls
// that pass messages in any other way than the benchmarks' protocol are noted as "other" with their name,
// so that a test sees them; at MPI_Finalize a message that no one received is noted too.
#include <mpi.h>

#include <cstdarg>
#include <cstdio>

#include "pmpi_receive.h"
#include "run_event_log.h"

namespace {

const char* type_name(MPI_Datatype type) {
  if (type == MPI_DOUBLE) return "MPI_DOUBLE";
  if (type == MPI_INT) return "MPI_INT";
  if (type == MPI_CHAR) return "MPI_CHAR";
  return "other-type";
}

// Appends to `text` (of `room` characters) without overrunning it.
void append(char* text, std::size_t room, std::size_t& length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void append(char* text, std::size_t room, std::size_t& length, const char* format, ...) {
  if (length >= room) return;
  va_list items;
  va_start(items, format);
  const int written = std::vsnprintf(text + length, room - length, format, items);
  va_end(items);
  if (written > 0) length += static_cast<std::size_t>(written);
}

struct Contents {
  char text[96];
};

// The contents of a message that do not depend on timing.
Contents contents_of(const void* buffer, int count, MPI_Datatype type) {
  Contents shown{};
  std::size_t length = 0;
  if (type == MPI_DOUBLE) {
    append(shown.text, sizeof shown.text, length, "non-zero at");
    const double* values = static_cast<const double*>(buffer);
    for (int i = 0; i < count; ++i) {
      if (values[i] != 0) append(shown.text, sizeof shown.text, length, " %d", i);
    }
  } else if (type == MPI_INT) {
    const int* values = static_cast<const int*>(buffer);
    for (int i = 0; i < count; ++i)
      append(shown.text, sizeof shown.text, length, i == 0 ? "%d" : ",%d", values[i]);
  } else if (type == MPI_CHAR) {
    append(shown.text, sizeof shown.text, length, "\"%.*s\"", count, static_cast<const char*>(buffer));
  }
  return shown;
}

void note_send(const void* buffer, int count, MPI_Datatype type, int destination, int tag) {
  run_event_log::note("send to %d tag %d count %d %s %s", destination, tag, count, type_name(type),
                      contents_of(buffer, count, type).text);
}

void note_other(const char* call) { run_event_log::note("other %s", call); }

// A message still waiting for a receiver when this rank leaves MPI.
void note_unreceived_message() {
  int waiting = 0;
  MPI_Status status;
  PMPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
  if (waiting) run_event_log::note("unreceived message from %d tag %d", status.MPI_SOURCE, status.MPI_TAG);
}

void write_log() {
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  run_event_log::write(rank);
}

}  // namespace

extern "C" {

int MPI_Init(int* argc, char*** argv) {
  const int result = PMPI_Init(argc, argv);
  run_event_log::note("init");
  return result;
}

int MPI_Finalize() {
  note_unreceived_message();
  run_event_log::note("finalize");
  write_log();
  return PMPI_Finalize();
}

int MPI_Abort(MPI_Comm comm, int code) {
  run_event_log::note("abort %d", code);
  write_log();
  return PMPI_Abort(comm, code);
}

double MPI_Wtime() {
  run_event_log::clock_read();
  return PMPI_Wtime();
}

int MPI_Barrier(MPI_Comm comm) {
  run_event_log::note("barrier");
  return PMPI_Barrier(comm);
}

int MPI_Ibarrier(MPI_Comm comm, MPI_Request* request) {
  run_event_log::note("barrier");
  return PMPI_Ibarrier(comm, request);
}

int MPI_Send(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
  note_send(buffer, count, type, destination, tag);
  return PMPI_Send(buffer, count, type, destination, tag, comm);
}

int MPI_Isend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm,
              MPI_Request* request) {
  note_send(buffer, count, type, destination, tag);
  return PMPI_Isend(buffer, count, type, destination, tag, comm, request);
}

int MPI_Recv(void* buffer, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
             MPI_Status* status) {
  int received = 0;
  const int result = pmpi_receive_counted(buffer, count, type, source, tag, comm, status, received);
  run_event_log::note("recv from %d tag %d count %d %s received %d %s", source, tag, count, type_name(type),
                      received, contents_of(buffer, received, type).text);
  return result;
}

// The polled waits.
int MPI_Test(MPI_Request* request, int* done, MPI_Status* status) {
  run_event_log::note("wait");
  return PMPI_Test(request, done, status);
}

int MPI_Wait(MPI_Request* request, MPI_Status* status) {
  run_event_log::note("wait");
  return PMPI_Wait(request, status);
}

int MPI_Iprobe(int source, int tag, MPI_Comm comm, int* arrived, MPI_Status* status) {
  run_event_log::note("wait");
  return PMPI_Iprobe(source, tag, comm, arrived, status);
}

int MPI_Probe(int source, int tag, MPI_Comm comm, MPI_Status* status) {
  run_event_log::note("wait");
  return PMPI_Probe(source, tag, comm, status);
}

// Every other way of passing a message.
int MPI_Ssend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
  note_other("MPI_Ssend");
  return PMPI_Ssend(buffer, count, type, destination, tag, comm);
}

int MPI_Bsend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
  note_other("MPI_Bsend");
  return PMPI_Bsend(buffer, count, type, destination, tag, comm);
}

int MPI_Rsend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
  note_other("MPI_Rsend");
  return PMPI_Rsend(buffer, count, type, destination, tag, comm);
}

int MPI_Issend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm,
               MPI_Request* request) {
  note_other("MPI_Issend");
  return PMPI_Issend(buffer, count, type, destination, tag, comm, request);
}

int MPI_Irecv(void* buffer, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
              MPI_Request* request) {
  note_other("MPI_Irecv");
  return PMPI_Irecv(buffer, count, type, source, tag, comm, request);
}

int MPI_Sendrecv(const void* send_buffer, int send_count, MPI_Datatype send_type, int destination,
                 int send_tag, void* receive_buffer, int receive_count, MPI_Datatype receive_type, int source,
                 int receive_tag, MPI_Comm comm, MPI_Status* status) {
  note_other("MPI_Sendrecv");
  return PMPI_Sendrecv(send_buffer, send_count, send_type, destination, send_tag, receive_buffer,
                       receive_count, receive_type, source, receive_tag, comm, status);
}

int MPI_Bcast(void* buffer, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  note_other("MPI_Bcast");
  return PMPI_Bcast(buffer, count, type, root, comm);
}

int MPI_Reduce(const void* send_buffer, void* receive_buffer, int count, MPI_Datatype type, MPI_Op op,
               int root, MPI_Comm comm) {
  note_other("MPI_Reduce");
  return PMPI_Reduce(send_buffer, receive_buffer, count, type, op, root, comm);
}

int MPI_Allreduce(const void* send_buffer, void* receive_buffer, int count, MPI_Datatype type, MPI_Op op,
                  MPI_Comm comm) {
  note_other("MPI_Allreduce");
  return PMPI_Allreduce(send_buffer, receive_buffer, count, type, op, comm);
}

int MPI_Gather(const void* send_buffer, int send_count, MPI_Datatype send_type, void* receive_buffer,
               int receive_count, MPI_Datatype receive_type, int root, MPI_Comm comm) {
  note_other("MPI_Gather");
  return PMPI_Gather(send_buffer, send_count, send_type, receive_buffer, receive_count, receive_type, root,
                     comm);
}

int MPI_Allgather(const void* send_buffer, int send_count, MPI_Datatype send_type, void* receive_buffer,
                  int receive_count, MPI_Datatype receive_type, MPI_Comm comm) {
  note_other("MPI_Allgather");
  return PMPI_Allgather(send_buffer, send_count, send_type, receive_buffer, receive_count, receive_type,
                        comm);
}

}  // extern "C"
