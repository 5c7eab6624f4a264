// lite_report's command line run in the test process, with what it printed and its exit status.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "report/command_line.h"

namespace lite_report {

struct CommandOutcome {
  int status;
  std::string out;
  std::string err;
};

inline CommandOutcome run(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int status = run_command(arguments, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace lite_report
