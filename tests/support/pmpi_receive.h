// For the tests' profiling layer of MPI: a receive passed on to PMPI_Recv that also tells how many
// elements arrived, whether or not the caller asked for the status.
#pragma once

#include <mpi.h>

inline int pmpi_receive_counted(void* buffer, int count, MPI_Datatype type, int source, int tag,
                                MPI_Comm comm, MPI_Status* status, int& received) {
  MPI_Status own;
  MPI_Status* kept = status == MPI_STATUS_IGNORE ? &own : status;
  const int result = PMPI_Recv(buffer, count, type, source, tag, comm, kept);
  PMPI_Get_count(kept, type, &received);
  return result;
}
