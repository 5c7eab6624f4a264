#include "report/fleet/fleet_filter.h"

#include <string>
#include <vector>

#include "report/fleet/fleet_sql.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// The distinct values of a column of the workers' timed runs, in the database's order.
std::vector<std::string> stored_values(FleetDatabase& database, const char* sql) {
  Statement rows(database, sql);
  std::vector<std::string> values;
  while (rows.step()) values.push_back(rows.text(0));
  return values;
}

bool is_stored(FleetDatabase& database, const char* sql, const std::string& value) {
  Statement find(database, sql);
  find.bind(1, value);
  return find.step();
}

std::string phase_not_stored(FleetDatabase& database, const std::string& phase) {
  std::string stored;
  for (const std::string& key : stored_values(database, fleet_sql::worker_phases)) {
    stored += (stored.empty() ? "" : ", ") + printable(key);
  }
  return "no stored phase " + printable(phase) + " (stored: " + (stored.empty() ? "none" : stored) + ")";
}

// A host given as history prints it, with its bytes escaped, is another text than the host; the shell's
// $'...' quoting reads the escapes back into the bytes.
std::string host_not_stored(FleetDatabase& database, const std::string& host) {
  std::string message = "no stored host " + printable(host);
  for (const std::string& stored : stored_values(database, fleet_sql::worker_hosts)) {
    if (printable(stored) != host) continue;
    std::string quoted;
    for (char c : host) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    return message + "; history prints the host " + host +
           " with its bytes escaped: give the bytes themselves, in a shell as --host $'" + quoted + "'";
  }
  return message;
}

}  // namespace

void refuse_unmatched_filter(FleetDatabase& database, const HistoryFilter& filter) {
  if (filter.phase && !is_stored(database, fleet_sql::phase_has_workers, *filter.phase)) {
    throw UnmatchedFilter(phase_not_stored(database, *filter.phase));
  }
  if (filter.host && !is_stored(database, fleet_sql::host_has_workers, *filter.host)) {
    throw UnmatchedFilter(host_not_stored(database, *filter.host));
  }
  if (filter.host && filter.phase) {
    throw UnmatchedFilter("host " + printable(*filter.host) + " has no stored rates in phase " +
                          printable(*filter.phase));
  }
}

void refuse_unknown_hosts(FleetDatabase& database, const std::vector<std::string>& hosts) {
  for (const std::string& host : hosts) refuse_unmatched_filter(database, HistoryFilter{host, std::nullopt});
}

}  // namespace lite_report
