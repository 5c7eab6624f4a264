// `lite_report metrics`: each host's latest rate and drift state in the Prometheus text exposition
// format, written whole into a file (a temporary file in the same folder, then renamed), so that a node
// exporter's textfile collector never reads half of it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/read/console.h"

namespace lite_report {

// The metrics of every host and phase history in `database` (of `hosts` alone where it names any; retired
// hosts never), judged with `tolerance_percent` as drift judges them.
void write_metrics(FleetDatabase& database, const std::vector<std::string>& hosts, double tolerance_percent,
                   std::ostream& out);

// The metrics command: `operands` is one fleet database, or result files and console logs, which are read
// as store reads them into a database in memory. Replaces `output_path` whole; returns the exit status.
int write_metrics_file(const std::vector<std::string>& operands, const std::vector<std::string>& hosts,
                       double tolerance_percent, const std::string& output_path, Console& console);

}  // namespace lite_report
