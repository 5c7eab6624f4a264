// The metadata that a result file's name holds. The programs name the file from a pattern with three
// "%s" fields: the time-zone abbreviation, the date text (which ends with a newline) and the coordinator's
// processor name.
#pragma once

#include <string_view>

#include "report/read/report_model.h"

namespace lite_report {

// Reads the fields back from a name made by `pattern`; a name that does not fit leaves them all absent.
NameInfo read_name_info(std::string_view file_name, std::string_view pattern);
// The last component of a path.
std::string_view base_name(std::string_view path);

}  // namespace lite_report
