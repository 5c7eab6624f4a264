// What `history` says when its filters match no stored worker rate: which of them names nothing stored,
// so that a mistyped phase or a host copied in its printed form is an error and not an empty answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_series.h"

namespace lite_report {

// A --host or --phase that matches no stored worker rate; the command exits 2 with the message.
class UnmatchedFilter : public FleetError {
  using FleetError::FleetError;
};

// Throws UnmatchedFilter naming the filter that matches nothing (with the stored phases, or the way to
// give a host that history prints escaped); returns where `filter` holds neither a host nor a phase.
void refuse_unmatched_filter(FleetDatabase& database, const HistoryFilter& filter);

// Throws UnmatchedFilter for the first of `hosts` that holds no stored rate (in `cluster`, where given),
// or for a cluster that holds none.
void refuse_unknown_hosts(FleetDatabase& database, const std::vector<std::string>& hosts,
                          const std::optional<std::string>& cluster = std::nullopt);

// The cluster of `host`: `cluster` where given, else the one cluster whose runs name it. Throws
// UnmatchedFilter where it holds no stored rate there, or where several clusters hold a host of that name
// and none is given.
std::string cluster_of_host(FleetDatabase& database, const std::string& host,
                            const std::optional<std::string>& cluster);

// The key of a phase given by its key or by its heading as the report prints it ("Float Streaming", its
// closing full stop left out or not); `phase` itself where it is neither.
std::string phase_key(FleetDatabase& database, const std::string& phase);

}  // namespace lite_report
