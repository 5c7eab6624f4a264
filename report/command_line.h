// The lite_report command: show, check, compare and plot. Exit status 0 when all is well, 1 when `check`
// or `compare` found something, 2 for bad input or a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lite_report {

inline constexpr int exit_findings = 1;
inline constexpr int exit_error = 2;

// `arguments` excludes the program name.
int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace lite_report
