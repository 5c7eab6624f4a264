// `lite_report copy SRC DST`: a fleet from one database into another, a SQLite file into a server's
// database or back. Each run is stored as store stores it, from the file it was stored from and with its
// date, in the order of the runs; a run that DST holds already is not stored again, so that copying twice
// changes nothing.
#pragma once

#include <cstdint>

#include "report/fleet/fleet_database.h"

namespace lite_report {

// How many runs of the source a copy stored, and how many the target held already.
struct CopyCount {
  std::int64_t stored = 0;
  std::int64_t already_there = 0;
};

// Copies `source` into `target` and counts the runs. Throws FleetError naming the database that failed
// and how many runs were stored before it did.
CopyCount copy_fleet(FleetDatabase& source, FleetDatabase& target);

}  // namespace lite_report
