// The whole text of one input, a named file or standard input, read before anything is parsed; a file
// also keeps its identity, so that no output is written over it.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

#include "report/read/file_identity.h"

namespace lite_report {

// The largest report read; a run of 512 processes writes well under a megabyte.
inline constexpr std::size_t largest_report_bytes = 16u << 20;

struct InputText {
  std::string text;
  std::optional<FileIdentity> identity;  // the file that was read, as it was opened
};

// Both throw ParseError at line 0 for an input that cannot be read or is larger than the largest report;
// `source` names the input in that message.
InputText read_input_file(const std::string& path);
std::string read_input_stream(std::istream& in, const std::string& source);

}  // namespace lite_report
