// `lite_report plot`: one panel per phase, a bar per worker, the workers' median and the single-thread
// rate as lines, slow workers in another colour.
#pragma once

#include <ostream>

#include "report/read/report_model.h"

namespace lite_report {

void write_svg(const Report& report, double tolerance_percent, std::ostream& out);

}  // namespace lite_report
