// The one way lite_report tells of an error: every message on standard error begins with the program's
// name, written here alone.
#pragma once

#include <ostream>
#include <string>

namespace lite_report {

// Writes "lite_report: MESSAGE" and a line feed to `err`.
void print_error(std::ostream& err, const std::string& message);

}  // namespace lite_report
