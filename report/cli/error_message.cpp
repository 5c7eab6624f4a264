/*
 * Writes one error line, prefixed by the program's name, to a stream.
 */
#include "report/cli/error_message.h"

namespace lite_report {

void print_error(std::ostream& err, const std::string& message) { err << "lite_report: " << message << '\n'; }

}  // namespace lite_report
