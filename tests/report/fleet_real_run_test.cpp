// The fleet database on result files and console logs that the small builds of both programs write
// under the real mpirun, every rank under a host name of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "mpi_run.h"
#include "phase_keys.h"
#include "report/read/parse_error.h"

namespace lite_report {
namespace {

const std::vector<std::string> hosts = {"fleet-head", "fleet-node-1", "fleet-node-2"};

// One run of `program` on the three named ranks, in a fresh folder; returns its result file, and keeps
// the console text beside it as console.log where `console_log` is given.
std::string run_plan(const std::string& program, std::string* console_log = nullptr) {
  const std::string folder = mpi_run::make_scratch_directory();
  const mpi_run::Outcome outcome = mpi_run::run(mpi_run::same_program(program, hosts), folder);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  EXPECT_FALSE(outcome.result_file.empty()) << outcome.console << outcome.errors;
  if (console_log != nullptr) {
    *console_log = folder + "/console.log";
    std::ofstream(*console_log, std::ios::binary) << outcome.console;
  }
  return outcome.result_file;
}

// The hosts that `history` names, one per series line "  HOST".
std::set<std::string> hosts_in_history(const std::string& history) {
  std::set<std::string> named;
  std::istringstream lines(history);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') named.insert(line.substr(2));
  }
  return named;
}

TEST(FleetRealRuns, StoresWhatThePlansWroteAndFollowsEveryWorkerHost) {
  const std::string database = mpi_run::make_scratch_directory() + "/fleet.db";
  std::string console_log;
  const std::vector<std::string> files = {run_plan(PROCESSORS_SMALL, &console_log),
                                          run_plan(PROCESSORS_SMALL), run_plan(MEMORY_SMALL)};

  const CommandOutcome stored = run({"store", database, files[0], files[1], files[2], console_log, files[0]});
  ASSERT_EQ(stored.status, 0) << stored.err;
  // The console log is the first run once more, and so is that run's result file given again.
  EXPECT_EQ(stored.out, "stored as run 1: " + printable(files[0]) + "\nstored as run 2: " +
                            printable(files[1]) + "\nstored as run 3: " + printable(files[2]) +
                            "\nalready stored as run 1: " + printable(console_log) +
                            "\nalready stored as run 1: " + printable(files[0]) + "\n");

  // Every worker host, in every phase with worker lines of both programs (processors_lite's two runs each).
  const CommandOutcome history = run({"history", database});
  ASSERT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(hosts_in_history(history.out), std::set<std::string>(hosts.begin() + 1, hosts.end()));
  std::size_t phases = 0;
  for (const layout::ProgramLayout* program : layout::programs) {
    for (const std::string& phase : report_test::worker_phase_keys(*program)) {
      EXPECT_NE(history.out.find("(" + phase + ","), std::string::npos) << phase;
      ++phases;
    }
  }
  const CommandOutcome one_host =
      run({"history", database, "--host", "fleet-node-2", "--phase", "logic_streaming"});
  EXPECT_EQ(std::count(one_host.out.begin(), one_host.out.end(), '\n'), 2 + 2) << one_host.out;

  // The rates of real runs on a shared machine are noisy: drift may or may not find a host, but it judges
  // all of them.
  const CommandOutcome drift = run({"drift", database});
  EXPECT_TRUE(drift.status == 0 || drift.status == exit_findings) << drift.err;
  const std::size_t histories = phases * (hosts.size() - 1);
  EXPECT_NE(drift.out.find(" of " + std::to_string(histories) + " host and phase histories"),
            std::string::npos)
      << drift.out;

  const std::string page = database + ".html";
  ASSERT_EQ(run({"html", database, "-o", page}).status, 0);
  std::ifstream in(page);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t host = 1; host < hosts.size(); ++host)
    EXPECT_NE(text.find("</span>" + hosts[host] + "</td>"), std::string::npos) << hosts[host];
}

}  // namespace
}  // namespace lite_report
