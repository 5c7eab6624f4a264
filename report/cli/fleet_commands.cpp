/*
 * Runs each fleet command: it turns the command's options into labels, scopes, filters, verdicts,
 * tolerances and waits, throwing UsageError on a bad value, then opens the fleet database in the
 * mode the command needs and passes it to the fleet layer and the printers. history, drift,
 * retire, alias, baseline, html and metrics do their database work inside refused_in_the_middle,
 * so a right the server refuses becomes a FleetError that names the masked database and the
 * action. store hands its files to store_files, and copy opens two databases itself. metrics may
 * read report files instead of a database, storing them first into a database in memory.
 */
#include "report/cli/fleet_commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>

#include "report/cli/fleet_output.h"
#include "report/cli/operands.h"
#include "report/cli/store_command.h"
#include "report/fleet/fleet_copy.h"
#include "report/fleet/fleet_filter.h"
#include "report/fleet/fleet_hosts.h"
#include "report/fleet/fleet_html.h"
#include "report/fleet/fleet_metrics.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/number_text.h"
#include "report/read/server_uri.h"
#include "report/read/text_form.h"
#include "report/views/output_file.h"

namespace lite_report {
namespace {

// --since's day, "YYYY-MM-DD", which history compares with the runs' dates as text.
std::optional<std::string> since_of(const Arguments& arguments) {
  const std::optional<std::string> since = arguments.value("--since");
  if (!since) return since;
  std::tm fields{};
  // strptime must consume the whole text for end to point at its closing NUL; any text left after
  // the day makes end point at it, and the day is refused below.
  const char* end = strptime(since->c_str(), "%Y-%m-%d", &fields);
  // A day that does not exist (2027-02-30) reads back as another one.
  std::tm read_back = fields;
  // text stays empty when the parse failed, so it can never equal the input in that case.
  char text[16] = {};
  if (end != nullptr && *end == '\0') {
    // timegm turns out-of-range fields into a real time and gmtime_r splits that time back into
    // fields, so a day that does not exist comes back as a different text; the hour is set to noon
    // before the conversion.
    const std::time_t noon = (read_back.tm_hour = 12, timegm(&read_back));
    gmtime_r(&noon, &read_back);
    std::strftime(text, sizeof text, "%Y-%m-%d", &read_back);
  }
  // Four conditions must all hold: exactly ten characters, which refuses a one-digit month or day
  // that strptime would accept; a parse that succeeded; a parse that reached the end; and a
  // read-back text equal to the input.
  if (since->size() != 10 || end == nullptr || *end != '\0' || *since != text)
    throw UsageError("--since takes a day as YYYY-MM-DD, not " + printable(*since));
  return since;
}

// A whole number option's value, at least `least`; absent where the option is not given.
std::optional<std::int64_t> whole_number_of(const Arguments& arguments, const char* option,
                                            std::int64_t least) {
  const std::optional<std::string> text = arguments.value(option);
  if (!text) return std::nullopt;
  std::size_t used = 0;
  long long value = 0;
  try {
    // std::stoll throws on text that does not begin a number and on a value outside long long;
    // either way used is set to 0, so the check below refuses it.
    value = std::stoll(*text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The first character must be a digit, which refuses a sign or leading space that stoll would
  // accept, and used must cover the whole text, so "12x" (2 of 3 characters used) is refused; with
  // least 1, "0" is refused for --ranks-per-node, while --attempt, with least 0, accepts it.
  if (text->empty() || used != text->size() || !std::isdigit(static_cast<unsigned char>(text->front())) ||
      value < least) {
    throw UsageError(std::string(option) + " takes a whole number of at least " + std::to_string(least) +
                     ", not " + printable(*text));
  }
  return value;
}

// A label's value: a text that is not empty (a run without the label is stored without the option).
std::optional<std::string> label_of(const Arguments& arguments, const char* option) {
  const std::optional<std::string> text = arguments.value(option);
  // A given but empty value is a usage error rather than a missing label.
  if (text && text->empty()) throw UsageError(std::string(option) + " takes a name that is not empty");
  return text;
}

RunLabels labels_of(const Arguments& arguments) {
  RunLabels labels;
  // Cluster and partition always get a value, the empty text where the option is missing, while
  // the other labels stay absent when their option is not given.
  labels.cluster = label_of(arguments, "--cluster").value_or("");
  labels.partition = label_of(arguments, "--partition").value_or("");
  labels.cpu_model = label_of(arguments, "--cpu-model");
  labels.ranks_per_node = whole_number_of(arguments, "--ranks-per-node", 1);
  labels.job_id = label_of(arguments, "--job");
  labels.attempt = whole_number_of(arguments, "--attempt", 0);
  // An attempt needs a job; a job without an attempt is accepted.
  if (labels.attempt && !labels.job_id) throw UsageError("--attempt is the restart count of a --job");
  labels.time_zone = label_of(arguments, "--time-zone");
  // The zone is checked only when one is given.
  if (labels.time_zone && !is_zone_name(*labels.time_zone)) {
    throw UsageError("--time-zone takes a zone of the system's zone database, such as Asia/Tokyo, not " +
                     printable(*labels.time_zone));
  }
  return labels;
}

// The part of the fleet that --cluster and --program keep to.
FleetScope scope_of(const Arguments& arguments) {
  // Each member stays absent when its option is not given.
  return {label_of(arguments, "--cluster"), label_of(arguments, "--program")};
}

// Which verdicts drift judges: --only drift or --only lag, else both.
Verdicts verdicts_of(const Arguments& arguments) {
  const std::optional<std::string> only = arguments.value("--only");
  if (!only) return {};
  // Only the exact words are accepted; any other value, an empty one included, is a usage error.
  if (*only == "drift") return {true, false};
  if (*only == "lag") return {false, true};
  throw UsageError("--only takes drift or lag, not " + printable(*only));
}

// --wait's seconds, the longest a store waits for a lock or a server that turns it away for now; by default
// fleet_lock_wait. At most a day, in milliseconds.
std::chrono::milliseconds store_wait_of(const Arguments& arguments) {
  const std::optional<std::string> text = arguments.value("--wait");
  if (!text) return fleet_lock_wait;
  // parse_double_text yields nothing for text it cannot read, which is refused like a number out
  // of range.
  const std::optional<double> seconds = parse_double_text(*text);
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!seconds || !(*seconds >= 0.001 && *seconds <= 86400))
    throw UsageError("--wait takes seconds from 0.001 to 86400, not \"" + printable(*text) + "\"");
  // Rounded to the nearest millisecond: 1.5 seconds gives 1500 ms, and 0.0015 gives 1.5 + 0.5, cut
  // to 2 ms; the range check keeps the product far inside long long.
  return std::chrono::milliseconds(static_cast<long long>(*seconds * 1000 + 0.5));
}

// Runs `command` on the fleet database `operand`. A right the server refuses on the way (a role that
// lacks it) is told with the database and what the command was doing, as store's refusals are.
template <typename Command>
int refused_in_the_middle(const std::string& operand, const char* action, Command command) {
  try {
    // Only FleetRefusal is translated; any other exception passes through unchanged.
    return command();
  } catch (const FleetRefusal& refusal) {
    // The message shows the operand only in the form masked_operand gives.
    throw FleetError(std::string("cannot ") + action + " the database " + printable(masked_operand(operand)) +
                     ": " + refusal.what());
  }
}

// The file of a database that is a file: what an output must not be written over.
std::vector<FileIdentity> database_file(const std::string& operand) {
  // Empty where identity_of_path finds no identity for the operand, so then no file is kept from
  // being overwritten.
  std::vector<FileIdentity> file;
  if (auto identity = identity_of_path(operand)) file.push_back(*identity);
  return file;
}

bool is_sqlite_file(const std::string& path) {
  static constexpr char header[] = "SQLite format 3";  // with its closing NUL, 16 bytes
  char start[sizeof header] = {};
  std::ifstream file(path, std::ios::binary);
  // The read fails on a file that cannot be opened or is shorter than the 16 bytes, which then
  // counts as no SQLite file; otherwise all 16 bytes, the NUL included, must match.
  return file.read(start, sizeof start) && std::equal(start, start + sizeof start, header);
}

// The one operand that names a fleet database (a server, or a SQLite file), rather than a report.
bool names_a_database(const std::vector<std::string>& operands) {
  // A lone operand other than standard input names a database when database_kind does not call it
  // a file, or when it is a file that begins with the SQLite header; any other file, and any two
  // or more operands, are read as reports.
  return operands.size() == 1 && operands[0] != standard_input_operand &&
         (database_kind(operands[0]) != DatabaseKind::file || is_sqlite_file(operands[0]));
}

// What metrics reads: its one fleet database, or its result files and console logs, read as store reads
// them into a database in memory. `inputs` gathers the files read, which the output must not replace.
std::unique_ptr<FleetDatabase> metrics_database(const std::vector<std::string>& operands, Console& console,
                                                std::vector<FileIdentity>& inputs) {
  if (names_a_database(operands)) {
    // Read in place: the database file is the only input the output must not replace.
    inputs = database_file(operands[0]);
    auto database = std::make_unique<FleetDatabase>(operands[0], OpenMode::read_only, upgrade_stored_rows);
    print_notices(*database, console);
    return database;
  }
  // Checked before the database in memory is made and before any operand is read.
  refuse_repeated_standard_input(operands);
  auto database =
      std::make_unique<FleetDatabase>(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  for (const std::string& operand : operands) {
    // Each operand is read and stored in turn; every one with a file identity joins inputs.
    const StoreInput input = read_store_input(operand, console);
    store_report_text(*database, input.bytes, input.source, input.file_time);
    if (input.identity) inputs.push_back(*input.identity);
  }
  return database;
}

}  // namespace

int run_store(const Arguments& arguments, Console& console) {
  // The first operand is the database and every later one a file to store, so fewer than two
  // operands is a usage error.
  if (arguments.operands.size() < 2) throw UsageError("store takes DB and at least one FILE");
  const std::vector<std::string> files(arguments.operands.begin() + 1, arguments.operands.end());
  // The wait and labels are evaluated as arguments before store_files is called, so a bad option
  // fails before anything is stored.
  return store_files(database_operand(arguments.operands[0]), files, console, store_wait_of(arguments),
                     labels_of(arguments));
}

int run_history(const Arguments& arguments, Console& console) {
  // The phase stays as typed here; the cluster is the only member of the scope that is set.
  HistoryFilter filter{arguments.value("--host"),
                       arguments.value("--phase"),
                       {label_of(arguments, "--cluster"), {}}};
  const HistoryWindow window{since_of(arguments), arguments.has_flag("--latest")};
  // The two ask for different windows, so giving both is a usage error.
  if (window.since && window.latest_only) throw UsageError("--since and --latest exclude each other");
  const std::string& operand = database_of(arguments, "history");
  return refused_in_the_middle(operand, "read the history in", [&] {
    FleetDatabase database(operand, OpenMode::read_only, upgrade_stored_rows);
    print_notices(database, console);
    // The typed phase is replaced with phase_key's result once the database is open, before the
    // summaries are loaded.
    if (filter.phase) filter.phase = phase_key(database, *filter.phase);
    print_history(database, history_summaries(database, filter), window, holds_several_clusters(database),
                  console.out);
    return 0;
  });
}

int run_drift(const Arguments& arguments, Console& console) {
  // Every option is read before the lambda, so a bad host list, tolerance, scope or --only value
  // fails before the database opens.
  const std::string& operand = database_of(arguments, "drift");
  const std::vector<std::string> hosts = arguments.values_of("--host");
  const double tolerance = tolerance_of(arguments);
  const FleetScope scope = scope_of(arguments);
  const Verdicts verdicts = verdicts_of(arguments);
  return refused_in_the_middle(operand, "judge the drift in", [&] {
    FleetDatabase database(operand, OpenMode::read_only, upgrade_stored_rows);
    print_notices(database, console);
    // The named hosts and the cluster are checked against the database before any summary is
    // loaded or judged.
    refuse_unknown_hosts(database, hosts, scope.cluster);
    const std::vector<SeriesSummary> summaries = load_summaries(database, hosts, scope);
    const std::vector<Judgement> judgements = judge_fleet(database, summaries, tolerance, verdicts);
    const std::size_t named =
        print_drifts(summaries, judgements, tolerance, holds_several_clusters(database), console.out);
    // print_drifts returns how many histories drifted or lagged; any count above zero gives
    // exit_findings.
    return named == 0 ? 0 : exit_findings;
  });
}

int run_retire(const Arguments& arguments, Console& console) {
  // The first operand is the database, every later one a host to retire.
  if (arguments.operands.size() < 2) throw UsageError("retire takes DB and at least one HOST");
  const std::vector<std::string> hosts(arguments.operands.begin() + 1, arguments.operands.end());
  const std::string& operand = database_operand(arguments.operands[0]);
  return refused_in_the_middle(operand, "retire hosts in", [&] {
    FleetDatabase database(operand, OpenMode::existing_only, upgrade_stored_rows);
    print_notices(database, console);
    const std::optional<std::string> cluster = label_of(arguments, "--cluster");
    // retire_hosts returns one time text, which every printed line then shares.
    const std::string now = retire_hosts(database, hosts, cluster);
    const bool several_clusters = holds_several_clusters(database);
    // One line per host operand, in the order given, each shown with its cluster where the
    // database holds several clusters.
    for (const std::string& host : hosts) {
      console.out << "retired "
                  << shown_host(cluster_of_host(database, host, cluster), host, several_clusters) << " as of "
                  << now << '\n';
    }
    return 0;
  });
}

int run_alias(const Arguments& arguments, Console& console) {
  // Exactly three operands: the database, the host's present name and its new one.
  if (arguments.operands.size() != 3) throw UsageError("alias takes DB, OLD and NEW");
  const std::string& operand = database_operand(arguments.operands[0]);
  const std::string& old_host = arguments.operands[1];
  return refused_in_the_middle(operand, "rename a host in", [&] {
    FleetDatabase database(operand, OpenMode::existing_only, upgrade_stored_rows);
    print_notices(database, console);
    const HostRename renamed =
        alias_host(database, old_host, arguments.operands[2], label_of(arguments, "--cluster"));
    const bool several_clusters = holds_several_clusters(database);
    const std::string new_host = shown_host(renamed.cluster, renamed.new_host, several_clusters);
    // Both names are shown with the cluster alias_host reports; a count of 1 prints "1 run", any
    // other count "runs".
    console.out << "renamed " << shown_host(renamed.cluster, old_host, several_clusters) << " to " << new_host
                << ": its " << renamed.runs << (renamed.runs == 1 ? " run" : " runs")
                << " now count in the history of " << new_host << '\n';
    return 0;
  });
}

int run_baseline(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() != 1) throw UsageError("baseline takes one DB");
  // --since is checked for its form before its presence is required, so a malformed day is
  // reported as such.
  const std::optional<std::string> since = since_of(arguments);
  const std::optional<std::string> reason = arguments.value("--reason");
  if (!since) throw UsageError("baseline takes --since YYYY-MM-DD, the day from which the runs are the norm");
  // An empty reason is refused like a missing one.
  if (!reason || reason->empty()) throw UsageError("baseline takes --reason TEXT, why the runs changed");
  const BaselineScope scope{label_of(arguments, "--cluster"), label_of(arguments, "--partition"),
                            arguments.values_of("--host")};
  // A baseline is set for a partition or for a list of hosts, not both.
  if (scope.partition && !scope.hosts.empty()) throw UsageError("--partition and --host exclude each other");
  const std::string& operand = database_operand(arguments.operands[0]);
  return refused_in_the_middle(operand, "set a baseline in", [&] {
    FleetDatabase database(operand, OpenMode::existing_only, upgrade_stored_rows);
    print_notices(database, console);
    // set_baseline returns how many host and phase histories it covered: 1 prints "history", any
    // other count "histories".
    const std::size_t histories = set_baseline(database, scope, {*since, *reason});
    console.out << "baseline since " << *since << " (" << printable(*reason) << ") set for " << histories
                << (histories == 1 ? " host and phase history" : " host and phase histories") << '\n';
    return 0;
  });
}

int run_copy(const Arguments& arguments, Console& console) {
  if (arguments.operands.size() != 2) throw UsageError("copy takes SRC and DST");
  // The database_operand forms are both compared and opened.
  const std::string& source_operand = database_operand(arguments.operands[0]);
  const std::string& target_operand = database_operand(arguments.operands[1]);
  // The same database under two spellings (./a.db, a link) too: a copy into itself would do nothing.
  const std::optional<FileIdentity> source_file = identity_of_path(source_operand);
  const std::optional<FileIdentity> target_file = identity_of_path(target_operand);
  if (source_operand == target_operand || (source_file && target_file && *source_file == *target_file))
    throw FleetError("copy takes two different databases: " + printable(masked_operand(source_operand)) +
                     " and " + printable(masked_operand(target_operand)) + " are one");
  // The source is opened read_only and before the target, which is opened with create_if_missing.
  FleetDatabase source(source_operand, OpenMode::read_only, upgrade_stored_rows);
  print_notices(source, console);
  FleetDatabase target(target_operand, OpenMode::create_if_missing, upgrade_stored_rows);
  print_notices(target, console);
  // copy_fleet reports the runs newly stored and those the target already held, both printed.
  const CopyCount count = copy_fleet(source, target);
  console.out << "copied " << count.stored << (count.stored == 1 ? " run" : " runs") << " of "
              << printable(source.name()) << " into " << printable(target.name()) << "; "
              << count.already_there << " already there\n";
  return 0;
}

int run_html(const Arguments& arguments, Console& console) {
  const std::optional<std::string> output = arguments.value("-o");
  // -o is required and checked before the database operand or the tolerance is read.
  if (!output) throw UsageError("html takes one DB and -o OUT.html");
  const std::string& operand = database_of(arguments, "html");
  const double tolerance = tolerance_of(arguments);
  return refused_in_the_middle(operand, "draw the page of", [&] {
    FleetDatabase database(operand, OpenMode::read_only, upgrade_stored_rows);
    print_notices(database, console);
    const FleetScope scope{label_of(arguments, "--cluster"), {}};
    // With an empty host list only the --cluster value is checked against the database.
    refuse_unknown_hosts(database, {}, scope.cluster);
    // The database's own file is passed as what the page must not overwrite; write_output_file
    // calls the lambda with the stream to write the page to.
    write_output_file(*output, database_file(operand),
                      [&](std::ostream& page) { write_fleet_html(database, tolerance, scope, page); });
    return 0;
  });
}

int run_metrics(const Arguments& arguments, Console& console) {
  const std::optional<std::string> output = arguments.value("-o");
  // At least one operand and -o are both required; whether the operands are a database or report
  // files is decided by metrics_database.
  if (arguments.operands.empty() || !output)
    throw UsageError("metrics takes one DB or FILEs, and -o OUT.prom");
  // A lone operand for which keeps_nothing holds goes through database_operand before anything is
  // read, and the returned value is not kept.
  if (arguments.operands.size() == 1 && keeps_nothing(arguments.operands[0]))
    database_operand(arguments.operands[0]);
  const std::vector<std::string> hosts = arguments.values_of("--host");
  const double tolerance = tolerance_of(arguments);
  const FleetScope scope = scope_of(arguments);
  // Only a database is refused a right: the operand then is the one database.
  return refused_in_the_middle(arguments.operands[0], "write the metrics of", [&] {
    std::vector<FileIdentity> inputs;
    // metrics_database fills inputs with the database file, or with each report file it read.
    const std::unique_ptr<FleetDatabase> database = metrics_database(arguments.operands, console, inputs);
    refuse_unknown_hosts(*database, hosts, scope.cluster);
    // Passing inputs keeps -o from naming a file this run read.
    write_output_file(*output, inputs,
                      [&](std::ostream& out) { write_metrics(*database, hosts, scope, tolerance, out); });
    return 0;
  });
}

}  // namespace lite_report
