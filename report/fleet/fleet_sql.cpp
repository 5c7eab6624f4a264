#include "report/fleet/fleet_sql.h"

namespace lite_report::fleet_sql {

std::string stamp(int application_id, int schema_version) {
  return "PRAGMA application_id = " + std::to_string(application_id) +
         "; PRAGMA user_version = " + std::to_string(schema_version);
}

}  // namespace lite_report::fleet_sql
