// The fleet database in one SQLite file: the embedded back end, for one machine.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "report/fleet/fleet_backend.h"

namespace lite_report {

// Opens the file (made where it is missing and `mode` allows it). A file that store opens on a local disk
// is kept in write-ahead-log mode, where readers never hold a writer off. Its prepare_schema checks the
// file's application id and schema version, and brings an older one up to date.
std::unique_ptr<BackendConnection> open_sqlite(const std::string& path, OpenMode mode,
                                               std::chrono::milliseconds lock_wait);

}  // namespace lite_report
