#include "paired_runs.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace paired_runs {
namespace {

constexpr unsigned minimum_rounds = 4;

// How many times each core runs each loop in a round, the two in turn.
constexpr std::size_t runs_per_side = 4;

// The first two processors that this process may run on.
std::optional<std::array<int, 2>> two_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  std::array<int, 2> cores{};
  std::size_t found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && found < cores.size(); ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cores[found++] = cpu;
  }
  if (found < cores.size()) return std::nullopt;
  return cores;
}

// Moves exactly `size` bytes, one `step` (a read or a write of the bytes after the first `done`) at a
// time, resuming after a partial move or an interruption; false at an early end or an error.
template <class Step>
bool move_all(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = step(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

bool write_all(int descriptor, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  return move_all(size, [&](std::size_t done) { return write(descriptor, bytes + done, size - done); });
}

bool read_all(int descriptor, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  return move_all(size, [&](std::size_t done) { return read(descriptor, bytes + done, size - done); });
}

// The pipes of one round: each child says it is pinned and ready, then waits until the parent closes
// the start pipe, so that both loops begin together; each sends its seconds back on its own pipe.
struct Pipe {
  int read_end = -1;
  int write_end = -1;

  bool open() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    read_end = ends[0];
    write_end = ends[1];
    return true;
  }
  void close_read() { close_end(read_end); }
  void close_write() { close_end(write_end); }
  void close_both() {
    close_read();
    close_write();
  }

 private:
  static void close_end(int& end) {
    if (end >= 0) close(end);
    end = -1;
  }
};

// Waits for `child` (if it was started) and says whether it exited with 0.
bool ended_well(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `run` in a process of its own (pinned as this one is) and returns its seconds, or a negative figure
// if it failed: every run starts fresh, as the programs start each workload, whatever ran before it.
double run_in_fresh_process(const TimedRun& run) {
  Pipe result;
  if (!result.open()) return -1;
  const pid_t child = fork();
  if (child == 0) {
    result.close_read();
    const double seconds = run();
    _exit(write_all(result.write_end, &seconds, sizeof seconds) ? 0 : 2);
  }
  result.close_write();
  double seconds = -1;
  if (child < 0 || !read_all(result.read_end, &seconds, sizeof seconds)) seconds = -1;
  result.close_read();
  return ended_well(child) ? seconds : -1;
}

// The runs of one side of a round, in the order they run.
using Sequence = std::array<const TimedRun*, 2 * runs_per_side>;
using SequenceSeconds = std::array<double, 2 * runs_per_side>;

// In the child: pin to `core`, report ready, wait for the start, run the sequence and send its seconds back.
[[noreturn]] void run_child(const Sequence& sequence, int core, Pipe& ready, Pipe& start, Pipe& result) {
  ready.close_read();
  start.close_write();
  result.close_read();
  cpu_set_t only_core;
  CPU_ZERO(&only_core);
  CPU_SET(core, &only_core);
  const char ready_byte = 'r';
  if (sched_setaffinity(0, sizeof only_core, &only_core) != 0 ||
      !write_all(ready.write_end, &ready_byte, 1)) {
    _exit(2);
  }
  char never_sent;
  if (read(start.read_end, &never_sent, 1) != 0) _exit(2);  // the parent closes the pipe: end of file
  SequenceSeconds seconds{};
  for (std::size_t place = 0; place < sequence.size(); ++place) {
    seconds[place] = run_in_fresh_process(*sequence[place]);
    if (seconds[place] < 0) _exit(2);
  }
  _exit(write_all(result.write_end, seconds.data(), sizeof seconds) ? 0 : 2);
}

// The seconds of two sequences run side by side, the first on the first of the cores; nullopt if a run
// failed.
std::optional<std::array<SequenceSeconds, 2>> run_side_by_side(const std::array<Sequence, 2>& sequences,
                                                               std::array<int, 2> cores) {
  Pipe ready, start;
  std::array<Pipe, 2> results;
  if (!ready.open() || !start.open() || !results[0].open() || !results[1].open()) return std::nullopt;
  std::array<pid_t, 2> children{-1, -1};
  for (std::size_t side = 0; side < sequences.size(); ++side) {
    children[side] = fork();
    if (children[side] == 0) run_child(sequences[side], cores[side], ready, start, results[side]);
  }
  ready.close_write();
  start.close_read();
  results[0].close_write();
  results[1].close_write();
  bool fine = children[0] > 0 && children[1] > 0;
  std::array<char, 2> ready_bytes{};
  fine = fine && read_all(ready.read_end, ready_bytes.data(), ready_bytes.size());
  start.close_write();  // both children are pinned: let them go
  std::array<SequenceSeconds, 2> seconds{};
  for (std::size_t side = 0; side < sequences.size(); ++side) {
    fine = read_all(results[side].read_end, seconds[side].data(), sizeof seconds[side]) && fine;
    results[side].close_read();
  }
  ready.close_read();
  for (const pid_t child : children) fine = ended_well(child) && fine;
  if (!fine) return std::nullopt;
  return seconds;
}

// `leading` and `trailing` in turn, `leading` first, runs_per_side times each.
Sequence alternating(const TimedRun& leading, const TimedRun& trailing) {
  Sequence sequence{};
  for (std::size_t place = 0; place < sequence.size(); ++place) {
    sequence[place] = place % 2 == 0 ? &leading : &trailing;
  }
  return sequence;
}

// On one core, the seconds of the loop that ran at the odd places of its sequence over those of the loop
// at the even places.
double odd_over_even(const SequenceSeconds& seconds) {
  double even = 0;
  double odd = 0;
  for (std::size_t place = 0; place < seconds.size(); ++place)
    (place % 2 == 0 ? even : odd) += seconds[place];
  return odd / even;
}

// Each caller's format is a literal of one %s, which the compiler cannot follow into this function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool print(const char* format, const std::string& text) { return std::printf(format, text.c_str()) >= 0; }
#pragma GCC diagnostic pop

bool selected(const PairedCase& paired, const std::string& only) {
  return paired.kernel.find(only) != std::string::npos || paired.rank_class.find(only) != std::string::npos;
}

// The ratio of the second loop's seconds to the first's in one round (the first's rate as a share of the
// second's), or 0 if a run failed. Each core runs both loops in turn, the two cores in opposite turns, so
// that at every moment one loop runs beside the other; `first_leads` says which loop the first core begins
// with. Each core's ratio compares runs made on that core within moments of each other; the round's
// figure is the geometric mean of the two cores' ratios.
double round_ratio(const PairedCase& paired, const TimedRun& first, const TimedRun& second,
                   std::array<int, 2> cores, bool first_leads) {
  const Sequence first_then_second = alternating(first, second);
  const Sequence second_then_first = alternating(second, first);
  const auto seconds = first_leads ? run_side_by_side({first_then_second, second_then_first}, cores)
                                   : run_side_by_side({second_then_first, first_then_second}, cores);
  if (!seconds) {
    std::fprintf(stderr, "\npaired run of %s, %s failed\n", paired.kernel.c_str(), paired.rank_class.c_str());
    return 0;
  }
  const double first_core = odd_over_even((*seconds)[0]);
  const double second_core = odd_over_even((*seconds)[1]);
  return std::sqrt(first_leads ? first_core / second_core : second_core / first_core);
}

// The geometric mean of `rounds` rounds of `first` against `second`, 0 if a run failed or a figure could not
// be written. Rounds go in pairs, the second with the turns reversed, so that on each core either loop runs
// as often first as after the other; with `print_pairs` each pair's ratio, the geometric mean of its two
// rounds, is printed, to show how well the measurement repeats.
double mean_ratio(const PairedCase& paired, const TimedRun& first, const TimedRun& second, unsigned rounds,
                  std::array<int, 2> cores, bool print_pairs) {
  double log_sum = 0;
  for (unsigned pair = 0; pair < rounds / 2; ++pair) {
    const double first_leading = round_ratio(paired, first, second, cores, true);
    const double second_leading = first_leading > 0 ? round_ratio(paired, first, second, cores, false) : 0;
    if (second_leading <= 0) return 0;
    log_sum += std::log(first_leading) + std::log(second_leading);
    if (print_pairs &&
        (std::printf(" %6.3f", std::sqrt(first_leading * second_leading)) < 0 || std::fflush(stdout) != 0)) {
      return 0;
    }
  }
  return std::exp(log_sum / rounds);
}

// One row of the table: the pairs of rounds of the kernel against its plain loop (the faster of the two
// where there are two) and the geometric mean of all rounds; then, where there are two loops, which one
// the kernel ran against and the first loop's rate as a share of the second's. False if a run failed or the
// row could not be written.
bool run_and_print_case(const PairedCase& paired, unsigned rounds, std::array<int, 2> cores) {
  if (!print("%-22s", paired.kernel) || !print(" %-12s", paired.rank_class)) return false;
  double first_over_second = 1;
  if (paired.second_plain) {
    first_over_second = mean_ratio(paired, paired.plain, paired.second_plain, rounds, cores, false);
    if (first_over_second <= 0) return false;
  }
  const bool second_is_faster = first_over_second < 1;
  const TimedRun& faster = second_is_faster ? paired.second_plain : paired.plain;
  const double ours = mean_ratio(paired, paired.ours, faster, rounds, cores, true);
  if (ours <= 0 || std::printf("  | %6.3f", ours) < 0) return false;
  if (paired.second_plain && std::printf("   %d   %6.3f", second_is_faster ? 2 : 1, first_over_second) < 0) {
    return false;
  }
  return std::printf("\n") >= 0 && std::fflush(stdout) == 0;
}

}  // namespace

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool read_settings(int argc, char** argv, Settings& settings) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: %s [ROUNDS [ONLY]]\n", argv[0]);
    return false;
  }
  if (argc > 1) {
    char* end = nullptr;
    errno = 0;
    const unsigned long rounds = std::strtoul(argv[1], &end, 10);
    // Even, so that each side runs on each core equally often.
    if (errno != 0 || *end != '\0' || rounds < minimum_rounds || rounds > 1000 || rounds % 2 != 0) {
      std::fprintf(stderr, "ROUNDS must be an even number from %u to 1000, not '%s'\n", minimum_rounds,
                   argv[1]);
      return false;
    }
    settings.rounds = static_cast<unsigned>(rounds);
  }
  if (argc > 2) settings.only = argv[2];
  return true;
}

int run_and_print(const std::vector<PairedCase>& cases, const Settings& settings, const std::string& title) {
  const auto cores = two_cores();
  if (!cores) {
    std::fprintf(stderr, "paired runs need two processors that this process may run on\n");
    return 1;
  }
  bool fine = print("%s\n", title) &&
              std::printf(
                  "ours / plain loop, as rates (the plain loop's processor seconds / ours); %u rounds on "
                  "processors %d and %d, each running both loops %zu times in turn, in opposite turns\n",
                  settings.rounds, (*cores)[0], (*cores)[1], runs_per_side) >= 0;
  const bool two_loops = std::any_of(cases.begin(), cases.end(),
                                     [](const PairedCase& paired) { return bool(paired.second_plain); });
  if (two_loops) {
    fine =
        fine && print("%s\n",
                      "where a workload has two plain loops, ours ran against the faster: loop names it, and "
                      "1 / 2 is the first loop's rate as a share of the second's, over as many rounds");
  }
  fine = fine && print("%-22s", "kernel") && print(" %-12s", "run") &&
         std::printf(" %*s  | %6s%s\n", 7 * static_cast<int>(settings.rounds / 2) - 1, "by pair of rounds",
                     "all", two_loops ? "  loop   1 / 2" : "") >= 0 &&
         std::fflush(stdout) == 0;
  for (const PairedCase& paired : cases) {
    if (fine && selected(paired, settings.only)) fine = run_and_print_case(paired, settings.rounds, *cores);
  }
  if (!fine) std::fprintf(stderr, "the paired runs did not complete, or the table could not be written\n");
  return fine ? 0 : 1;
}

}  // namespace paired_runs
