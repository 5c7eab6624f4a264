// `lite_report copy SRC DST`: a fleet from one database into another, a SQLite file into a server's
// database or back. Each run is stored as store stores it, from the file it was stored from and with its
// date, in the order of the runs; a run that DST holds already is not stored again, so that copying twice
// changes nothing.
#pragma once

#include <ostream>
#include <string>

namespace lite_report {

// Copies and says how many runs it stored; returns the exit status. Throws FleetError naming the database
// that failed and how many runs were stored before it did.
int copy_fleet(const std::string& source_operand, const std::string& target_operand, std::ostream& out);

}  // namespace lite_report
