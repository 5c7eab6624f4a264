// Machine-readable forms of reports: JSON under a versioned schema (lite_report.schema.json beside this
// file) and CSV with one row per number.
#pragma once

#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report_model.h"

namespace lite_report {

// Raised whenever the JSON layout changes in a way a reader would notice.
inline constexpr int json_schema_version = 1;

nlohmann::json reports_json(const std::vector<Report>& reports);
void write_csv(const std::vector<Report>& reports, std::ostream& out);

}  // namespace lite_report
