// libFuzzer target: any bytes as a report. Reading must either succeed or raise ParseError; a report that
// reads must go through every command's output without failing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "report/export.h"
#include "report/findings.h"
#include "report/result_parser.h"
#include "report/show_table.h"
#include "report/svg_plot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lite_report;
  Report report;
  try {
    report = parse_report(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz input");
  } catch (const ParseError&) {
    return 0;
  }
  std::ostringstream sink;
  write_table(report, sink);
  sink << reports_json_text({report});
  write_csv({report}, sink);
  write_svg(report, default_tolerance_percent, sink);
  report_slow_workers(report, default_tolerance_percent, sink);
  report_regressions(report, report, default_tolerance_percent, sink);
  return 0;
}
