// When a run ran. A result file's name holds the coordinator's local date and the abbreviation of its
// zone ("JST", "CEST", "+09"); the fleet orders and judges its runs by the instant, in UTC, and shows each
// in its own local time. This reads an abbreviation as an offset from UTC.
#pragma once

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace lite_report {

// A run's time as the fleet keeps it, both as "YYYY-MM-DD HH:MM:SS".
struct RunTime {
  std::string utc;    // the instant in UTC: orders the runs and chooses the earlier ones
  std::string local;  // the local time of the run's zone: what the outputs show, and its week
};

// A local time that its abbreviation, and the zone it is read in, do not make one instant.
class ZoneUnresolved : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `time` as an instant and in this machine's zone.
RunTime machine_run_time(std::time_t time);

// Whether `name` names a zone of the system's zone database (the directory TZDIR, else
// /usr/share/zoneinfo): a zone file within that directory, named by a path that stays inside it.
bool is_zone_name(const std::string& name);

// The offset from UTC, in seconds, of local time `local` ("YYYY-MM-DD HH:MM:SS") named with the zone
// abbreviation `abbreviation` (absent where the name gives none).
// - With `zone` (a name that is_zone_name takes): the zone's reading of the local time whose abbreviation
//   is the one named, which tells the two readings apart at the autumn change; an abbreviation that is
//   not the zone's at that time is refused.
// - Without: UTC, GMT, UCT and Z are +0; a numeric abbreviation ("+09", "-0330") is that offset; else
//   this machine's zone, where its abbreviation at that local time is the one named; else every zone of
//   the zone database whose abbreviation at that local time is the one named, where they all give one
//   offset.
// A local time without an abbreviation is read in `zone`, else in this machine's zone (the earlier
// reading at the autumn change). Throws ZoneUnresolved, naming the abbreviation, where none fits or
// several offsets do.
long utc_offset_of(const std::string& local, const std::optional<std::string>& abbreviation,
                   const std::optional<std::string>& zone);

// `local` read with `abbreviation` (see utc_offset_of) as the run's time.
RunTime run_time_of_local(const std::string& local, const std::optional<std::string>& abbreviation,
                          const std::optional<std::string>& zone);

}  // namespace lite_report
