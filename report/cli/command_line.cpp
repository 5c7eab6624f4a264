#include "report/cli/command_line.h"

#include <ctime>
#include <stdexcept>

#include "report/fleet/fleet_copy.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_html.h"
#include "report/fleet/fleet_metrics.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/arguments.h"
#include "report/read/number_text.h"
#include "report/read/result_parser.h"
#include "report/read/server_uri.h"
#include "report/read/text_form.h"
#include "report/views/export.h"
#include "report/views/findings.h"
#include "report/views/output_file.h"
#include "report/views/show_table.h"
#include "report/views/standard_output.h"
#include "report/views/svg_plot.h"

namespace lite_report {
namespace {

constexpr char usage_notes[] =
    "FILE is a result file or a saved console log of processors_lite or memory_lite; - reads standard "
    "input.\n"
    "PCT is a percentage from 0 to 100 (default 10); --tolerance=PCT is the same as --tolerance PCT.\n"
    "DB is a fleet database that store makes and the other fleet commands read: a SQLite file (never -), or a\n"
    "database on a PostgreSQL server named by a postgresql:// URI, whose password comes from libpq's password\n"
    "file or service file, never from the command line.\n"
    "Exit status: 0 all well, 1 slow workers, regressions or drifting hosts found, 2 bad input or command line,\n"
    "or output that could not be written (standard output included).\n";

// What the commands read: the reports, and the files they came from.
struct Inputs {
  std::vector<Report> reports;
  std::vector<FileIdentity> files;
};

Inputs read_inputs(const std::vector<std::string>& operands, Console& console) {
  if (operands.empty()) throw UsageError("no FILE given");
  refuse_repeated_standard_input(operands);
  Inputs inputs;
  for (const std::string& operand : operands) {
    std::optional<FileIdentity> identity;
    if (operand == standard_input_operand) {
      inputs.reports.push_back(
          parse_report(read_input_stream(console.in, standard_input_name), standard_input_name));
      identity = console.in_file;
    } else {
      InputText input = read_input_file(operand);
      inputs.reports.push_back(parse_report(input.text, operand));
      identity = input.identity;
    }
    if (identity) inputs.files.push_back(*identity);
  }
  return inputs;
}

// Reads the inputs of a command that writes to standard output, which must not be one of them.
std::vector<Report> read_inputs_for_standard_output(const std::vector<std::string>& operands,
                                                    Console& console) {
  Inputs inputs = read_inputs(operands, console);
  refuse_output_over_inputs(console.out_file, "standard output", inputs.files);
  return std::move(inputs.reports);
}

double tolerance_of(const Arguments& arguments) {
  const std::optional<std::string> text = arguments.value("--tolerance");
  return text ? parse_percentage("--tolerance", *text) : default_tolerance_percent;
}

int show(const Arguments& arguments, Console& console) {
  if (arguments.has_flag("--json") && arguments.has_flag("--csv")) {
    throw UsageError("--json and --csv exclude each other");
  }
  std::vector<Report> reports = read_inputs_for_standard_output(arguments.operands, console);
  if (arguments.has_flag("--json")) {
    console.out << reports_json_text(reports) << '\n';
  } else if (arguments.has_flag("--csv")) {
    write_csv(reports, console.out);
  } else {
    for (const Report& report : reports) {
      write_table(report, console.out);
      console.out << '\n';
    }
  }
  return 0;
}

int check(const Arguments& arguments, Console& console) {
  const double tolerance = tolerance_of(arguments);
  int found = 0;
  for (const Report& report : read_inputs_for_standard_output(arguments.operands, console)) {
    found += report_slow_workers(report, tolerance, console.out);
  }
  return found > 0 ? exit_findings : 0;
}

int compare(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() != 2) throw UsageError("compare takes OLD and NEW");
  const double tolerance = tolerance_of(arguments);
  std::vector<Report> reports = read_inputs_for_standard_output(arguments.operands, console);
  return report_regressions(reports[0], reports[1], tolerance, console.out) > 0 ? exit_findings : 0;
}

int plot(const Arguments& arguments, Console& console) {
  const std::optional<std::string> output = arguments.value("-o");
  if (arguments.operands.size() != 1 || !output) throw UsageError("plot takes one FILE and -o OUT.svg");
  const double tolerance = tolerance_of(arguments);
  Inputs inputs = read_inputs(arguments.operands, console);
  write_output_file(*output, inputs.files,
                    [&](std::ostream& svg) { write_svg(inputs.reports[0], tolerance, svg); });
  return 0;
}

// A fleet database is a file of its own: "-", which stands for standard input among the FILEs, names none.
const std::string& database_operand(const std::string& operand) {
  if (operand == standard_input_operand) throw UsageError("DB cannot be - (standard input): name a file");
  return operand;
}

// The fleet database a fleet command reads: its one operand.
const std::string& database_of(const Arguments& arguments, const char* command) {
  if (arguments.operands.size() != 1) throw UsageError(std::string(command) + " takes one DB");
  return database_operand(arguments.operands[0]);
}

int store(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() < 2) throw UsageError("store takes DB and at least one FILE");
  const std::vector<std::string> files(arguments.operands.begin() + 1, arguments.operands.end());
  return store_files(database_operand(arguments.operands[0]), files, console, fleet_lock_wait);
}

// --since's day, "YYYY-MM-DD", which history compares with the runs' dates as text.
std::optional<std::string> since_of(const Arguments& arguments) {
  const std::optional<std::string> since = arguments.value("--since");
  if (!since) return since;
  std::tm fields{};
  const char* end = strptime(since->c_str(), "%Y-%m-%d", &fields);
  if (since->size() != 10 || end == nullptr || *end != '\0')
    throw UsageError("--since takes a day as YYYY-MM-DD, not " + printable(*since));
  return since;
}

// Runs `command` on the fleet database `operand`. A right the server refuses on the way (a role that
// lacks it) is told with the database and what the command was doing, as store's refusals are.
template <typename Command>
int refused_in_the_middle(const std::string& operand, const char* action, Command command) {
  try {
    return command();
  } catch (const FleetRefusal& refusal) {
    throw FleetError(std::string("cannot ") + action + " the database " + printable(masked_operand(operand)) +
                     ": " + refusal.what());
  }
}

int history(const Arguments& arguments, Console& console) {
  const HistoryFilter filter{arguments.value("--host"), arguments.value("--phase")};
  const HistoryWindow window{since_of(arguments), arguments.has_flag("--latest")};
  if (window.since && window.latest_only) throw UsageError("--since and --latest exclude each other");
  const std::string& database = database_of(arguments, "history");
  return refused_in_the_middle(database, "read the history in",
                               [&] { return print_history(database, filter, window, console.out); });
}

int drift(const Arguments& arguments, Console& console) {
  const std::string& database = database_of(arguments, "drift");
  return refused_in_the_middle(database, "judge the drift in", [&] {
    return print_drifts(database, arguments.values_of("--host"), tolerance_of(arguments), console.out);
  });
}

int retire(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() < 2) throw UsageError("retire takes DB and at least one HOST");
  const std::vector<std::string> hosts(arguments.operands.begin() + 1, arguments.operands.end());
  const std::string& database = database_operand(arguments.operands[0]);
  return refused_in_the_middle(database, "retire hosts in",
                               [&] { return retire_hosts(database, hosts, console.out); });
}

int alias(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() != 3) throw UsageError("alias takes DB, OLD and NEW");
  const std::string& database = database_operand(arguments.operands[0]);
  return refused_in_the_middle(database, "rename a host in", [&] {
    return alias_host(database, arguments.operands[1], arguments.operands[2], console.out);
  });
}

int copy(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() != 2) throw UsageError("copy takes SRC and DST");
  return copy_fleet(database_operand(arguments.operands[0]), database_operand(arguments.operands[1]),
                    console.out);
}

int html(const Arguments& arguments, Console&) {
  const std::optional<std::string> output = arguments.value("-o");
  if (!output) throw UsageError("html takes one DB and -o OUT.html");
  const std::string& database = database_of(arguments, "html");
  return refused_in_the_middle(database, "draw the page of",
                               [&] { return write_fleet_page(database, tolerance_of(arguments), *output); });
}

int metrics(const Arguments& arguments, Console& console) {
  const std::optional<std::string> output = arguments.value("-o");
  if (arguments.operands.empty() || !output)
    throw UsageError("metrics takes one DB or FILEs, and -o OUT.prom");
  // Only a database is refused a right: the operand then is the one database.
  return refused_in_the_middle(arguments.operands[0], "write the metrics of", [&] {
    return write_metrics_file(arguments.operands, arguments.values_of("--host"), tolerance_of(arguments),
                              *output, console);
  });
}

struct Command {
  const char* name;
  const char* synopsis;  // the words after the command's name
  std::string help;      // what it does, for `lite_report COMMAND --help`
  std::vector<OptionSpec> options;
  int (*run)(const Arguments&, Console&);
};

const OptionSpec tolerance_option{"--tolerance", true};

const Command commands[] = {
    {"show",
     "[--json | --csv] FILE...",
     "Shows each report as a table per phase: the single-thread rate, each worker's seconds and rate, the\n"
     "spread of the workers' rates, and the sum, improvement and mean as the report states them.\n"
     "  --json  every number with its phase, rank, host and unit (lite_report.schema.json)\n"
     "  --csv   the same numbers, one row each\n",
     {{"--json", false}, {"--csv", false}},
     show},
    {"check",
     "[--tolerance PCT] FILE...",
     "Names every worker whose rate in a phase is more than PCT % below the median of that phase's workers,\n"
     "or is not a number. Exit status 1 when there is one.\n",
     {tolerance_option},
     check},
    {"compare",
     "[--tolerance PCT] OLD NEW",
     "Shows NEW / OLD per phase for the single-thread rate, the overall rate and the mean, and marks a fall\n"
     "of more than PCT % as a REGRESSION. Exit status 1 when there is one.\n",
     {tolerance_option},
     compare},
    {"plot",
     "[--tolerance PCT] FILE -o OUT.svg",
     "Draws an SVG with a panel per phase: a bar per worker, the workers' median and the single-thread\n"
     "rate as lines, workers more than PCT % below the median in red. OUT.svg is replaced whole, never\n"
     "half-written, and never one of the files read.\n",
     {tolerance_option, {"-o", true}},
     plot},
    {"store",
     "DB FILE...",
     "Adds each result file or console log to the fleet database DB, made where it is missing, each file\n"
     "in a transaction of its own, and says on standard output where each file went as soon as it is\n"
     "stored. A file whose bytes are stored, or the other record of a stored run (its console log or its\n"
     "result file), is not stored twice. A file that show would refuse is refused, and the others are\n"
     "still stored; the exit status is then 2. A lock that another writer holds on DB is waited for\n"
     "up to " +
         std::to_string(fleet_lock_wait.count()) +
         " s. Where DB fails (a full disk, a lock held longer, a file that cannot be written) or\n"
         "standard output does, store stops there, names DB and every file it did not store, and exits 2.\n",
     {},
     store},
    {"history",
     "DB [--host H] [--phase P] [--since YYYY-MM-DD | --latest]",
     "Shows each host's workers' rate per phase in every stored run, in date order, with its change against\n"
     "the median of the host's earlier runs. A retired host is marked (retired).\n"
     "  --host H   only host H, given by its bytes (a host printed with \\xHH escapes is another text)\n"
     "  --phase P  only phase P, named by its key (float_streaming, say)\n"
     "  --since D  only the runs from day D on, each still against the median of all its earlier runs\n"
     "  --latest   only each host's latest run\n"
     "A --host or --phase that matches no stored rate is an error, named on standard error: exit status 2.\n",
     {{"--host", true}, {"--phase", true}, {"--since", true}, {"--latest", false}},
     history},
    {"drift",
     "DB [--host H]... [--tolerance PCT]",
     "Judges each host's latest run in each phase two ways, and exits 1 when it names a host:\n"
     "  DRIFT  the rate is more than PCT % below the median of the host's own earlier runs: the host got\n"
     "         slower than it was.\n"
     "  LAG    the host does not drift, but its rate is more than PCT % below the median of its peers: the\n"
     "         latest runs of the same program and phase in the same week (Monday to Sunday) of every host,\n"
     "         itself included. The host is slower than the others, though perhaps always so.\n"
     "The rate and the median are compared as printed (six significant digits) and exactly: a rate\n"
     "exactly PCT % below its median does not drift. Retired hosts are not judged, nor anyone's peers.\n"
     "  --host H   judge only host H (again for more hosts), against peers among all hosts: the exit status\n"
     "             says only whether one of them drifts or lags\n",
     {tolerance_option, {"--host", true}},
     drift},
    {"retire",
     "DB HOST...",
     "Retires each HOST, a node that left the fleet: its history is kept and history shows it as retired,\n"
     "but drift, metrics and the page no longer judge it. A run of it stored later, with a date after its\n"
     "retirement, brings it back.\n",
     {},
     retire},
    {"alias",
     "DB OLD NEW",
     "Renames the host OLD to NEW: OLD's stored runs count in NEW's history from now on, and so do the runs of\n"
     "OLD that are stored later, so that a renamed node keeps its history under its new name.\n",
     {},
     alias},
    {"copy",
     "SRC DST",
     "Copies the fleet database SRC into DST, made where it is missing: a SQLite file into a server's database\n"
     "or back. Each run is stored as store stores it, with its date, in the order of the runs, and so are the\n"
     "renamed and the retired hosts; a run that DST holds already is not stored again, so that a second copy\n"
     "changes nothing. Where a database fails, copy names it and how many runs it stored: exit status 2.\n",
     {},
     copy},
    {"html",
     "DB [--tolerance PCT] -o OUT.html",
     "Writes the fleet's history as one self-contained page: per phase a chart of each host's rate over\n"
     "time and the latest run's table, the hosts that drift by more than PCT % marked in red (as drift\n"
     "decides: a rate exactly PCT % below its median does not drift). OUT.html is replaced whole, never\n"
     "half-written, and never the database.\n",
     {tolerance_option, {"-o", true}},
     html},
    {"metrics",
     "DB|FILE... [--host H]... [--tolerance PCT] -o OUT.prom",
     "Writes each host's latest rate per phase and its drift state in the Prometheus text format, for a\n"
     "node exporter's textfile collector (OUT.prom in its folder): lite_rate_executions_per_second, the\n"
     "latest rate in executions per second; lite_rate_change_ratio, that rate against the median of the\n"
     "host's earlier runs, minus 1; lite_drifting, 1 where the host drifts by more than PCT % as drift\n"
     "judges it, else 0; lite_run_timestamp_seconds, the start of that run; lite_drift_tolerance_ratio;\n"
     "lite_lagging, 1 where the host lags its peers as drift judges it, else 0. Retired hosts are left out.\n"
     "Labels program, phase and host (in the printable form of the other outputs). The operand is one\n"
     "fleet database, or result files and console logs read as store reads them. OUT.prom is replaced\n"
     "whole (a temporary file in its folder, then renamed), never half-written, and never an input.\n"
     "  --host H   only host H (again for more hosts): what a node's own exporter serves\n",
     {tolerance_option, {"-o", true}, {"--host", true}},
     metrics},
};

std::string usage_line(const Command& command) {
  return std::string("lite_report ") + command.name + " " + command.synopsis + "\n";
}

std::string usage() {
  std::string text;
  for (const Command& command : commands)
    text += (text.empty() ? "usage: " : "       ") + usage_line(command);
  text += "       lite_report COMMAND --help\n       lite_report --help | --version\n";
  return text + usage_notes;
}

const Command& find_command(const std::string& name) {
  for (const Command& command : commands) {
    if (name == command.name) return command;
  }
  throw UsageError("unknown command " + printable(name));
}

int run(const std::vector<std::string>& arguments, Console& console) {
  if (arguments.empty()) throw UsageError("no command given");
  if (arguments.size() == 1 && arguments[0] == "--help") {
    console.out << usage();
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    console.out << "lite_report " LITE_VERSION " (JSON schema version " << json_schema_version << ")\n";
    return 0;
  }
  const Command& command = find_command(arguments[0]);
  const Arguments parsed =
      parse_arguments(std::vector<std::string>(arguments.begin() + 1, arguments.end()), command.options);
  if (parsed.help) {
    console.out << "usage: " << usage_line(command) << command.help << usage_notes;
    return 0;
  }
  return command.run(parsed, console);
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, Console& console) {
  try {
    const int status = run(arguments, console);
    // A command that failed has said why (store names what a failed standard output cost it).
    if (status != exit_error) flush_standard_output(console.out);
    return status;
  } catch (const UsageError& error) {
    console.err << "lite_report: " << error.what() << '\n' << usage();
  } catch (const std::exception& error) {
    console.err << "lite_report: " << error.what() << '\n';
  }
  return exit_error;
}

}  // namespace lite_report
