#include "report/fleet/fleet_store.h"

#include <sys/stat.h>

#include <ctime>

#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/arguments.h"
#include "report/read/console.h"
#include "report/read/input_text.h"
#include "report/read/number_text.h"
#include "report/read/parse_error.h"
#include "report/read/result_parser.h"
#include "report/read/server_uri.h"
#include "report/read/text_form.h"
#include "report/views/output_file.h"
#include "report/views/standard_output.h"

namespace lite_report {
namespace {

constexpr char time_layout[] = "%Y-%m-%d %H:%M:%S";

// FNV-1a over the bytes: only a first sieve, the stored bytes themselves decide whether a file is new.
std::int64_t content_hash(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  return static_cast<std::int64_t>(hash);
}

// The date text of a result file's name ("Tue Dec 15 07:57:31 2026") in the sortable layout, or "".
std::string sortable_date(const std::string& date_text) {
  std::tm fields{};
  const char* end = strptime(date_text.c_str(), "%a %b %d %H:%M:%S %Y", &fields);
  if (end == nullptr || *end != '\0') return "";
  char text[32];
  return std::strftime(text, sizeof text, time_layout, &fields) > 0 ? text : "";
}

}  // namespace

std::string local_time_text(std::time_t time) {
  std::tm fields{};
  localtime_r(&time, &fields);
  char text[32];
  std::strftime(text, sizeof text, time_layout, &fields);
  return text;
}

namespace {

std::string modification_time(const std::string& path) {
  struct stat status {};
  return local_time_text(stat(path.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr));
}

// Throws OutputError where standard output is the file `input` came from.
void refuse_standard_output_over(const std::optional<FileIdentity>& input, const Console& console) {
  if (input) refuse_output_over_inputs(console.out_file, "standard output", {*input});
}

std::optional<std::int64_t> stored_run_with(FleetDatabase& database, const std::string& bytes,
                                            std::int64_t hash) {
  Statement find(database, fleet_sql::run_by_content);
  find.bind(1, hash).bind_blob(2, bytes);
  if (find.step()) return find.integer(0);
  return std::nullopt;
}

// Every timed run of `report` (phase, rank, seconds and rate) stands in the stored run `run_id`, and that
// run holds no other.
bool stored_run_holds_the_same_numbers(FleetDatabase& database, std::int64_t run_id, const Report& report) {
  Statement count(database, fleet_sql::timed_run_count_of_run);
  count.bind(1, run_id);
  std::int64_t timed_runs = 0;
  Statement find(database, fleet_sql::timed_run_with_numbers);
  find.bind(1, run_id);
  const auto holds = [&](const std::string& phase, int rank, const TimedRun& run) {
    ++timed_runs;
    find.bind(2, phase).bind(3, std::int64_t{rank}).bind(4, run.seconds).bind(5, run.rate);
    const bool found = find.step();
    find.reset();
    return found;
  };
  for (const Phase& phase : report.phases) {
    if (phase.single && !holds(phase.key, 0, *phase.single)) return false;
    for (const WorkerRun& worker : phase.workers) {
      if (!holds(phase.key, worker.rank, worker.run)) return false;
    }
  }
  return count.step() && count.integer(0) == timed_runs;
}

// The stored run that `report` is another record of: a run's result file and its console log differ in
// a few labels but name the same program, date (to the second), zone and coordinator, and state the same
// numbers. Two runs of one coordinator can start within one second (in two working directories, say), so
// the names alone do not tell them apart; their numbers do.
std::optional<std::int64_t> stored_record_of_the_same_run(FleetDatabase& database, const Report& report) {
  const NameInfo& name = report.name_info;
  if (!name.date || !name.coordinator_host) return std::nullopt;
  Statement find(database, fleet_sql::runs_with_the_same_record);
  find.bind(1, std::string(program_name(report.program))).bind(2, *name.date).bind(3, name.time_zone);
  find.bind(4, *name.coordinator_host).bind(5, std::int64_t{report.process_count});
  while (find.step()) {
    const std::int64_t run_id = find.integer(0);
    if (stored_run_holds_the_same_numbers(database, run_id, report)) return run_id;
  }
  return std::nullopt;
}

std::int64_t insert_run(FleetDatabase& database, const Report& report, const std::string& bytes,
                        std::int64_t hash, const std::string& file_time) {
  const std::string name_time = report.name_info.date ? sortable_date(*report.name_info.date) : "";
  Statement insert(database, fleet_sql::insert_run);
  insert.bind(1, hash).bind(2, report.source);
  insert.bind(3, std::string(program_name(report.program))).bind(4, std::string(stream_name(report.stream)));
  insert.bind(5, name_time.empty() ? file_time : name_time)
      .bind(6, std::string(name_time.empty() ? "file" : "name"));
  insert.bind(7, report.name_info.date).bind(8, report.name_info.time_zone);
  insert.bind(9, report.name_info.coordinator_host).bind(10, std::int64_t{report.process_count});
  if (!insert.step()) throw FleetError("the database gave no number to a stored run");
  const std::int64_t run_id = insert.integer(0);
  Statement content(database, fleet_sql::insert_content);
  content.bind(1, run_id).bind_blob(2, bytes).run();
  return run_id;
}

void insert_phase(FleetDatabase& database, std::int64_t run_id, int position, const Phase& phase) {
  Statement insert(database, fleet_sql::insert_phase);
  insert.bind(1, run_id).bind(2, phase.key).bind(3, std::int64_t{position}).bind(4, phase.heading);
  insert.bind(5, phase.unit).bind(6, phase.overall_rate).bind(7, phase.overall_mb_per_sec);
  insert.bind(8, phase.improvement).bind(9, phase.mean_rate).bind(10, phase.mean_unit);
  insert.bind(11, phase.mean_mb_per_sec);
  insert.run();
}

void insert_timed_run(Statement& insert, int rank, const std::optional<std::string>& host,
                      const TimedRun& run) {
  insert.bind(3, std::int64_t{rank})
      .bind(4, host)
      .bind(5, run.seconds)
      .bind(6, run.rate)
      .bind(7, run.mb_per_sec);
  insert.run();
}

void insert_timed_runs(FleetDatabase& database, std::int64_t run_id, const Report& report,
                       const Phase& phase) {
  Statement insert(database, fleet_sql::insert_timed_run);
  insert.bind(1, run_id).bind(2, phase.key);
  // The single-thread run is the coordinator's, rank 0, on the host the file's name gives.
  if (phase.single) insert_timed_run(insert, 0, report.name_info.coordinator_host, *phase.single);
  for (const WorkerRun& worker : phase.workers)
    insert_timed_run(insert, worker.rank, worker.host, worker.run);
}

// An input that is not stored: its message goes to the console and the others are still stored.
int refused(const std::exception& error, Console& console) {
  console.err << "lite_report: " << error.what() << '\n';
  return exit_error;
}

// Stores one operand and says so on standard output at once, so that the lines printed match the database
// even when the program is killed; 0, or exit_error for an input that was refused. Throws FleetError when
// the database fails, and StandardOutputError, naming the line, when standard output does.
int store_operand(FleetDatabase& database, const std::string& operand, Console& console) {
  StoredRun stored;
  std::string source;
  try {
    const StoreInput input = read_store_input(operand, console);
    stored = store_report_text(database, input.bytes, input.source, input.file_time);
    source = input.source;
  } catch (const ParseError& error) {
    return refused(error, console);
  } catch (const OutputError& error) {
    return refused(error, console);
  }
  const std::string line = (stored.added ? "stored as run " : "already stored as run ") +
                           std::to_string(stored.run_id) + ": " + printable(source);
  try {
    console.out << line << '\n';
    flush_standard_output(console.out);
  } catch (const StandardOutputError& error) {
    throw StandardOutputError(std::string(error.what()) + "; " + line);
  }
  return 0;
}

// The operands from `first` on, which the database does not hold, one line each.
void name_unstored(const std::string& database_path, const std::vector<std::string>& operands,
                   std::size_t first, Console& console) {
  for (std::size_t index = first; index < operands.size(); ++index) {
    console.err << "lite_report: not stored in " << printable(masked_operand(database_path)) << ": "
                << printable(operands[index]) << '\n';
  }
}

}  // namespace

StoreInput read_store_input(const std::string& operand, Console& console) {
  if (operand == standard_input_operand) {
    refuse_standard_output_over(console.in_file, console);
    return {read_input_stream(console.in, standard_input_name), standard_input_name,
            local_time_text(std::time(nullptr)), console.in_file};
  }
  InputText input = read_input_file(operand);
  refuse_standard_output_over(input.identity, console);
  return {std::move(input.text), operand, modification_time(operand), input.identity};
}

namespace {

StoredRun store_report(FleetDatabase& database, const Report& report, const std::string& bytes,
                       const std::string& file_time, DerivedChanges& changes) {
  const std::int64_t hash = content_hash(bytes);
  if (auto stored = stored_run_with(database, bytes, hash)) return {*stored, false};
  if (auto stored = stored_record_of_the_same_run(database, report)) return {*stored, false};
  const std::int64_t run_id = insert_run(database, report, bytes, hash, file_time);
  for (std::size_t position = 0; position < report.phases.size(); ++position) {
    insert_phase(database, run_id, static_cast<int>(position), report.phases[position]);
    insert_timed_runs(database, run_id, report, report.phases[position]);
  }
  derive_rates(database, run_id, changes);
  return {run_id, true};
}

}  // namespace

StoredRun store_report_text(FleetDatabase& database, const std::string& bytes, const std::string& source,
                            const std::string& file_time) {
  const Report report = parse_report(bytes, source);
  Transaction transaction(database);
  DerivedChanges changes;
  const StoredRun stored = store_report(database, report, bytes, file_time, changes);
  if (!stored.added) return stored;
  finish_derived(database, changes);
  transaction.commit();
  return stored;
}

StoredRun store_in_transaction(FleetDatabase& database, const std::string& bytes, const std::string& source,
                               const std::string& file_time, DerivedChanges& changes) {
  return store_report(database, parse_report(bytes, source), bytes, file_time, changes);
}

int store_files(const std::string& database_path, const std::vector<std::string>& operands, Console& console,
                std::chrono::milliseconds lock_wait) {
  refuse_repeated_standard_input(operands);
  std::size_t next = 0;  // the first operand that is neither stored nor refused
  try {
    FleetDatabase database(database_path, OpenMode::create_if_missing, lock_wait);
    int status = 0;
    for (; next < operands.size(); ++next) {
      if (store_operand(database, operands[next], console) != 0) status = exit_error;
    }
    return status;
  } catch (const FleetError& error) {
    console.err << "lite_report: cannot store in the database " << printable(masked_operand(database_path))
                << ": " << error.what() << '\n';
    name_unstored(database_path, operands, next, console);
  } catch (const StandardOutputError& error) {
    console.err << "lite_report: " << error.what() << '\n';
    name_unstored(database_path, operands, next + 1, console);
  }
  return exit_error;
}

}  // namespace lite_report
