// The fleet database on a PostgreSQL server, through libpq: for a cluster whose jobs store from many
// machines at once. The operand is a `postgresql://` URI; libpq's own forms complete it (a service file,
// PGSERVICE, PGPASSFILE, the TLS settings), and a password is never taken from the command line.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "report/fleet/fleet_database.h"

namespace lite_report {

// Connects to the server that `uri` names; `shown_name` (its password masked) names it in messages. Every
// lock is waited for up to `lock_wait`; each try of the connection up to fleet_connect_wait, unless the URI,
// a service file or PGCONNECT_TIMEOUT says otherwise. A server that turns the connection away for now (all
// its connections taken, starting up) is tried again, at growing intervals, for up to `lock_wait` in all. A
// session that `writes` is ended by the server once idle inside a transaction for fleet_idle_limit.
std::unique_ptr<BackendConnection> connect_postgres(const std::string& uri, const std::string& shown_name,
                                                    std::chrono::milliseconds lock_wait, bool writes);

// Checks the database's application id and schema version; store makes the fleet's tables in an empty one.
void prepare_postgres_schema(FleetDatabase& database, OpenMode mode);

}  // namespace lite_report
