// The compact per-phase table of `lite_report show`.
#pragma once

#include <ostream>

#include "report/read/report_model.h"

namespace lite_report {

void write_table(const Report& report, std::ostream& out);

}  // namespace lite_report
