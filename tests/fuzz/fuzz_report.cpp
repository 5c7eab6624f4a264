// libFuzzer target: any bytes as a report. Reading must either succeed or raise ParseError; a report that
// reads must go through every command's output without failing. `store` must refuse exactly what the
// parser refuses, leaving the database empty, and store the rest so that history, drift and the page read
// it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_html.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"
#include "report/views/export.h"
#include "report/views/findings.h"
#include "report/views/show_table.h"
#include "report/views/svg_plot.h"

namespace {

using namespace lite_report;

// Whether every worker's host is a name that a fleet database keeps (UTF-8 without a NUL byte).
bool hosts_storable(const Report& report) {
  for (const Phase& phase : report.phases) {
    for (const WorkerRun& worker : phase.workers) {
      if (!is_storable_text(worker.host)) return false;
    }
  }
  return true;
}

// Stores the bytes in a fresh in-memory database; a refusal must be the parser's, or store's of a host
// that the fleet cannot keep, and leave nothing. `parses`: the parser takes the bytes, and store should.
void store_and_read_back(const std::string& bytes, bool parses) {
  FleetDatabase database(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  try {
    store_report_text(database, bytes, "fuzz input", RunTime{"2026-12-01 10:00:00", "2026-12-01 10:00:00"});
  } catch (const ParseError&) {
    if (parses || stored_run_count(database) != 0) std::abort();
    return;
  }
  if (!parses || stored_run_count(database) != 1) std::abort();
  if (store_report_text(database, bytes, "fuzz input again",
                        RunTime{"2026-12-01 10:00:00", "2026-12-01 10:00:00"})
          .added)
    std::abort();
  std::ostringstream sink;
  judge_fleet(database, load_summaries(database, {}), default_tolerance_percent);
  write_fleet_html(database, default_tolerance_percent, {}, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Report report;
  try {
    report = parse_report(bytes, "fuzz input");
  } catch (const ParseError&) {
    store_and_read_back(bytes, false);
    return 0;
  }
  std::ostringstream sink;
  write_table(report, sink);
  sink << reports_json_text({report});
  write_csv({report}, sink);
  write_svg(report, default_tolerance_percent, sink);
  report_slow_workers(report, default_tolerance_percent, sink);
  report_regressions(report, report, default_tolerance_percent, sink);
  store_and_read_back(bytes, hosts_storable(report));
  return 0;
}
