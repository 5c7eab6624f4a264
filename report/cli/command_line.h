// The lite_report command: show, check, compare and plot, and the fleet commands store, history, drift,
// retire, alias, baseline, copy, html and metrics. Exit status 0 when all is well, 1 when `check`, `compare`
// or `drift` found something, 2 for bad input, a bad command line or output that could not be written.
#pragma once

#include <string>
#include <vector>

#include "report/read/console.h"

namespace lite_report {

// `arguments` excludes the program name.
int run_command(const std::vector<std::string>& arguments, Console& console);

}  // namespace lite_report
