// processors_lite: Effective Frequency on the workers alone, then Float, Integer and Logic Streaming, each
// run first by the coordinator alone and then by all workers together, with six barriers in all.
#include "processors/processors64_mpi_mac0.h"

#include <memory>

#include "frame/bench_frame.h"
#include "processors/kernels.h"
#include "processors/processors_texts.h"

using namespace frame;

namespace {

// How one streaming phase is laid out in the report and which slot and name table it uses.
struct StreamingLayout {
  int slot;
  const char* heading;
  NameTable& names;
  int empty_lines_before;
  bool empty_line_after;
};

// Barrier, the coordinator's single-thread block, barrier, then the workers' run while the coordinator
// gathers and reports. Each run gets a fresh zeroed scratch cell and `probe_index` set to 0 before its
// opening clock reading; `single` and `worker` call the kernel with them.
template <class Cell, class SingleKernel, class WorkerKernel>
void streaming_phase(const StreamingLayout& layout, SingleKernel single, WorkerKernel worker) {
  const PhaseStore phase = slot_store(layout.slot);
  barrier();
  if (iproc == 0) {
    for (int i = 0; i < layout.empty_lines_before; ++i) report().empty();
    volatile std::uint64_t probe_index = 0;
    const auto cell = std::make_unique<Cell>();
    single_thread_block(phase, layout.heading, millions, [&] { single(cell.get(), probe_index); });
  }
  barrier();
  if (iproc == 0) {
    multi_thread_block(phase, layout.names, millions);
    if (layout.empty_line_after) report().empty();
  } else if (!sits_out()) {
    volatile std::uint64_t probe_index = 0;
    const auto cell = std::make_unique<Cell>();
    time_worker_run(phase, Exchange::four_messages, [&] { worker(cell.get(), probe_index); });
    send_results(phase, Exchange::four_messages);
  }
}

void effective_frequency_phase(std::uint64_t count) {
  const PhaseStore phase = slot_store(3);
  if (iproc == 0) {
    aggregate_block(phase, processors_texts::effective_frequency, giga);
  } else if (!sits_out()) {
    volatile std::uint64_t probe_index = 0;
    time_worker_run(phase, Exchange::two_messages,
                    [&] { effective_frequency_worker(count, probe_index); });
    send_results(phase, Exchange::two_messages);
  }
}

}  // namespace

int processors64_mpi_mac0(int argc, char** argv, std::uint64_t count, int max_processes) {
  // Start-up: join the run; the coordinator opens the result file and prints the banner.
  frame_start(&argc, &argv, max_processes, static_cast<double>(count));
  if (iproc == 0) {
    open_result_file(processors_texts::result_file_pattern);
    write_banner(processors_texts::title, processors_texts::title, processors_texts::banner_gap);
  }

  // Phase 1, Effective Frequency: workers only, no barrier before it.
  effective_frequency_phase(count);
  reset_totals();

  // Phases 2 to 4: barriers 1 and 2, 3 and 4, 5 and 6.
  streaming_phase<long double>(
      {0, processors_texts::float_streaming, procname0_temp, 1, false},
      [&](long double* cell, volatile std::uint64_t& p) { float_streaming_single(count, nproc, cell, p); },
      [&](long double* cell, volatile std::uint64_t& p) { float_streaming_worker(count, iproc, cell, p); });
  streaming_phase<__int128>(
      {1, processors_texts::integer_streaming, procname1_temp, 2, true},
      [&](__int128* cell, volatile std::uint64_t& p) { integer_streaming_single(count, nproc, cell, p); },
      [&](__int128* cell, volatile std::uint64_t& p) { integer_streaming_worker(count, iproc, cell, p); });
  streaming_phase<bool>(
      {2, processors_texts::logic_streaming, procname2_temp, 1, true},
      [&](bool* cell, volatile std::uint64_t& p) { logic_streaming_single(count, cell, p); },
      [&](bool* cell, volatile std::uint64_t& p) { logic_streaming_worker(count, cell, p); });

  // Closing: where the results are, then the key press.
  if (iproc == 0) {
    write_closing(ClosingLayout::processors);
    wait_for_enter();
  }
  return frame_finish();
}
