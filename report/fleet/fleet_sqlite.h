// The fleet database in one SQLite file: the embedded back end, for one machine.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "report/fleet/fleet_database.h"

namespace lite_report {

// Opens the file (made where it is missing and `mode` allows it). A file that store opens on a local disk
// is kept in write-ahead-log mode, where readers never hold a writer off.
std::unique_ptr<BackendConnection> open_sqlite(const std::string& path, OpenMode mode,
                                               std::chrono::milliseconds lock_wait);

// Checks the open file's application id and schema version, and brings an older one up to date.
void prepare_sqlite_schema(FleetDatabase& database, OpenMode mode);

}  // namespace lite_report
