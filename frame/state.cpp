// The frame's process-wide state. It lives from program load to exit; the working directory is captured
// at load, before main runs.
#include <unistd.h>

#include <iostream>

#include "frame/bench_frame.h"

namespace frame {

int nproc = 0;
int iproc = 0;
char proc_name[name_room];
int nameLength = 0;
int process_cap = max_processes;

Slot slot[4];
int iprocs[rank_slots];
int iprocs_temp[rank_slots];
int tag = 0;
char proc_name_temp[name_room];
MPI_Status status;
NameTable procname0_temp, procname1_temp, procname2_temp;

char resultfile[1024];
std::string filepath;
char* newbuffer = getcwd(nullptr, 0);
std::ofstream fout;

Report& report() {
  static Report the_report(std::cout, fout);
  return the_report;
}

}  // namespace frame
