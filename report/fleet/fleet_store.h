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

// What a run carries beside its file: where it ran and the batch job that ran it. A cluster or partition
// of '' is none.
struct RunLabels {
  std::string cluster;
  std::string partition;
  std::optional<std::string> cpu_model;
  std::optional<std::int64_t> ranks_per_node;
  std::optional<std::string> job_id;
  std::optional<std::int64_t> attempt;  // the job's restart count
};

// A run that the database refuses to hold beside another: a second run of one batch job. The other inputs
// are still stored.
class RunRefused : public FleetError {
 public:
  using FleetError::FleetError;
};

// How far apart two runs of one job id of a cluster may lie and still be the same job: the batch system
// gives a job id again only after its numbers wrap, long after.
inline constexpr int same_job_days = 7;

struct StoredRun {
  std::int64_t run_id = 0;
  bool added = false;  // false: the same bytes, or another record of the same run, are run `run_id`
};

// Parses `bytes` as the report read from `source` (a ParseError leaves the database untouched) and
// stores it with `labels`; throws RunRefused where the database holds a run of the same job already.
// `file_time` ("YYYY-MM-DD HH:MM:SS", local time) orders the run where `source`'s name holds no date.
StoredRun store_report_text(FleetDatabase& database, const std::string& bytes, const std::string& source,
                            const std::string& file_time, const RunLabels& labels = {});

// The same within the caller's transaction, which may store many runs: the run's rows and host rates are
// written, and the summaries they change are noted in `changes` for finish_derived (fleet_summary.h).
StoredRun store_in_transaction(FleetDatabase& database, const std::string& bytes, const std::string& source,
                               const std::string& file_time, const RunLabels& labels,
                               DerivedChanges& changes);

}  // namespace lite_report
