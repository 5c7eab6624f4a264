// `lite_report store`: adds result files and console logs to the fleet database, each file in one
// transaction of its own. A file whose bytes are already stored is not stored a second time, nor is the
// console log of a run whose result file is stored (or the other way round).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/read/console.h"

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

// One input as store reads it: its bytes, the name its run is stored under, the time that orders the run
// where that name holds no date, and the file it came from. Read as `show` reads it, and refused (with
// ParseError or OutputError) where `show` would refuse it, also when standard output is the file itself.
struct StoreInput {
  std::string bytes;
  std::string source;
  std::string file_time;
  std::optional<FileIdentity> identity;
};
StoreInput read_store_input(const std::string& operand, Console& console);

// Stores every operand, a file or "-" for standard input, and prints a line for each as soon as it is
// stored; an input that `show` would refuse is refused with the same message on the console's error
// stream and the others are still stored. Where the database fails (a full disk, a lock held by another
// writer for longer than `lock_wait`, a read-only file) or standard output does, store stops and names
// the database and every operand it did not store. Returns 0, or exit_error when an input was refused or
// store stopped.
int store_files(const std::string& database_path, const std::vector<std::string>& operands, Console& console,
                std::chrono::milliseconds lock_wait);

}  // namespace lite_report
