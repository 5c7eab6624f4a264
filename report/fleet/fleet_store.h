// A report into the fleet database, in one transaction of its own. A file whose bytes are already stored
// is not stored a second time, nor is the console log of a run whose result file is stored (or the other
// way round).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "report/fleet/fleet_database.h"

namespace lite_report {

struct DerivedChanges;

// A time ("YYYY-MM-DD HH:MM:SS") in this machine's zone, as the stored runs' dates are written.
std::string local_time_text(std::time_t time);

struct StoredRun {
  std::int64_t run_id = 0;
  bool added = false;  // false: the same bytes, or another record of the same run, are run `run_id`
};

// Parses `bytes` as the report read from `source` (a ParseError leaves the database untouched) and
// stores it. `file_time` ("YYYY-MM-DD HH:MM:SS", local time) orders the run where `source`'s name holds
// no date.
StoredRun store_report_text(FleetDatabase& database, const std::string& bytes, const std::string& source,
                            const std::string& file_time);

// The same within the caller's transaction, which may store many runs: the run's rows and host rates are
// written, and the summaries they change are noted in `changes` for finish_derived (fleet_summary.h).
StoredRun store_in_transaction(FleetDatabase& database, const std::string& bytes, const std::string& source,
                               const std::string& file_time, DerivedChanges& changes);

}  // namespace lite_report
