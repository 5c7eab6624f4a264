// The hand-made reports in data/: small runs with round numbers, written line by line in the layouts the
// two programs print.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace report_test {

inline std::string fixture_path(const std::string& name) {
  return std::string(REPORT_TEST_DATA) + "/" + name;
}

inline std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::string fixture_text(const std::string& name) { return read_text(fixture_path(name)); }

// processors_lite result file, 4 processes; worker 3 runs Integer Streaming at half speed.
inline constexpr char processors_file_n4[] = "processors_file_n4.txt";
// processors_lite console log, 1 process: no workers at all.
inline constexpr char processors_console_n1[] = "processors_console_n1.txt";
// memory_lite result file, 3 processes.
inline constexpr char memory_file_n3[] = "memory_file_n3.txt";
// memory_lite console log, 2 processes; the worker's high-speed run took 0 seconds, so its rates are inf.
inline constexpr char memory_console_n2[] = "memory_console_n2.txt";

// An empty folder of the running test's own in the temporary directory, named `prefix`-PID-TEST, for a
// fixture's SetUp to make and its TearDown to remove.
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  // A parameterised test's name holds a '/', which would make the folder one inside another.
  std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test_name.begin(), test_name.end(), '/', '_');
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + test_name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A copy of a fixture in a folder of its own, with a hard link and a symbolic link to it.
inline std::filesystem::path linked_copy(const std::string& folder_name) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / folder_name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "sub");
  const std::filesystem::path run_file = folder / "run.txt";
  std::ofstream(run_file, std::ios::binary) << fixture_text(processors_file_n4);
  std::filesystem::create_hard_link(run_file, folder / "hard.txt");
  std::filesystem::create_symlink(run_file, folder / "link.txt");
  return folder;
}

// The values of every element of `svg` with the class `name`, in order: its text, or the attribute named.
inline std::vector<std::string> texts_of_class(const std::string& svg, const std::string& name) {
  std::vector<std::string> texts;
  const std::regex element("<text [^>]*class=\"" + name + "\"[^>]*>([^<]*)</text>");
  for (auto match = std::sregex_iterator(svg.begin(), svg.end(), element); match != std::sregex_iterator();
       ++match) {
    texts.push_back((*match)[1]);
  }
  return texts;
}

}  // namespace report_test
