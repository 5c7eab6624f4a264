// A preloaded profiling layer that records every MPI call the benchmarks make, one line per call, into
// $MPI_RECORD_DIR/rank-R.txt (R the rank in MPI_COMM_WORLD), written when the process leaves MPI. Each
// call is passed on to its PMPI twin unchanged. A line holds what must be the same between two builds:
// the call, its peer, tag, count and type, and of a message's contents what does not depend on timing
// (the characters and ints as they are, of the doubles only which elements are non-zero). The polled
// waits (MPI_Iprobe, MPI_Test) repeat as often as the timing makes them, so a polled call that repeats the
// line before is not recorded again.
#include <mpi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pmpi_receive.h"

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> recorded;
  return recorded;
}

bool polled(const std::string& line) { return line.size() > 8 && line.compare(line.size() - 8, 8, "(polled)") == 0; }

void record(const std::string& line) {
  if (polled(line) && !calls().empty() && calls().back() == line) return;
  calls().push_back(line);
}

std::string type_name(MPI_Datatype type) {
  if (type == MPI_DOUBLE) return "MPI_DOUBLE";
  if (type == MPI_INT) return "MPI_INT";
  if (type == MPI_CHAR) return "MPI_CHAR";
  return "other";
}

// The contents of a message that do not depend on timing.
std::string contents(const void* buffer, int count, MPI_Datatype type) {
  std::ostringstream shown;
  if (type == MPI_DOUBLE) {
    const double* values = static_cast<const double*>(buffer);
    shown << "non-zero at";
    for (int i = 0; i < count; ++i) {
      if (values[i] != 0) shown << ' ' << i;
    }
  } else if (type == MPI_INT) {
    const int* values = static_cast<const int*>(buffer);
    for (int i = 0; i < count; ++i) shown << (i == 0 ? "" : ",") << values[i];
  } else if (type == MPI_CHAR) {
    shown << '"' << std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(count)) << '"';
  }
  return shown.str();
}

void write_record() {
  const char* directory = std::getenv("MPI_RECORD_DIR");
  if (directory == nullptr) return;
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  std::ofstream out(std::string(directory) + "/rank-" + std::to_string(rank) + ".txt");
  for (const std::string& line : calls()) out << line << '\n';
}

}  // namespace

int MPI_Init(int* argc, char*** argv) {
  record("MPI_Init");
  return PMPI_Init(argc, argv);
}

int MPI_Finalize() {
  record("MPI_Finalize");
  write_record();
  return PMPI_Finalize();
}

int MPI_Abort(MPI_Comm comm, int code) {
  record("MPI_Abort " + std::to_string(code));
  write_record();
  return PMPI_Abort(comm, code);
}

int MPI_Comm_size(MPI_Comm comm, int* size) {
  const int result = PMPI_Comm_size(comm, size);
  record("MPI_Comm_size " + std::to_string(*size));
  return result;
}

int MPI_Comm_rank(MPI_Comm comm, int* rank) {
  const int result = PMPI_Comm_rank(comm, rank);
  record("MPI_Comm_rank " + std::to_string(*rank));
  return result;
}

int MPI_Get_processor_name(char* name, int* length) {
  const int result = PMPI_Get_processor_name(name, length);
  record("MPI_Get_processor_name " + std::string(name, static_cast<std::size_t>(*length)));
  return result;
}

double MPI_Wtime() {
  record("MPI_Wtime");
  return PMPI_Wtime();
}

int MPI_Barrier(MPI_Comm comm) {
  record("MPI_Barrier");
  return PMPI_Barrier(comm);
}

int MPI_Ibarrier(MPI_Comm comm, MPI_Request* request) {
  record("MPI_Ibarrier");
  return PMPI_Ibarrier(comm, request);
}

int MPI_Test(MPI_Request* request, int* done, MPI_Status* status) {
  record("MPI_Test (polled)");
  return PMPI_Test(request, done, status);
}

int MPI_Iprobe(int source, int tag, MPI_Comm comm, int* arrived, MPI_Status* status) {
  record("MPI_Iprobe source " + std::to_string(source) + " tag " + std::to_string(tag) + " (polled)");
  return PMPI_Iprobe(source, tag, comm, arrived, status);
}

int MPI_Send(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
  record("MPI_Send to " + std::to_string(destination) + " tag " + std::to_string(tag) + " count " +
         std::to_string(count) + " " + type_name(type) + " " + contents(buffer, count, type));
  return PMPI_Send(buffer, count, type, destination, tag, comm);
}

int MPI_Isend(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm,
              MPI_Request* request) {
  record("MPI_Isend to " + std::to_string(destination) + " tag " + std::to_string(tag) + " count " +
         std::to_string(count) + " " + type_name(type) + " " + contents(buffer, count, type));
  return PMPI_Isend(buffer, count, type, destination, tag, comm, request);
}

int MPI_Recv(void* buffer, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm, MPI_Status* status) {
  int received = 0;
  const int result = pmpi_receive_counted(buffer, count, type, source, tag, comm, status, received);
  record("MPI_Recv from " + std::to_string(source) + " tag " + std::to_string(tag) + " count " +
         std::to_string(count) + " " + type_name(type) + " received " + std::to_string(received) + " " +
         contents(buffer, received, type));
  return result;
}

int MPI_Get_count(const MPI_Status* status, MPI_Datatype type, int* count) {
  const int result = PMPI_Get_count(status, type, count);
  record("MPI_Get_count " + type_name(type) + " " + std::to_string(*count));
  return result;
}
