// A plan over the run frame whose kernels only sleep: each worker sleeps the longer the lower its rank, so
// the later ranks finish first and the coordinator must still report in rank order.
//   frame_plan processors|memory   (the closing layout)
#include <time.h>

#include <cstring>

#include "frame/bench_frame.h"

using namespace frame;

namespace {

void sleep_milliseconds(long milliseconds) {
  const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const ClosingLayout layout =
      argc > 1 && std::strcmp(argv[1], "memory") == 0 ? ClosingLayout::memory : ClosingLayout::processors;
  frame_start(&argc, &argv, max_processes, 1000.0);
  if (iproc == 0) {
    open_result_file("results_frame_plan @ %s time %s @ %s.txt");
    write_banner("Frame plan console title", "Frame plan file title", 2);
  }
  const PhaseStore phase = slot_store(0);
  barrier();
  if (iproc == 0) single_thread_block(phase, "Sleeping.", millions, [] { sleep_milliseconds(10); });
  barrier();
  if (iproc == 0) {
    multi_thread_block(phase, procname0_temp, millions);
    write_closing(layout);
    wait_for_enter();
  } else {
    time_worker_run(phase, Exchange::four_messages, [] { sleep_milliseconds(60L * (nproc - iproc)); });
    send_results(phase, Exchange::four_messages);
  }
  return frame_finish();
}
