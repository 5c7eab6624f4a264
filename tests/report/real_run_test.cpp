// Round trips on reports that the real programs wrote: the small test builds of processors_lite and
// memory_lite ran under mpirun with 1, 2 and 4 processes (run_plans.sh), and lite_report reads back what
// they left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "report/command_line.h"
#include "report/result_parser.h"

namespace lite_report {
namespace {

struct RealRun {
  const char* program;
  int processes;
};

std::string run_folder(const RealRun& run) {
  return std::string(REPORT_RUNS_DIR) + "/" + run.program + "_n" + std::to_string(run.processes);
}

// The one result file the run left in its folder; its name holds a newline.
std::string result_file_of(const RealRun& run) {
  const std::string prefix = std::string("results_") + run.program + "_lite_mac_clusters";
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(run_folder(run))) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      EXPECT_TRUE(found.empty()) << "two result files in " << run_folder(run);
      found = entry.path().string();
    }
  }
  return found;
}

std::string machine_host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// Every figure of the report stands to six significant digits.
void expect_printed_equal(double stated, double computed, const std::string& what) {
  EXPECT_NEAR(stated, computed, std::abs(computed) * 2e-5 + 1e-300) << what;
}

class RealRunReports : public testing::TestWithParam<RealRun> {
 protected:
  void SetUp() override {
    file_path_ = result_file_of(GetParam());
    ASSERT_FALSE(file_path_.empty()) << "no result file in " << run_folder(GetParam());
    ASSERT_NE(file_path_.find('\n'), std::string::npos) << "the result file's name holds a newline";
    file_ = read_report_file(file_path_);
    console_ = read_report_file(run_folder(GetParam()) + "/console.log");
  }

  std::string file_path_;
  Report file_;
  Report console_;
};

TEST_P(RealRunReports, FileAndConsoleStateTheSameRun) {
  const int processes = GetParam().processes;
  EXPECT_EQ(std::string(program_name(file_.program)), std::string(GetParam().program) + "_lite");
  EXPECT_EQ(file_.stream, Stream::result_file);
  EXPECT_EQ(console_.stream, Stream::console_log);
  EXPECT_EQ(console_.program, file_.program);
  EXPECT_EQ(file_.process_count, processes);
  EXPECT_EQ(console_.process_count, processes);

  // Every rank runs on this machine, so every processor name is its host name (the library may leave
  // out the domain).
  ASSERT_TRUE(file_.name_info.coordinator_host.has_value());
  const std::string host = *file_.name_info.coordinator_host;
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(machine_host_name().rfind(host, 0), 0u) << host;
  EXPECT_EQ(console_.name_info.coordinator_host, host);
  ASSERT_TRUE(file_.name_info.date.has_value());
  EXPECT_EQ(file_.name_info.date->size(), 24u) << "the local date and time text without its newline";
  EXPECT_EQ(console_.name_info.date, file_.name_info.date);
  EXPECT_EQ(console_.name_info.time_zone, file_.name_info.time_zone);

  ASSERT_EQ(file_.phases.size(), console_.phases.size());
  for (std::size_t index = 0; index < file_.phases.size(); ++index) {
    const Phase& in_file = file_.phases[index];
    const Phase& on_console = console_.phases[index];
    SCOPED_TRACE(in_file.key);
    EXPECT_EQ(in_file.key, on_console.key);
    EXPECT_EQ(in_file.single.has_value(), on_console.single.has_value());
    if (in_file.single) {
      EXPECT_EQ(in_file.single->rate, on_console.single->rate);
    }
    EXPECT_EQ(in_file.overall_rate, on_console.overall_rate);
    EXPECT_EQ(in_file.overall_mb_per_sec, on_console.overall_mb_per_sec);
    EXPECT_EQ(in_file.improvement, on_console.improvement);
    EXPECT_EQ(in_file.mean_rate, on_console.mean_rate);
    EXPECT_EQ(in_file.mean_mb_per_sec, on_console.mean_mb_per_sec);
    ASSERT_EQ(in_file.workers.size(), on_console.workers.size());
    for (std::size_t worker = 0; worker < in_file.workers.size(); ++worker) {
      EXPECT_EQ(in_file.workers[worker].host, host);
      EXPECT_EQ(on_console.workers[worker].host, host);
      EXPECT_EQ(in_file.workers[worker].run.seconds, on_console.workers[worker].run.seconds);
      EXPECT_EQ(in_file.workers[worker].run.rate, on_console.workers[worker].run.rate);
      EXPECT_EQ(in_file.workers[worker].run.mb_per_sec, on_console.workers[worker].run.mb_per_sec);
    }
  }
}

TEST_P(RealRunReports, StatedFiguresAgreeWithTheWorkersRates) {
  const int processes = GetParam().processes;
  for (const Phase& phase : file_.phases) {
    SCOPED_TRACE(phase.key);
    EXPECT_EQ(phase.mean_rate.has_value(), processes > 1);
    if (phase.key == "effective_frequency") {
      EXPECT_TRUE(phase.workers.empty()) << "Effective Frequency lists no workers";
      continue;
    }
    ASSERT_EQ(phase.workers.size(), static_cast<std::size_t>(processes - 1));
    double sum = 0;
    for (std::size_t index = 0; index < phase.workers.size(); ++index) {
      EXPECT_EQ(phase.workers[index].rank, static_cast<int>(index) + 1);
      sum += phase.workers[index].run.rate;
    }
    expect_printed_equal(phase.overall_rate, sum, "sum of the workers");
    ASSERT_TRUE(phase.single && phase.improvement);
    expect_printed_equal(*phase.improvement, phase.overall_rate / phase.single->rate, "improvement");
    if (phase.mean_rate) expect_printed_equal(*phase.mean_rate, phase.overall_rate / (processes - 1), "mean");
    // An MB/sec figure is its rate times one factor of the phase, the same on every line.
    if (phase.single->mb_per_sec) {
      const double factor = *phase.single->mb_per_sec / phase.single->rate;
      for (const WorkerRun& worker : phase.workers) {
        expect_printed_equal(*worker.run.mb_per_sec, worker.run.rate * factor, "worker MB/sec");
      }
      expect_printed_equal(*phase.overall_mb_per_sec, phase.overall_rate * factor, "overall MB/sec");
    }
  }
}

TEST_P(RealRunReports, EveryCommandAcceptsTheRun) {
  std::istringstream in;
  std::ostringstream out, err;
  Console console{in, out, err, std::nullopt, std::nullopt};
  for (const char* form : {"--json", "--csv"}) {
    EXPECT_EQ(run_command({"show", form, file_path_}, console), 0) << err.str();
  }
  EXPECT_EQ(run_command({"show", file_path_}, console), 0) << err.str();
  const int checked = run_command({"check", file_path_}, console);
  EXPECT_TRUE(checked == 0 || checked == exit_findings) << err.str();
  EXPECT_EQ(run_command({"compare", file_path_, run_folder(GetParam()) + "/console.log"}, console), 0)
      << out.str() << err.str();
  EXPECT_EQ(run_command({"plot", file_path_, "-o", testing::TempDir() + "real_run.svg"}, console), 0)
      << err.str();
}

INSTANTIATE_TEST_SUITE_P(Runs, RealRunReports,
                         testing::Values(RealRun{"processors", 1}, RealRun{"processors", 2},
                                         RealRun{"processors", 4}, RealRun{"memory", 1}, RealRun{"memory", 2},
                                         RealRun{"memory", 4}),
                         [](const testing::TestParamInfo<RealRun>& info) {
                           return std::string(info.param.program) + "_" +
                                  std::to_string(info.param.processes);
                         });

}  // namespace
}  // namespace lite_report
