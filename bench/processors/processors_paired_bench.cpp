// Each processor kernel against the plain loop written for its workload (plain_loops.h), run in turns on
// two cores at once (see paired_runs.h for why); the streaming kernels have two plain loops
// of different forms and run against the faster. Prints, per kernel and run, the kernel's rate as a share
// of the plain loop's in every round and their geometric mean: 1 is the plain loop's cost, below 1 the
// kernel costs more. Usage: processors_paired_bench [ROUNDS [ONLY]].
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paired_runs.h"
#include "plain_loops.h"
#include "processors/kernels.h"

namespace {

// Iterations per run: each run takes a tenth to a half of a second on an idle core, short enough for a
// processor's turns to follow changes in its speed, and far past i = 8192, after which `probe_index`
// repeats the 4096-iteration cycle that the rest of a 2^27 run repeats.
constexpr std::uint64_t frequency_count = std::uint64_t{1} << 18;
constexpr std::uint64_t streaming_count = std::uint64_t{1} << 20;
constexpr std::uint64_t logic_count = std::uint64_t{1} << 26;

template <class Cell>
using StreamingLoop = void (*)(std::uint64_t, int, Cell*, volatile std::uint64_t&);
using LogicLoop = void (*)(std::uint64_t, bool*, volatile std::uint64_t&);
using FrequencyLoop = void (*)(std::uint64_t, volatile std::uint64_t&);

// A fresh zeroed cell and `probe_index` at 0, then the timed loop: what processors_lite prepares.
template <class Cell>
paired_runs::TimedRun streaming_run(StreamingLoop<Cell> loop, int operand) {
  return [loop, operand] {
    const auto cell = std::make_unique<Cell>();
    volatile std::uint64_t probe_index = 0;
    return paired_runs::seconds_of([&] { loop(streaming_count, operand, cell.get(), probe_index); });
  };
}

paired_runs::TimedRun logic_run(LogicLoop loop) {
  return [loop] {
    const auto cell = std::make_unique<bool>();
    volatile std::uint64_t probe_index = 0;
    return paired_runs::seconds_of([&] { loop(logic_count, cell.get(), probe_index); });
  };
}

paired_runs::TimedRun frequency_run(FrequencyLoop loop) {
  return [loop] {
    volatile std::uint64_t probe_index = 0;
    return paired_runs::seconds_of([&] { loop(frequency_count, probe_index); });
  };
}

// A kernel with its two plain loops, the first and the second (plain_loops::clobbered).
template <class Loop>
struct LoopTrio {
  Loop ours;
  Loop plain;
  Loop second_plain;
};

template <class Cell>
paired_runs::PairedCase streaming_case(const std::string& kernel, const std::string& rank_class,
                                       const LoopTrio<StreamingLoop<Cell>>& loops, int operand) {
  return {kernel, rank_class, streaming_run(loops.ours, operand), streaming_run(loops.plain, operand),
          streaming_run(loops.second_plain, operand)};
}

// The coordinator's run alone (N = 1) and with others (N = 2), and the workers whose ranks take the
// distinct paths: 1 (exponent 1), 2 (exponent 0), 10 (infinite logarithm), 11 (logarithm 0).
template <class Cell>
void add_streaming(std::vector<paired_runs::PairedCase>& cases, const std::string& kernel,
                   const LoopTrio<StreamingLoop<Cell>>& single, const LoopTrio<StreamingLoop<Cell>>& worker) {
  for (const int process_count : {1, 2}) {
    cases.push_back(
        streaming_case(kernel, "single N=" + std::to_string(process_count), single, process_count));
  }
  for (const int rank : {1, 2, 10, 11}) {
    cases.push_back(streaming_case(kernel, "worker " + std::to_string(rank), worker, rank));
  }
}

paired_runs::PairedCase logic_case(const std::string& rank_class, LogicLoop ours) {
  return {"Logic Streaming", rank_class, logic_run(ours), logic_run(plain_loops::logic_streaming),
          logic_run(plain_loops::clobbered::logic_streaming)};
}

std::vector<paired_runs::PairedCase> all_cases() {
  std::vector<paired_runs::PairedCase> cases;
  cases.push_back({"Effective Frequency", "worker", frequency_run(effective_frequency_worker),
                   frequency_run(plain_loops::effective_frequency)});
  add_streaming<long double>(cases, "Float Streaming",
                             {float_streaming_single, plain_loops::float_streaming_single,
                              plain_loops::clobbered::float_streaming_single},
                             {float_streaming_worker, plain_loops::float_streaming_worker,
                              plain_loops::clobbered::float_streaming_worker});
  add_streaming<__int128>(cases, "Integer Streaming",
                          {integer_streaming_single, plain_loops::integer_streaming_single,
                           plain_loops::clobbered::integer_streaming_single},
                          {integer_streaming_worker, plain_loops::integer_streaming_worker,
                           plain_loops::clobbered::integer_streaming_worker});
  cases.push_back(logic_case("single", logic_streaming_single));
  cases.push_back(logic_case("worker", logic_streaming_worker));
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  paired_runs::Settings settings;
  if (!paired_runs::read_settings(argc, argv, settings)) return 2;
  return paired_runs::run_and_print(
      all_cases(), settings,
      "processor kernels; iterations per run: Effective Frequency 2^18, Float and Integer "
      "Streaming 2^20, Logic Streaming 2^26");
}
