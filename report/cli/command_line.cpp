/*
 * Parses lite_report's command line and dispatches it. run_command wraps run, which answers a lone
 * --help or --version, looks the first argument up in the command table, parses the rest against
 * that command's option specs, and then either prints the command's help or calls its function.
 * The report commands show, check, compare and plot are defined here, and each reads its FILE
 * operands through read_inputs. That function parses every operand into a Report and keeps the
 * identity of each file it read, so that a command can refuse to write over one of its inputs.
 * Errors travel as exceptions up to run_command, which prints them and returns the error status.
 */
#include "report/cli/command_line.h"

#include "report/cli/error_message.h"
#include "report/cli/fleet_commands.h"
#include "report/cli/operands.h"
#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_store.h"
#include "report/read/arguments.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"
#include "report/views/export.h"
#include "report/views/findings.h"
#include "report/views/output_file.h"
#include "report/views/show_table.h"
#include "report/views/standard_output.h"
#include "report/views/svg_plot.h"

namespace lite_report {
namespace {

// The notes under the usage, each for the commands whose synopsis names what it explains.
constexpr char file_note[] =
    "FILE is a result file or a saved console log of processors_lite or memory_lite; - reads standard "
    "input.\n";
constexpr char tolerance_note[] =
    "PCT is a percentage from 0 to 100 (default 10); --tolerance=PCT is the same as --tolerance PCT.\n";
constexpr char database_note[] =
    "DB is a fleet database that store makes and the other fleet commands read: a SQLite file (never -), or a\n"
    "database on a PostgreSQL server named by a postgresql:// URI, whose password comes from libpq's password\n"
    "file or service file, never from the command line.\n";
// The exit note of check, compare and drift, which can report findings; usage_notes also puts this
// note alone under the full usage.
constexpr char findings_exit_note[] =
    "Exit status: 0 all well, 1 slow workers, regressions or drifting hosts found, 2 bad input or command line,\n"
    "or output that could not be written (standard output included).\n";
// The exit note of every other command, which never returns the findings status.
constexpr char plain_exit_note[] =
    "Exit status: 0 all well, 2 bad input or command line, a database that failed, or output that could not be\n"
    "written (standard output included).\n";

// The notes under the full usage: the file, tolerance and database notes in that order, then the
// findings exit note alone, never plain_exit_note.
std::string usage_notes() {
  return std::string(file_note) + tolerance_note + database_note + findings_exit_note;
}

// What the commands read: the reports, and the files they came from.
struct Inputs {
  // One report per operand, in the order the operands were given, so index 0 is always the first
  // operand.
  std::vector<Report> reports;
  // Only the operands whose identity is known, so this list can be shorter than reports and its
  // indexes need not match theirs.
  std::vector<FileIdentity> files;
};

// Reads and parses every operand in order. With no operands it throws UsageError, and an exception
// from reading or parsing any operand ends the command with nothing returned.
Inputs read_inputs(const std::vector<std::string>& operands, Console& console) {
  if (operands.empty()) throw UsageError("no FILE given");
  // Runs before the loop reads any operand, so the check never depends on what was read.
  refuse_repeated_standard_input(operands);
  Inputs inputs;
  for (const std::string& operand : operands) {
    std::optional<FileIdentity> identity;
    // The - operand reads console.in under standard_input_name, and its identity is whatever
    // console.in_file holds, which may be empty.
    if (operand == standard_input_operand) {
      inputs.reports.push_back(
          parse_report(read_input_stream(console.in, standard_input_name), standard_input_name));
      identity = console.in_file;
    } else {
      // A named file is read whole and parsed with its path as the report's name; the read also
      // yields the file's identity.
      InputText input = read_input_file(operand);
      inputs.reports.push_back(parse_report(input.text, operand));
      identity = input.identity;
    }
    // An operand without an identity still yields its report, but gives the output checks nothing
    // to compare it with.
    if (identity) inputs.files.push_back(*identity);
  }
  return inputs;
}

// Reads the inputs of a command that writes to standard output, which must not be one of them.
std::vector<Report> read_inputs_for_standard_output(const std::vector<std::string>& operands,
                                                    Console& console) {
  // All inputs are read before standard output is checked against them and before the command
  // writes anything.
  Inputs inputs = read_inputs(operands, console);
  // Compares the file behind standard output with each input's identity, throwing before any
  // output exists when they coincide.
  refuse_output_over_inputs(console.out_file, "standard output", inputs.files);
  // Only the reports leave; the identities served this check alone.
  return std::move(inputs.reports);
}

// Prints the reports as one JSON text, as CSV, or as tables, and always returns 0 once writing is
// done.
int show(const Arguments& arguments, Console& console) {
  // The two flags are refused together before any input is read.
  if (arguments.has_flag("--json") && arguments.has_flag("--csv")) {
    throw UsageError("--json and --csv exclude each other");
  }
  std::vector<Report> reports = read_inputs_for_standard_output(arguments.operands, console);
  if (arguments.has_flag("--json")) {
    // All reports go into one JSON text, followed by a single newline.
    console.out << reports_json_text(reports) << '\n';
  } else if (arguments.has_flag("--csv")) {
    write_csv(reports, console.out);
  } else {
    for (const Report& report : reports) {
      // Default form: one table per report, each followed by a blank line.
      write_table(report, console.out);
      console.out << '\n';
    }
  }
  // Returns 0 here; run_command then flushes standard output before this status stands.
  return 0;
}

// Returns the findings status when any report names a slow worker. Every report is checked, and a
// finding in one does not stop the others.
int check(const Arguments& arguments, Console& console) {
  // The tolerance is read before the inputs, so a bad --tolerance fails before any file is opened.
  const double tolerance = tolerance_of(arguments);
  int found = 0;
  for (const Report& report : read_inputs_for_standard_output(arguments.operands, console)) {
    // Adds up the count each report returns; for example, 2 slow workers in one report and 0 in
    // another give 2, so the findings status is returned.
    found += report_slow_workers(report, tolerance, console.out);
  }
  return found > 0 ? exit_findings : 0;
}

// Compares the first operand, OLD, with the second, NEW, and returns the findings status when any
// regression is reported.
int compare(const Arguments& arguments, Console& console) {
  // Exactly two operands are required, and read_inputs returns one report per operand or throws,
  // so both indexes below exist.
  if (arguments.operands.size() != 2) throw UsageError("compare takes OLD and NEW");
  const double tolerance = tolerance_of(arguments);
  std::vector<Report> reports = read_inputs_for_standard_output(arguments.operands, console);
  // reports[0] is OLD and reports[1] is NEW, matching the operand order.
  return report_regressions(reports[0], reports[1], tolerance, console.out) > 0 ? exit_findings : 0;
}

// Writes one report's SVG to the -o file. The operand count and -o are checked first, then the
// tolerance, then the input.
int plot(const Arguments& arguments, Console& console) {
  const std::optional<std::string> output = arguments.value("-o");
  if (arguments.operands.size() != 1 || !output) throw UsageError("plot takes one FILE and -o OUT.svg");
  const double tolerance = tolerance_of(arguments);
  // Plain read_inputs here: the output goes to a file, not standard output, so the identities are
  // handed to write_output_file.
  Inputs inputs = read_inputs(arguments.operands, console);
  // Passes the input identities so that the output path can be checked against them; the SVG is
  // written only inside the callback.
  write_output_file(*output, inputs.files,
                    [&](std::ostream& svg) { write_svg(inputs.reports[0], tolerance, svg); });
  return 0;
}

// One entry of the command table: its name for lookup, its usage texts, the options
// parse_arguments accepts for it, and the function that runs it.
struct Command {
  const char* name;
  const char* synopsis;  // the words after the command's name
  // A std::string rather than const char*, since several helps splice in numbers with
  // std::to_string.
  std::string help;      // what it does, for `lite_report COMMAND --help`
  std::vector<OptionSpec> options;
  // Receives the parsed arguments and the console and returns the exit status; failures are thrown
  // to run_command.
  int (*run)(const Arguments&, Console&);
};

// The second field is true for the options that the synopses show with a value, and false for bare
// flags such as --json and --latest.
const OptionSpec tolerance_option{"--tolerance", true};
const OptionSpec cluster_option{"--cluster", true};
const OptionSpec program_option{"--program", true};

// The table's order is the order of the full usage and of the lookup. The help texts that use
// std::to_string are built once, when the table is initialised.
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
     "DB [--wait S] [--cluster NAME] [--partition NAME] [--cpu-model TEXT] [--ranks-per-node N]\n"
     "             [--job ID] [--attempt N] [--time-zone ZONE] FILE...",
     "Adds each result file or console log to the fleet database DB, made where it is missing, each file\n"
     "in a transaction of its own, and says on standard output where each file went as soon as it is\n"
     "stored. A file whose bytes are stored, or the other record of a stored run (its console log or its\n"
     "result file), is not stored twice. A file that show would refuse is refused, and the others are\n"
     "still stored; the exit status is then 2. Where DB fails (a full disk, a lock held longer, a file that\n"
     "cannot be written) or standard output does, store stops there, names DB and every file it did not\n"
     "store, and exits 2.\n"
     "  --wait S  wait up to S seconds (default " +
         std::to_string(fleet_lock_wait.count()) +
         ") for a lock that another writer holds, and for a server that\n"
         "            turns the connection away for now (all its connections taken, starting up)\n"
         "Each run stored carries the labels given (a run stored without one has none; the file is kept as\n"
         "it is):\n"
         "  --cluster NAME     the cluster it ran on: a host is a host of its cluster, and host names may\n"
         "                     repeat across clusters\n"
         "  --partition NAME   the partition (node class) of its nodes: only runs of one cluster and\n"
         "                     partition are peers for LAG\n"
         "  --cpu-model TEXT   the nodes' processor model\n"
         "  --ranks-per-node N the ranks it ran per node\n"
         "  --job ID           the batch job that ran it: a second run of the same job of a cluster, within\n"
         "                     " +
         std::to_string(same_job_days) +
         " days of a stored one, is refused (exit status 2), naming the run stored\n"
         "                     and its attempt\n"
         "  --attempt N        the job's restart count\n"
         "A run is dated by its name's local time, read as an instant in UTC that orders the runs, and shown\n"
         "in its own local time. The name's zone abbreviation tells the offset: UTC, GMT or a number (+09,\n"
         "-0330); else this machine's zone where the abbreviation is its own at that time; else every zone\n"
         "of the system's zone database that shows it then, where they all agree. Where they do not (CST,\n"
         "IST), or none does, the file is refused (exit status 2):\n"
         "  --time-zone ZONE   the zone the names' local times are read in, such as Asia/Tokyo; the\n"
         "                     abbreviation chooses between the two readings at the autumn change, and a\n"
         "                     file whose abbreviation is not the zone's at that time is refused\n",
     {{"--wait", true},
      cluster_option,
      {"--partition", true},
      {"--cpu-model", true},
      {"--ranks-per-node", true},
      {"--job", true},
      {"--attempt", true},
      {"--time-zone", true}},
     run_store},
    {"history",
     "DB [--cluster NAME] [--host H] [--phase P] [--since YYYY-MM-DD | --latest]",
     "Shows each host's workers' rate per phase in every stored run, in date order, with its change against\n"
     "the median of the host's earlier runs. A retired host is marked (retired). Where the fleet holds\n"
     "several clusters, each host is shown after its cluster (CLUSTER/HOST).\n"
     "  --cluster NAME  only the hosts of cluster NAME\n"
     "  --host H   only host H, given by its bytes (a host printed with \\xHH escapes is another text)\n"
     "  --phase P  only phase P, named by its key (float_streaming) or as the report prints it\n"
     "             (\"Float Streaming\")\n"
     "  --since D  only the runs from day D on, each still against the median of all its earlier runs\n"
     "  --latest   only each host's latest run\n"
     "A --host or --phase that matches no stored rate is an error, named on standard error: exit status 2.\n",
     {cluster_option, {"--host", true}, {"--phase", true}, {"--since", true}, {"--latest", false}},
     run_history},
    {"drift",
     "DB [--cluster NAME] [--program NAME] [--host H]... [--only drift|lag] [--tolerance PCT]",
     "Judges each host's latest run in each phase two ways, and exits 1 when it names a host:\n"
     "  DRIFT  the rate is more than PCT % below the median of the host's own earlier runs: the host got\n"
     "         slower than it was.\n"
     "  LAG    the host does not drift, but its rate is more than PCT % below the median of its peers: the\n"
     "         latest runs of the same program and phase in the same week (Monday to Sunday) of every host\n"
     "         of the same cluster and partition, itself included; runs stored without a partition are\n"
     "         peers of each other. The host is slower than nodes of its own kind, though perhaps always so.\n"
     "The rate and the median are compared as printed (six significant digits) and exactly: a rate\n"
     "exactly PCT % below its median does not drift. Retired hosts are not judged, nor anyone's peers.\n"
     "Where the fleet holds several clusters, each host is named after its cluster (CLUSTER/HOST).\n"
     "  COMMON at least " +
         std::to_string(common_change_least_hosts) +
         " hosts of a program, cluster and partition, more than half of those judged\n"
         "         that week, drift in the same week by changes within PCT % of each other: one line for the\n"
         "         change common to them (a firmware, kernel or BIOS update?) instead of a DRIFT each. It\n"
         "         exits 1 as DRIFT does, every week until the hosts come back or `lite_report baseline`\n"
         "         makes the change the norm.\n"
         "  BASELINE  hosts under a baseline (see `lite_report baseline --help`) with fewer than " +
         std::to_string(baseline_least_runs) +
         " runs since\n"
         "         its day are not judged for DRIFT yet: one line per baseline, which alone does not exit 1.\n"
         "Under a baseline, DRIFT judges a host against the median of its runs since the baseline's day.\n"
         "  --cluster NAME  judge only the hosts of cluster NAME (and name --host's cluster)\n"
         "  --program NAME  judge only the runs of program NAME (processors_lite or memory_lite)\n"
         "  --host H   judge only host H (again for more hosts), against its peers as above: the exit status\n"
         "             says only whether one of them drifts or lags\n"
         "  --only drift  judge DRIFT alone: what a node's own job judges of its host\n"
         "  --only lag    judge LAG alone, whether or not the host drifts: what the week's last job judges\n",
     {tolerance_option, cluster_option, program_option, {"--host", true}, {"--only", true}},
     run_drift},
    {"retire",
     "DB [--cluster NAME] HOST...",
     "Retires each HOST, a node that left the fleet: its history is kept and history shows it as retired,\n"
     "but drift, metrics and the page no longer judge it. A run of it stored later, with a date after its\n"
     "retirement, brings it back. A host is one of its cluster: --cluster NAME names it, and may be left\n"
     "out where one cluster alone holds a host of that name.\n",
     {cluster_option},
     run_retire},
    {"alias",
     "DB [--cluster NAME] OLD NEW",
     "Renames the host OLD to NEW: OLD's stored runs count in NEW's history from now on, and so do the runs of\n"
     "OLD that are stored later, so that a renamed node keeps its history under its new name. Both are\n"
     "hosts of one cluster: --cluster NAME names it, and may be left out where one cluster alone holds OLD.\n",
     {cluster_option},
     run_alias},
    {"baseline",
     "DB --since YYYY-MM-DD --reason TEXT [--cluster NAME] [--partition NAME | --host H...]",
     "Sets a baseline: from day D on, DRIFT judges each host's latest run against the median of its runs\n"
     "since D alone (the latest not counted), so that a change every host took on D (a firmware, kernel or\n"
     "BIOS update) is the new normal rather than a drift. Until a host has " +
         std::to_string(baseline_least_runs) +
         " runs since D besides its\n"
         "latest, drift says so (BASELINE) rather than judging one or two runs. The reason is kept and shown\n"
         "by history, drift, metrics and the page. A baseline is set for the whole fleet, or for --cluster\n"
         "NAME, a --partition NAME (of --cluster NAME, else of the runs stored without a cluster), or each\n"
         "--host H (of --cluster NAME, which may be left out where one cluster alone holds H); setting one\n"
         "again for the same hosts replaces it. Where several apply to a host, the latest day counts. On a\n"
         "server only the database's owner may set one.\n"
         "  --since D      the first day of the new normal, YYYY-MM-DD\n"
         "  --reason TEXT  why the runs changed on D\n",
     {cluster_option, {"--partition", true}, {"--host", true}, {"--since", true}, {"--reason", true}},
     run_baseline},
    {"copy",
     "SRC DST",
     "Copies the fleet database SRC into DST, made where it is missing: a SQLite file into a server's database\n"
     "or back. Each run is stored as store stores it, with its date, in the order of the runs, and so are the\n"
     "renamed and the retired hosts; a run that DST holds already is not stored again, so that a second copy\n"
     "changes nothing; each run keeps its labels. Where a database fails, copy names it and how many runs it\n"
     "stored: exit status 2.\n",
     {},
     run_copy},
    {"html",
     "DB [--cluster NAME] [--tolerance PCT] -o OUT.html",
     "Writes the fleet's history as one self-contained page: per phase a chart of each host's rate over\n"
     "time and the latest run's table, the hosts that drift by more than PCT % marked in red (as drift\n"
     "decides: a rate exactly PCT % below its median does not drift). OUT.html is replaced whole, never\n"
     "half-written, and never the database.\n"
     "  --cluster NAME  only the hosts of cluster NAME\n",
     {tolerance_option, cluster_option, {"-o", true}},
     run_html},
    {"metrics",
     "DB|FILE... [--cluster NAME] [--program NAME] [--host H]... [--tolerance PCT] -o OUT.prom",
     "Writes each host's latest rate per phase and its drift state in the Prometheus text format, for a\n"
     "node exporter's textfile collector (OUT.prom in its folder): lite_rate_executions_per_second, the\n"
     "latest rate in executions per second; lite_rate_change_ratio, that rate against the median of the\n"
     "host's earlier runs, minus 1; lite_drifting, 1 where the host drifts by more than PCT % as drift\n"
     "judges it, else 0; lite_run_timestamp_seconds, the start of that run; lite_drift_tolerance_ratio;\n"
     "lite_lagging, 1 where the host lags its peers as drift judges it, else 0. Retired hosts are left out.\n"
     "Labels program, phase and host (in the printable form of the other outputs), and cluster and\n"
     "partition where the host's runs were stored with them (absent, as Prometheus reads an empty label,\n"
     "where not). The operand is one\n"
     "fleet database, or result files and console logs read as store reads them. OUT.prom is replaced\n"
     "whole (a temporary file in its folder, then renamed), never half-written, and never an input.\n"
     "  --cluster NAME  only the hosts of cluster NAME\n"
     "  --program NAME  only the runs of program NAME\n"
     "  --host H   only host H (again for more hosts): what a node's own exporter serves\n",
     {tolerance_option, cluster_option, program_option, {"-o", true}, {"--host", true}},
     run_metrics},
};

// One synopsis line, for example "lite_report compare [--tolerance PCT] OLD NEW" followed by a
// newline.
std::string usage_line(const Command& command) {
  return std::string("lite_report ") + command.name + " " + command.synopsis + "\n";
}

std::string usage() {
  std::string text;
  for (const Command& command : commands)
    text += (text.empty() ? "usage: " : "       ") + usage_line(command);
  // The two forms that run answers before any command lookup.
  text += "       lite_report COMMAND --help\n       lite_report --help | --version\n";
  return text + usage_notes();
}

// The notes that apply to `command`: FILE, PCT and DB where its synopsis names them (copy's SRC and DST are
// DBs), and the exit status 1 only for the commands that find something.
std::string notes_of(const Command& command) {
  // Notes are chosen by substring. Store's synopsis contains FILE and DB, so it gets the file and
  // database notes, while compare's "OLD NEW" contains no FILE and gets only the tolerance note
  // and its exit note.
  const std::string synopsis = command.synopsis;
  // The three commands that can return the findings status; every other command gets the plain
  // exit note.
  const bool finds = std::string(command.name) == "check" || std::string(command.name) == "compare" ||
                     std::string(command.name) == "drift";
  std::string notes;
  if (synopsis.find("FILE") != std::string::npos) notes += file_note;
  if (synopsis.find("PCT") != std::string::npos) notes += tolerance_note;
  // Copy's synopsis "SRC DST" contains no DB, hence the separate SRC test.
  if (synopsis.find("DB") != std::string::npos || synopsis.find("SRC") != std::string::npos)
    notes += database_note;
  return notes + (finds ? findings_exit_note : plain_exit_note);
}

// A linear search over the table. An unknown name becomes a usage error, with the name passed
// through printable before it is shown.
const Command& find_command(const std::string& name) {
  for (const Command& command : commands) {
    if (name == command.name) return command;
  }
  throw UsageError("unknown command " + printable(name));
}

// The first argument is the command's name; the ones after it belong to that command.
int run(const std::vector<std::string>& arguments, Console& console) {
  if (arguments.empty()) throw UsageError("no command given");
  // --help and --version count only as the sole argument. With anything after them, the first word
  // is looked up as a command and refused as unknown.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    console.out << usage();
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    // LITE_VERSION is joined in by string-literal concatenation, so it must expand to a string
    // literal.
    console.out << "lite_report " LITE_VERSION " (JSON schema version " << json_schema_version << ")\n";
    return 0;
  }
  const Command& command = find_command(arguments[0]);
  // Everything after the command name is parsed against that command's options alone.
  const Arguments parsed =
      parse_arguments(std::vector<std::string>(arguments.begin() + 1, arguments.end()), command.options);
  // A help request prints the command's synopsis line, help and notes, and runs nothing.
  if (parsed.help) {
    console.out << "usage: " << usage_line(command) << command.help << notes_of(command);
    return 0;
  }
  return command.run(parsed, console);
}

}  // namespace

// The entry point. It returns the command's status, or the error status after printing on standard
// error what went wrong.
int run_command(const std::vector<std::string>& arguments, Console& console) {
  try {
    const int status = run(arguments, console);
    // A command that failed has said why (store names what a failed standard output cost it).
    if (status != exit_error) flush_standard_output(console.out);
    // Reached only when the flush did not throw; a flush that throws lands in the std::exception
    // handler below.
    return status;
  } catch (const UsageError& error) {
    // A usage error prints its message and then the full usage, both on standard error.
    print_error(console.err, error.what());
    console.err << usage();
  } catch (const std::exception& error) {
    // Any other standard exception prints its message alone, without the usage.
    print_error(console.err, error.what());
  }
  // Both handlers end here with the error status.
  return exit_error;
}

}  // namespace lite_report
