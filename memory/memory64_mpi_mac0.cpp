// memory_lite: the coordinator runs all three workloads alone, back to back, while the workers run the
// allocation phase; then it gathers the workers' allocation, low-speed and high-speed results, with a
// barrier before each of the last two phases.
#include "memory/memory64_mpi_mac0.h"

#include <iostream>
#include <memory>
#include <new>

#include "frame/bench_frame.h"
#include "memory/kernels.h"
#include "memory/memory_texts.h"

using namespace frame;

namespace {

// Totals that memory_lite keeps outside the phase slots: the low-speed sum and the allocation mean.
double results_overall = 0;
double results_mean = 0;

constexpr RateUnit allocations{memory_texts::millions_allocations, 1000000.0, 1.0};

// How one memory phase is reported; the labels differ between phases and between console and file.
struct MemoryPhase {
  const char* heading;
  const char* heading_label;            // the phase's name for messages on standard error
  const char* worker_spent_console;
  const char* worker_spent_file;
  const char* overall_label;
  const char* average_unit_console;
  const RateUnit& unit;
  double bytes_per_execution;           // 0: the phase has no MB/sec lines
  int empty_lines_after;
};

const MemoryPhase allocation_phase{memory_texts::allocation, "allocation",
                                   memory_texts::this_thread_spent, memory_texts::this_thread_spent,
                                   memory_texts::overall_it_was, memory_texts::millions_allocations,
                                   allocations, 0, 1};
const MemoryPhase low_speeds_phase{memory_texts::low_speeds, "low-speed",
                                   texts::system_spent, memory_texts::the_spent,
                                   texts::overall_It_was, memory_texts::millions_millions_executions,
                                   millions, 32, 1};
const MemoryPhase high_speeds_phase{memory_texts::high_speeds, "high-speed",
                                    texts::system_spent, texts::system_spent,
                                    texts::overall_It_was, memory_texts::millions_millions_executions,
                                    millions, 16, 2};

double megabytes_per_second(double rate, double bytes_per_execution) {
  return rate * bytes_per_execution / 1024 / 1024;
}

// "Conventionally, it was: " M " MB/sec.", for phases that move bytes.
void put_conventional_line(std::ostream& out, const MemoryPhase& phase, double rate) {
  if (phase.bytes_per_execution == 0) return;
  put_line(out, memory_texts::conventionally, megabytes_per_second(rate, phase.bytes_per_execution),
           memory_texts::mb_per_sec);
}

void single_result_lines(const MemoryPhase& phase, const Slot& single) {
  report().group([&](std::ostream& out, Stream) {
    put_line(out, texts::system_spent, single.spent_single, texts::secs);
    put_line(out, texts::it_was, phase.unit.scale(single.result_single), phase.unit.text);
    put_conventional_line(out, phase, single.result_single);
  });
}

// What a process needs for one run: the low-speed blocks with the free store's 16 bytes of overhead per
// block, and the high-speed array.
double mebibytes_needed(std::uint64_t count) {
  return static_cast<double>(count) * (32 + 16) / 1024 / 1024;
}

// Address space kept back for ending the run: a process that ran out of memory still holds its low-speed
// blocks, which cannot be given back, and MPI needs memory of its own to end the run. Obtained before the
// phases, never touched (so it costs no physical memory), released only to end the run.
constexpr std::size_t out_of_memory_reserve_bytes = std::size_t{64} << 20;
std::unique_ptr<char[]> out_of_memory_reserve;

// Runs `work`; a free store that cannot supply a block or the array ends the whole MPI run with a message
// instead of leaving this process dead and its peers waiting for it.
template <class Work>
void or_end_run_when_out_of_memory(const MemoryPhase& phase, std::uint64_t count, Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    out_of_memory_reserve.reset();
    std::cerr << "memory_lite: rank " << iproc << " ran out of memory in the " << phase.heading_label
              << " phase; each process needs about " << mebibytes_needed(count)
              << " MiB (2 x " << static_cast<double>(count) * 16 / 1024 / 1024
              << " MiB plus the free store's overhead for " << count << " small blocks)" << std::endl;
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
}

// The coordinator's single-thread block: all three workloads, back to back.
void single_thread_block(std::uint64_t count) {
  report().line(texts::single_announcement);
  report().empty();

  report().line(memory_texts::allocation);
  or_end_run_when_out_of_memory(allocation_phase, count, [&] {
    time_single_run(slot_store(3), [&] { allocation_single(count); });
  });
  single_result_lines(allocation_phase, slot[3]);
  report().empty();

  or_end_run_when_out_of_memory(low_speeds_phase, count, [&] {
    volatile __int128 scratch_value = 0;
    time_single_run(slot_store(0), [&] { low_speeds_single(count, scratch_value); });
  });
  report().line(memory_texts::low_speeds);
  single_result_lines(low_speeds_phase, slot[0]);
  report().empty();

  or_end_run_when_out_of_memory(high_speeds_phase, count, [&] {
    __int128* const high_speed_array = new __int128[count];
    volatile __int128 scratch_value = 0;
    time_single_run(slot_store(1), [&] { high_speeds_single(count, high_speed_array, scratch_value); });
  });
  report().line(memory_texts::high_speeds);
  single_result_lines(high_speeds_phase, slot[1]);
  report().empty();
  report().empty();
}

// The coordinator's report of one phase while it gathers the workers' results.
void gather_phase(const MemoryPhase& phase, const PhaseStore& store, NameTable& names, bool leading_empty) {
  if (leading_empty) report().empty();
  report().line(texts::multi_enabled);
  report().empty();
  report().line(phase.heading);
  gather_results(store, Exchange::four_messages, &names,
                 [&](int rank, const std::string& name, double spent, double rate) {
                   report().group([&](std::ostream& out, Stream stream) {
                     put_worker_prefix(out, rank, name);
                     put_line(out,
                              stream == Stream::console ? phase.worker_spent_console : phase.worker_spent_file,
                              spent, texts::secs);
                     put_worker_prefix(out, rank, name);
                     put_line(out, texts::it_was, phase.unit.scale(rate), phase.unit.text);
                     put_conventional_line(out, phase, rate);
                   });
                 });

  report().group([&](std::ostream& out, Stream) {
    put_line(out);
    put_line(out, phase.overall_label, phase.unit.scale(store.results_overall), phase.unit.text);
    put_conventional_line(out, phase, store.results_overall);
  });
  if (phase.bytes_per_execution != 0) report().empty();
  store.results_f = improvement_ratio(store.results_overall, store.single.result_single);
  report().line(texts::improvements, store.results_f, texts::times);
  if (has_workers()) {
    store.results_mean = mean_per_worker(store.results_overall);
    report().group([&](std::ostream& out, Stream stream) {
      put_line(out);
      const bool console = stream == Stream::console;
      put_line(out, console ? texts::average_console : texts::average_file,
               phase.unit.scale(store.results_mean),
               console ? phase.average_unit_console : memory_texts::millions_allocations);
      put_conventional_line(out, phase, store.results_mean);
    });
  }
  for (int i = 0; i < phase.empty_lines_after; ++i) report().empty();
}

// A worker's run of one phase and its four messages; ranks beyond the cap only enter the barriers.
template <class Kernel>
void worker_phase(const MemoryPhase& phase, std::uint64_t count, const PhaseStore& store, Kernel&& kernel) {
  if (sits_out()) return;
  or_end_run_when_out_of_memory(phase, count, [&] { kernel(store); });
  send_results(store, Exchange::four_messages);
}

}  // namespace

int memory64_mpi_mac0(int argc, char** argv, std::uint64_t count, int max_processes) {
  // The improvement ratios of the low-speed and high-speed phases are not kept beyond their report.
  double low_speeds_improvement = 0;
  double high_speeds_improvement = 0;
  const PhaseStore allocation_store{slot[3], slot[3], slot[3].results_overall, slot[3].results_f,
                                    results_mean};
  const PhaseStore low_speeds_store{slot[1], slot[0], results_overall, low_speeds_improvement,
                                    slot[1].results_mean};
  const PhaseStore high_speeds_store{slot[0], slot[1], slot[0].results_overall, high_speeds_improvement,
                                     slot[0].results_mean};

  // Start-up: join the run; the coordinator opens the result file and prints the banner.
  frame_start(&argc, &argv, max_processes, static_cast<double>(count));
  out_of_memory_reserve.reset(new char[out_of_memory_reserve_bytes]);
  if (iproc == 0) {
    open_result_file(memory_texts::result_file_pattern);
    write_banner(memory_texts::console_title, memory_texts::file_title, memory_texts::banner_gap);
  }

  if (iproc == 0) {
    // Coordinator: the single-thread block, then the three gathers with the barriers between them.
    single_thread_block(count);
    gather_phase(allocation_phase, allocation_store, procname0_temp, false);
    barrier();
    gather_phase(low_speeds_phase, low_speeds_store, procname1_temp, true);
    barrier();
    gather_phase(high_speeds_phase, high_speeds_store, procname2_temp, true);
    write_closing(ClosingLayout::memory);
    wait_for_enter();
  } else {
    // Worker: allocation at once, low speeds after the first barrier, high speeds after the second.
    worker_phase(allocation_phase, count, allocation_store, [&](const PhaseStore& store) {
      time_worker_run(store, Exchange::four_messages, [&] { allocation_worker(count); });
    });
    barrier();
    worker_phase(low_speeds_phase, count, low_speeds_store, [&](const PhaseStore& store) {
      volatile __int128 scratch_value = 0;
      time_worker_run(store, Exchange::four_messages, [&] { low_speeds_worker(count, scratch_value); });
    });
    barrier();
    worker_phase(high_speeds_phase, count, high_speeds_store, [&](const PhaseStore& store) {
      __int128* const high_speed_array = new __int128[count];
      volatile __int128 scratch_value = 0;
      time_worker_run(store, Exchange::four_messages,
                      [&] { high_speeds_worker(count, high_speed_array, scratch_value); });
    });
  }
  return frame_finish();
}
