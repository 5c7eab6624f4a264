// A report into the fleet database, in one transaction of its own. A file whose bytes are already stored
// is not stored a second time, nor is the console log of a run whose result file is stored (or the other
// way round).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "report/fleet/fleet_database.h"
#include "report/fleet/run_clock.h"

namespace lite_report {

struct DerivedChanges;

// A time ("YYYY-MM-DD HH:MM:SS") in this machine's zone, as retirements and baselines are dated.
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
  // The zone (such as "Asia/Tokyo") the local date of the file's name is read in (see utc_offset_of).
  std::optional<std::string> time_zone;
  // A copied run's time, which its name is not read again for.
  std::optional<RunTime> stored_time;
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
// `file_time` dates the run where `source`'s name holds no date. A name's date whose zone cannot be told
// (see utc_offset_of) refuses the run (RunRefused).
StoredRun store_report_text(FleetDatabase& database, const std::string& bytes, const std::string& source,
                            const RunTime& file_time, const RunLabels& labels = {});

// The same within the caller's transaction, which may store many runs: the run's rows and host rates are
// written, and the summaries they change are noted in `changes` for finish_derived (fleet_summary.h).
StoredRun store_in_transaction(FleetDatabase& database, const std::string& bytes, const std::string& source,
                               const RunTime& file_time, const RunLabels& labels, DerivedChanges& changes);

// What an upgrade from schema version `version` does beyond its steps' statements, on either back end:
// from before version 5 every stored run's local time is read as an instant, as store reads a name's date
// (with this machine's zone where the abbreviation asks for it, and for a run dated by its file), and the
// host rates and summaries are made anew (from before version 3 too). A run whose time cannot be read so
// keeps its local time read as UTC, and the upgrade notes how many did (FleetDatabase::notices): its zone
// is not known any better later, and refusing to upgrade would keep the whole fleet from every command.
void upgrade_stored_rows(FleetDatabase& database, int version);

}  // namespace lite_report
