// What the fleet commands print of what the fleet database tells: history's runs and drift's verdicts.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_summary.h"

namespace lite_report {

// Each summary's host under its program and phase, with its runs in `window` (read from `database`); each
// host after its cluster where `several_clusters`.
void print_history(FleetDatabase& database, const std::vector<SeriesSummary>& summaries,
                   const HistoryWindow& window, bool several_clusters, std::ostream& out);

// A DRIFT line per drifting host and phase, then a LAG line per lagging one, and the counts of both;
// returns how many were named.
std::size_t print_drifts(const std::vector<SeriesSummary>& summaries,
                         const std::vector<Judgement>& judgements, double tolerance_percent,
                         bool several_clusters, std::ostream& out);

}  // namespace lite_report
