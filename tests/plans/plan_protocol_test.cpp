// What each rank of the plans' small-build runs did, read from the event logs the runs left (see
// run_event_log.h): its MPI messages and barriers against the protocol that the program's phases give, as
// the test side's phase tables state them, and its clock readings against its kernel calls and its use of the
// free store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory_phases.h"
#include "plan_cases.h"
#include "processors_phases.h"
#include "rank_names.h"
#include "run_event_log.h"

namespace {

using plan_cases::PlanCase;
using plan_cases::Program;

constexpr int name_room = 256;  // the coordinator receives a processor name of up to 256 characters

// What the protocol follows of a program's phases (from the test side's tables, processors_phases.h and
// memory_phases.h): whether each phase's single-thread run comes right before its workers' run, and which
// phases have a single-thread run, in the program's order.
struct ProgramForm {
  bool phase_after_phase;
  std::vector<bool> single_runs;
};

template <class Phases>
std::vector<bool> single_runs_of(const Phases& phases) {
  std::vector<bool> single_runs;
  for (const auto& phase : phases) single_runs.push_back(phase.single_run);
  return single_runs;
}

ProgramForm form_of(Program program) {
  if (program == Program::processors)
    return {processors_phases::phase_after_phase, single_runs_of(processors_phases::phases)};
  return {memory_phases::phase_after_phase, single_runs_of(memory_phases::phases)};
}

std::vector<std::string> events_of(const PlanCase& plan, std::size_t rank) {
  std::vector<std::string> lines;
  std::ifstream in(plan_cases::run_folder(plan) + "/" + run_event_log::file_name(static_cast<int>(rank)));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// ---- the protocol ------------------------------------------------------------------------------------

// The events that make the protocol: barriers, messages, timed runs (a kernel call) and anything else that
// passes a message; the clock readings, the polled waits and the free store are left out.
std::vector<std::string> protocol_of(const std::vector<std::string>& events) {
  std::vector<std::string> protocol;
  for (const std::string& event : events) {
    if (starts_with(event, "kernel ")) {
      protocol.push_back("run");
    } else if (event != "clock" && event != "wait" && !starts_with(event, "new") &&
               !starts_with(event, "delete")) {
      protocol.push_back(event);
    }
  }
  return protocol;
}

// An array of `count` ints that holds `rank` at element `rank` and 0 elsewhere, as the log shows it.
std::string rank_array(std::size_t count, std::size_t rank) {
  std::string values;
  for (std::size_t i = 0; i < count; ++i)
    values += (i == 0 ? "" : ",") + std::to_string(i == rank ? rank : 0);
  return values;
}

// A worker's messages of one phase: its rate array and its seconds array (`count` doubles each, only its
// own element set), and in a phase with a single-thread run also its processor name (without terminator)
// and its rank array; all to rank 0 with tag 0.
std::vector<std::string> worker_sends(std::size_t rank, std::size_t count, bool four_messages,
                                      const std::string& name) {
  const std::string doubles =
      "send to 0 tag 0 count " + std::to_string(count) + " MPI_DOUBLE non-zero at " + std::to_string(rank);
  std::vector<std::string> sends = {doubles, doubles};
  if (four_messages) {
    sends.push_back("send to 0 tag 0 count " + std::to_string(name.size()) + " MPI_CHAR \"" + name + "\"");
    sends.push_back("send to 0 tag 0 count " + std::to_string(count) + " MPI_INT " + rank_array(count, rank));
  }
  return sends;
}

// The coordinator's receives of one phase: the same messages from ranks 1, 2, ... in turn, the name into
// room for 256 characters.
std::vector<std::string> coordinator_receives(std::size_t count, bool four_messages,
                                              const std::vector<std::string>& names) {
  std::vector<std::string> receives;
  for (std::size_t rank = 1; rank < count; ++rank) {
    const std::string from = "recv from " + std::to_string(rank) + " tag 0 count ";
    const std::string doubles = from + std::to_string(count) + " MPI_DOUBLE received " +
                                std::to_string(count) + " non-zero at " + std::to_string(rank);
    receives.push_back(doubles);
    receives.push_back(doubles);
    if (four_messages) {
      const std::string& name = names[rank];
      receives.push_back(from + std::to_string(name_room) + " MPI_CHAR received " +
                         std::to_string(name.size()) + " \"" + name + "\"");
      receives.push_back(from + std::to_string(count) + " MPI_INT received " + std::to_string(count) + " " +
                         rank_array(count, rank));
    }
  }
  return receives;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Rank `rank`'s protocol in a run of `processes` processes of which the coordinator counts `counted`.
// Phase after phase (processors_lite): a phase with a single-thread run is framed by two barriers with the
// coordinator's run between them; then the workers run and send while the coordinator receives. Single
// runs first (memory_lite): the coordinator runs every phase alone, then gathers phase after phase, a
// barrier before each but the first, while the workers run and send each phase after the same barriers.
// Ranks beyond the count only enter the barriers. Every rank ends with the barrier before leaving MPI.
std::vector<std::string> expected_protocol(const ProgramForm& program, std::size_t rank, std::size_t counted,
                                           const std::vector<std::string>& names) {
  const bool phase_by_phase = program.phase_after_phase;
  std::vector<std::string> protocol = {"init"};
  if (rank == 0 && !phase_by_phase) protocol.insert(protocol.end(), program.single_runs.size(), "run");
  for (std::size_t index = 0; index < program.single_runs.size(); ++index) {
    const bool single_run = program.single_runs[index];
    const bool four_messages = single_run;
    if (phase_by_phase && single_run) {
      protocol.push_back("barrier");
      if (rank == 0) protocol.push_back("run");
      protocol.push_back("barrier");
    } else if (!phase_by_phase && index > 0) {
      protocol.push_back("barrier");
    }
    if (rank == 0) {
      append(protocol, coordinator_receives(counted, four_messages, names));
    } else if (rank < counted) {
      protocol.push_back("run");
      append(protocol, worker_sends(rank, counted, four_messages, names[rank]));
    }
  }
  append(protocol, {"barrier", "finalize"});
  return protocol;
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::ostringstream text;
  for (const std::string& line : lines) text << "  " << line << '\n';
  return text.str();
}

class Protocol : public testing::TestWithParam<PlanCase> {};

TEST_P(Protocol, EachRanksBarriersRunsAndMessagesFollowTheLayout) {
  const PlanCase plan = GetParam();
  const std::vector<std::string> names = first_rank_names(plan.processes);
  for (std::size_t rank = 0; rank < plan.processes; ++rank) {
    const std::vector<std::string> expected =
        expected_protocol(form_of(plan.program), rank, plan_cases::ranks_shown(plan), names);
    const std::vector<std::string> made = protocol_of(events_of(plan, rank));
    EXPECT_EQ(made, expected) << "rank " << rank
                              << "'s barriers, runs and messages differ from the protocol; "
                              << "it made:\n"
                              << lines_text(made) << "where the protocol has:\n"
                              << lines_text(expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Protocol, testing::ValuesIn(plan_cases::runs),
                         [](const testing::TestParamInfo<PlanCase>& test) { return case_name(test.param); });

// ---- the clock ---------------------------------------------------------------------------------------

// The free-store use of `kernel` (KEY_single or KEY_worker) as its phase's row in the test side's tables
// states it.
phase_tables::FreeStoreUse free_store_use_of(const std::string& kernel) {
  for (const processors_phases::Phase& phase : processors_phases::phases) {
    if (starts_with(kernel, (std::string(phase.key) + "_").c_str()))
      return processors_phases::free_store_use(phase);
  }
  for (const memory_phases::Phase& phase : memory_phases::phases) {
    if (starts_with(kernel, (std::string(phase.key) + "_").c_str())) return phase.free_store;
  }
  ADD_FAILURE() << "no phase of either program has the kernel " << kernel;
  return {0, 0, phase_tables::Prepared::nothing, 0};
}

// What a kernel itself asks of the free store in a run of `iterations` iterations (the allocation kernels
// obtain and release a 16-byte block in every iteration, the low-speed kernels obtain one and keep it, the
// others nothing), as the kernel's line counts it.
std::string own_free_store_use(const std::string& kernel, std::uint64_t iterations) {
  const phase_tables::FreeStoreUse use = free_store_use_of(kernel);
  return "new=" + std::to_string(use.news_per_iteration * iterations) +
         " new[]=0 delete=" + std::to_string(use.deletes_per_iteration * iterations) + " delete[]=0";
}

// What a run must have obtained before its opening clock reading (the streaming kernels' fresh scratch
// cell: a long double or a 128-bit integer in 16 bytes, a truth value in 1; the high-speed array of
// `iterations` 16-byte elements), as the log shows the request; "" where the kernel needs nothing.
std::string prepared_storage(const std::string& kernel, std::uint64_t iterations) {
  const phase_tables::FreeStoreUse use = free_store_use_of(kernel);
  switch (use.prepared) {
    case phase_tables::Prepared::block:
      return "new " + std::to_string(use.prepared_bytes);
    case phase_tables::Prepared::per_iteration:
      return "new[] " + std::to_string(use.prepared_bytes * iterations);
    case phase_tables::Prepared::nothing:
      break;
  }
  return "";
}

struct KernelLine {
  std::string kernel;
  std::string free_store_use;
};

KernelLine kernel_line(const std::string& event) {
  std::istringstream words(event.substr(std::string("kernel ").size()));
  KernelLine line;
  words >> line.kernel;
  std::getline(words >> std::ws, line.free_store_use);
  return line;
}

// Checks one rank's log: every kernel call lies directly between two clock readings, with nothing else in
// between but the kernel's own use of the free store; every clock reading belongs to a kernel call; and
// what the run needed from the free store was obtained since the previous run, before the opening reading.
void expect_clock_around_the_kernel_only(const std::vector<std::string>& events, std::size_t rank,
                                         std::uint64_t iterations) {
  std::size_t clock_readings = 0;
  std::size_t kernels = 0;
  std::size_t previous_closing = 0;  // where the free store's use for the next run may begin
  for (std::size_t index = 0; index < events.size(); ++index) {
    if (events[index] == "clock") ++clock_readings;
    if (!starts_with(events[index], "kernel ")) continue;
    ++kernels;
    const KernelLine line = kernel_line(events[index]);
    SCOPED_TRACE("rank " + std::to_string(rank) + ", " + line.kernel);
    EXPECT_TRUE(index > 0 && events[index - 1] == "clock")
        << "the opening clock reading is not right before the kernel; before it came:\n"
        << lines_text(std::vector<std::string>(events.begin() + static_cast<long>(previous_closing),
                                               events.begin() + static_cast<long>(index)));
    EXPECT_TRUE(index + 1 < events.size() && events[index + 1] == "clock")
        << "the closing clock reading is not right after the kernel; after it came: "
        << (index + 1 < events.size() ? events[index + 1] : "nothing");
    EXPECT_EQ(line.free_store_use, own_free_store_use(line.kernel, iterations))
        << "between the clock readings the free store was used for more than the kernel's own work";
    const std::string storage = prepared_storage(line.kernel, iterations);
    if (!storage.empty()) {
      const auto begin = events.begin() + static_cast<long>(previous_closing);
      const auto opening = events.begin() + static_cast<long>(index);
      EXPECT_NE(std::find(begin, opening, storage), opening)
          << "the run's storage (" << storage << ") was not obtained before the opening clock reading";
    }
    previous_closing = index + 1;
  }
  EXPECT_EQ(clock_readings, 2 * kernels) << "rank " << rank << " read the clock outside its timed runs:\n"
                                         << lines_text(events);
}

class Clock : public testing::TestWithParam<PlanCase> {};

TEST_P(Clock, OnlyTheKernelLiesBetweenTheTwoReadings) {
  const PlanCase plan = GetParam();
  for (std::size_t rank = 0; rank < plan.processes; ++rank) {
    const std::vector<std::string> events = events_of(plan, rank);
    ASSERT_FALSE(events.empty()) << "rank " << rank << " left no event log in "
                                 << plan_cases::run_folder(plan);
    expect_clock_around_the_kernel_only(events, rank, plan_cases::small_iterations(plan.program));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Clock, testing::ValuesIn(plan_cases::runs),
                         [](const testing::TestParamInfo<PlanCase>& test) { return case_name(test.param); });

}  // namespace
