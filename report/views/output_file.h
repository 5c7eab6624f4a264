// Every file that lite_report writes goes through here: it is written whole to a temporary file in the
// target's folder and then renamed over the target, so that a reader, or a run that is cut short, sees the
// old file or the new one and never half of one; and no output is ever written over a file that the same
// command reads.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/read/file_identity.h"

namespace lite_report {

// An output that was refused or could not be written; the target is left as it was.
class OutputError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes what `write` produces to `path`. A symbolic link at `path` stays and the file it names is
// replaced. Throws OutputError when `path` is one of `inputs` (by device and inode, whatever its name) or
// when the file cannot be written.
void write_output_file(const std::string& path, const std::vector<FileIdentity>& inputs,
                       const std::function<void(std::ostream&)>& write);

// Throws OutputError when `output` is one of `inputs`; `output_name` names it in the message.
void refuse_output_over_inputs(const std::optional<FileIdentity>& output, const std::string& output_name,
                               const std::vector<FileIdentity>& inputs);

}  // namespace lite_report
