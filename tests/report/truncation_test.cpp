// Cut files: every prefix of a real result file and console log of each program, cut at every byte (so at
// every line boundary and inside every line), is refused by show and by store with the line where the cut
// lies named, and nothing of it is stored. Only the whole file is read. A cut file taken for whole would
// be a run with lost lines counted as complete.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_run.h"
#include "report/cli/command_line.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  ASSERT_TRUE(file) << "cannot write " << path;
}

long stored_runs(const std::string& database) {
  sqlite3* connection = nullptr;
  long count = -1;
  if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT count(*) FROM runs", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return count;
}

struct CutCase {
  const char* run;   // folder of the archived run
  const char* file;  // result.txt or console.log
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.run << "/" << c.file; }

class CutFile : public testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    // Thousands of stores each open the database and sync it: on a memory file system where there is one.
    const fs::path memory = "/dev/shm";
    const fs::path base = fs::is_directory(memory) ? memory : fs::temp_directory_path();
    folder_ = base / ("truncation-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The name the program gave the file: a result file's own (the store reads its date and host from it),
  // a console log's as archived.
  std::string file_name() const {
    const fs::path run = fs::path(REPORT_CORPUS) / GetParam().run;
    if (std::string(GetParam().file) == "result.txt") return read_text(run / "result.name");
    return GetParam().file;
  }

  fs::path folder_;
};

TEST_P(CutFile, EveryPrefixIsRefusedAtTheCutLineAndOnlyTheWholeFileIsRead) {
  const std::string whole = read_text(fs::path(REPORT_CORPUS) / GetParam().run / GetParam().file);
  ASSERT_GT(whole.size(), 100u);
  ASSERT_EQ(whole.back(), '\n');
  const std::string path = (folder_ / file_name()).string();
  const std::string database = (folder_ / "fleet.db").string();

  for (std::size_t length = 0; length < whole.size(); ++length) {
    const std::string prefix = whole.substr(0, length);
    write_text(path, prefix);
    // A cut inside line k leaves k − 1 newlines and line k unended; a cut after line k leaves k newlines
    // and the end of the file where line k + 1 belongs. Either way the cut lies on the line after the last
    // newline.
    const long cut_line = std::count(prefix.begin(), prefix.end(), '\n') + 1;
    const std::string named =
        "lite_report: " + printable(path) + ":" + std::to_string(cut_line) + ": expected ";
    SCOPED_TRACE("the first " + std::to_string(length) + " bytes, cut on line " + std::to_string(cut_line));

    const CommandOutcome shown = run({"show", path});
    EXPECT_EQ(shown.status, exit_error) << shown.out;
    EXPECT_EQ(shown.err.rfind(named, 0), 0u) << shown.err;
    const CommandOutcome stored = run({"store", database, path});
    EXPECT_EQ(stored.status, exit_error) << stored.out;
    EXPECT_EQ(stored.err.rfind(named, 0), 0u) << stored.err;
    EXPECT_EQ(stored.out, "");
    if (testing::Test::HasFailure()) return;  // one cut is enough to look at
  }
  EXPECT_LE(stored_runs(database), 0) << "a cut file was stored";

  write_text(path, whole);
  const CommandOutcome shown = run({"show", path});
  EXPECT_EQ(shown.status, 0) << shown.err;
  const CommandOutcome stored = run({"store", database, path});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored_runs(database), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CutFile,
    testing::Values(CutCase{"processors-n5", "result.txt"}, CutCase{"processors-n5", "console.log"},
                    CutCase{"memory-n5", "result.txt"}, CutCase{"memory-n5", "console.log"},
                    CutCase{"processors-n1", "result.txt"}, CutCase{"memory-n1", "console.log"}),
    [](const testing::TestParamInfo<CutCase>& test) {
      std::string name = std::string(test.param.run) + "_" + test.param.file;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

}  // namespace
}  // namespace lite_report
