// The one rule of a baseline that the queries (fleet_sql.h) and the judging (fleet_history.h) share.
#pragma once

#include <cstddef>

namespace lite_report {

// The fewest runs since a baseline (the latest not counted) that a latest run is judged against: one or
// two earlier runs would make a single slow or fast run the measure of all that follow.
inline constexpr std::size_t baseline_least_runs = 3;

}  // namespace lite_report
