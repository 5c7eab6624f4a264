// The fleet database on a PostgreSQL server, through libpq: for a cluster whose jobs store from many
// machines at once. The operand is a `postgresql://` URI; libpq's own forms complete it (a service file,
// PGSERVICE, PGPASSFILE, the TLS settings), and a password is never taken from the command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "report/fleet/fleet_backend.h"

namespace lite_report {

// Connects to the server that `uri` names; `shown_name` (its password masked) names it in messages. Every
// lock is waited for up to `lock_wait`; each try of the connection up to fleet_connect_wait, unless the URI,
// a service file or PGCONNECT_TIMEOUT says otherwise. A server that turns the connection away for now (all
// its connections taken, starting up) is tried again, at growing intervals, for up to `lock_wait` in all. A
// session that `writes` is ended by the server once idle inside a transaction for fleet_idle_limit. Its
// prepare_schema checks the database's application id and schema version; store makes the fleet's tables
// in an empty one.
std::unique_ptr<BackendConnection> connect_postgres(const std::string& uri, const std::string& shown_name,
                                                    std::chrono::milliseconds lock_wait, bool writes);

// The server's answer to a store: outcome 'stored' (run `run_id` of `run_time` added), 'stored before'
// (the same bytes or another record of the run are run `run_id`) or 'refused' (run `run_id` of `run_time`,
// its attempt, is of the same batch job).
struct ServerStore {
  std::string outcome;
  std::int64_t run_id = 0;
  std::string run_time;
  std::optional<std::int64_t> attempt;
};

// Calls the server's store function (fleet_sql::postgres_store_function) with a file's bytes and the
// document of its run: within the caller's transaction, or `in_a_transaction_of_its_own`, begun, with the
// fleet's lock shared among stores, and committed in the same exchange with the server. A pause of this
// process (a job suspended) then never holds the store's locks, the one that numbers the runs above all,
// for which every other store waits; a refusal is rolled back.
ServerStore call_store_function(BackendConnection& connection, const std::string& bytes,
                                const std::string& document, bool in_a_transaction_of_its_own);

}  // namespace lite_report
