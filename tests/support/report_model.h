// The report a run must produce, written out line by line from the programs' documented layout, with a
// placeholder for every number; and the checks that tie the numbers together. Used by the MPI run tests
// and by the report_check tool that the shell-driven tests call.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace report_model {

enum class Program { processors, memory };

struct Run {
  Program program;
  double iterations;               // of every kernel run, behind every rate
  std::vector<std::string> names;  // processor name shown for rank 0, 1, ..., N - 1 (N = names.size())
  std::string result_file;         // path of the result file the coordinator wrote
  bool saved = true;               // false: no result file could be written, the closing omits its path
};

// Compares the console text and the result file's text with the model; returns the differences found,
// one per line, or an empty text when both are right.
std::string check(const Run& run, const std::string& console, const std::string& file);

// Splits a text into lines at '\n' (a final newline ends the last line; it does not start a new one).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace report_model
