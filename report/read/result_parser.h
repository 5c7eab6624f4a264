// Reads a result file or a saved console log of processors_lite or memory_lite into a Report. The layout
// of every line is taken from the same text definitions with which the programs write their reports.
#pragma once

#include <string>
#include <string_view>

#include "report/read/input_text.h"
#include "report/read/parse_error.h"
#include "report/read/report_model.h"

namespace lite_report {

// Throws ParseError on anything that is not a whole, well-formed report.
Report parse_report(std::string_view text, const std::string& source);
// Reads the file at `path` and parses it; a file that cannot be read is a ParseError at line 0.
Report read_report_file(const std::string& path);

}  // namespace lite_report
