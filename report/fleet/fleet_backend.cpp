/*
 * Refuses schemas newer than this program, and ties a writing transaction to an object's lifetime:
 * it begins on construction, ends with commit, and rolls back otherwise.
 */
#include "report/fleet/fleet_backend.h"

#include <string>

#include "report/fleet/fleet_sql.h"

namespace lite_report {

void refuse_unknown_schema_version(int version) {
  // Only a newer version is refused; equal and older ones pass.
  if (version > fleet_schema_version) {
    throw FleetError("the fleet database has schema version " + std::to_string(version) +
                     ", newer than version " + std::to_string(fleet_schema_version) +
                     " that this lite_report reads: use a newer lite_report");
  }
}

BackendTransaction::BackendTransaction(BackendConnection& connection) : connection_(connection) {
  connection_.execute(connection_.begin_writing(), "the database refused a change");
}

BackendTransaction::~BackendTransaction() {
  if (!done_) connection_.roll_back_quietly();
}

void BackendTransaction::commit() {
  connection_.execute(fleet_sql::commit, "the database refused a change");
  // Set only after the commit statement succeeds, so a refused commit is still rolled back by the
  // destructor.
  done_ = true;
}

}  // namespace lite_report
