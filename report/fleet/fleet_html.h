// `lite_report html`: the fleet's history as one self-contained page, with no script and nothing loaded
// from elsewhere: per phase a chart of each host's rate over time, the latest run's table, and the hosts
// that drift marked in both. Beyond a handful of drifts the page opens with a summary per phase and the
// drifts grouped by phase, and beyond a handful of drifting hosts in a phase they are drawn as a band.
#pragma once

#include <ostream>
#include <string>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"

namespace lite_report {

// The page of the hosts within `scope` (of every cluster where it names none).
void write_fleet_html(FleetDatabase& database, double tolerance_percent, const FleetScope& scope,
                      std::ostream& out);

}  // namespace lite_report
