#include "report/fleet/fleet_sql.h"

namespace lite_report::fleet_sql {

std::string stamp(int application_id, int schema_version) {
  return "PRAGMA application_id = " + std::to_string(application_id) +
         "; PRAGMA user_version = " + std::to_string(schema_version);
}

std::string summaries(bool of_one_host) {
  return std::string(
             "SELECT s.program, s.phase, s.host, s.position, s.heading, s.unit, s.latest_run_id,"
             " s.latest_run_time, s.latest_rate, s.earlier_median, s.earlier_runs, r.retired_at"
             " FROM host_series s LEFT JOIN retired_hosts r ON r.host = s.host") +
         (of_one_host ? " WHERE s.host = ?1" : "");
}

}  // namespace lite_report::fleet_sql
