// What the commands make of their operands and options: the tolerance, a fleet database's operand, and
// an input read as store reads it.
#pragma once

#include <optional>
#include <string>

#include "report/fleet/fleet_database.h"
#include "report/fleet/run_clock.h"
#include "report/read/arguments.h"
#include "report/read/console.h"
#include "report/read/file_identity.h"

namespace lite_report {

// --tolerance's percentage, or the default.
double tolerance_of(const Arguments& arguments);

// Whether a DB operand names a database that keeps nothing once the command ends: "" (an unset variable),
// ":memory:", or a SQLite "file:" URI (say "file:fleet.db?mode=memory").
bool keeps_nothing(const std::string& operand);

// A fleet database is a file of its own, or a server's: "-", which stands for standard input among the
// FILEs, names none, and neither does an operand that keeps_nothing; either is a UsageError.
const std::string& database_operand(const std::string& operand);

// The fleet database a fleet command reads: its one operand.
const std::string& database_of(const Arguments& arguments, const char* command);

// One input as store reads it: its bytes, the name its run is stored under, the time that orders the run
// where that name holds no date, and the file it came from. Read as `show` reads it, and refused (with
// ParseError or OutputError) where `show` would refuse it, also when standard output is the file itself.
struct StoreInput {
  std::string bytes;
  std::string source;
  RunTime file_time;
  std::optional<FileIdentity> identity;
};
StoreInput read_store_input(const std::string& operand, Console& console);

// Prints on standard error what opening `database` noted (see FleetDatabase::notices).
void print_notices(const FleetDatabase& database, Console& console);

}  // namespace lite_report
