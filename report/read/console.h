// What every lite_report command reads from and writes to besides the files it is given, and the exit
// statuses they share: 0 when all is well, 1 when `check`, `compare` or `drift` found something, 2 for bad
// input, a bad command line or output that could not be written.
#pragma once

#include <istream>
#include <optional>
#include <ostream>

#include "report/read/file_identity.h"

namespace lite_report {

inline constexpr int exit_findings = 1;
inline constexpr int exit_error = 2;

// What a command reads from and writes to besides the files it is given: the standard streams, and the
// files behind standard input and output where the shell put files there, so that no command writes into
// a file it reads (`lite_report show run.txt >>run.txt`).
struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::optional<FileIdentity> in_file;
  std::optional<FileIdentity> out_file;
};

}  // namespace lite_report
