#include "report/fleet/fleet_sql.h"

namespace lite_report::fleet_sql {

std::string stamp(int application_id, int schema_version) {
  return "PRAGMA application_id = " + std::to_string(application_id) +
         "; PRAGMA user_version = " + std::to_string(schema_version);
}

std::string worker_series(bool by_phase, bool by_host) {
  std::string sql =
      "SELECT t.run_id, t.phase, t.host, t.rate, p.position, p.heading, p.unit"
      " FROM timed_runs t JOIN phases p USING (run_id, phase)"
      " WHERE t.rank > 0 AND t.host IS NOT NULL";
  if (!by_phase && !by_host) return sql;
  sql += " AND t.rowid IN (SELECT rowid FROM timed_runs WHERE ";
  sql += by_phase ? "phase = ?2" : std::string("phase IN (") + stored_phases + ")";
  return sql + (by_host ? " AND host = ?1)" : ")");
}

}  // namespace lite_report::fleet_sql
