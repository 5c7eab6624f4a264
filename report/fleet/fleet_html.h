// `lite_report html`: the fleet's history as one self-contained page, with no script and nothing loaded
// from elsewhere: per phase a chart of each host's rate over time, the latest run's table, and the hosts
// that drift marked in both. Beyond a handful of drifts the page opens with a summary per phase and the
// drifts grouped by phase, and beyond a handful of drifting hosts in a phase they are drawn as a band.
// The page is drawn from what fleet_page_data gathers; nothing here reads the database.
#pragma once

#include <ostream>
#include <string>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_page_data.h"

namespace lite_report {

// Draws `page`.
void write_fleet_page(const FleetPage& page, std::ostream& out);

// The page of the hosts within `scope` (of every cluster where it names none): gathered, then drawn.
void write_fleet_html(FleetDatabase& database, double tolerance_percent, const FleetScope& scope,
                      std::ostream& out);

}  // namespace lite_report
