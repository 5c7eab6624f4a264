// The hand-made reports in data/: small runs with round numbers, written line by line in the layouts the
// two programs print.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace report_test
