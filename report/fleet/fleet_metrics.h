// `lite_report metrics`: each host's latest rate and drift state in the Prometheus text exposition
// format, written whole into a file (a temporary file in the same folder, then renamed), so that a node
// exporter's textfile collector never reads half of it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"

namespace lite_report {

// The metrics of every host and phase history in `database` (of `hosts` alone where it names any, within
// `scope`; retired hosts never), judged with `tolerance_percent` as drift judges them. A host's samples
// carry its cluster and partition as labels where its runs have them.
void write_metrics(FleetDatabase& database, const std::vector<std::string>& hosts, const FleetScope& scope,
                   double tolerance_percent, std::ostream& out);

}  // namespace lite_report
