// What `history` says when its filters match no stored worker rate: which of them names nothing stored,
// so that a mistyped phase or a host copied in its printed form is an error and not an empty answer.
#pragma once

#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"

namespace lite_report {

// A --host or --phase that matches no stored worker rate; the command exits 2 with the message.
class UnmatchedFilter : public FleetError {
  using FleetError::FleetError;
};

// Throws UnmatchedFilter naming the filter that matches nothing (with the stored phases, or the way to
// give a host that history prints escaped); returns where `filter` holds neither a host nor a phase.
void refuse_unmatched_filter(FleetDatabase& database, const HistoryFilter& filter);

// Throws UnmatchedFilter for the first of `hosts` that holds no stored rate.
void refuse_unknown_hosts(FleetDatabase& database, const std::vector<std::string>& hosts);

}  // namespace lite_report
