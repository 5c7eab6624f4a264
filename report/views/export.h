// Machine-readable forms of reports: JSON under a versioned schema (lite_report.schema.json beside this
// file) and CSV with one row per number. Texts from the run are written in the printable form of
// text_form.h in both, so that no byte of a host or a path is lost.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "report/read/report_model.h"

namespace lite_report {

// Raised whenever the JSON layout changes in a way a reader would notice.
inline constexpr int json_schema_version = 2;

nlohmann::ordered_json reports_json(const std::vector<Report>& reports);
// The JSON document as text; texts from the run are in the printable form of text_form.h.
std::string reports_json_text(const std::vector<Report>& reports);
void write_csv(const std::vector<Report>& reports, std::ostream& out);

}  // namespace lite_report
