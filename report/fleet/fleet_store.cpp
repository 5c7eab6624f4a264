#include "report/fleet/fleet_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

#include "report/fleet/fleet_postgres.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/number_text.h"
#include "report/read/parse_error.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"
#include "report/views/statistics.h"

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
  const char* end = strptime(date_text.c_str(), layout::result_file_date, &fields);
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
// the names alone do not tell them apart; their numbers do. Host names repeat across clusters: only a run
// of the same cluster is another record of it.
std::optional<std::int64_t> stored_record_of_the_same_run(FleetDatabase& database, const Report& report,
                                                          const std::string& cluster) {
  const NameInfo& name = report.name_info;
  if (!name.date || !name.coordinator_host) return std::nullopt;
  Statement find(database, fleet_sql::runs_with_the_same_record);
  find.bind(1, std::string(program_name(report.program))).bind(2, *name.date).bind(3, name.time_zone);
  find.bind(4, *name.coordinator_host).bind(5, std::int64_t{report.process_count}).bind(6, cluster);
  while (find.step()) {
    const std::int64_t run_id = find.integer(0);
    if (stored_run_holds_the_same_numbers(database, run_id, report)) return run_id;
  }
  return std::nullopt;
}

// The time `days` days after (before, where negative) `run_time`, in the same layout; `run_time` itself
// where it is not in that layout.
std::string days_from(const std::string& run_time, int days) {
  std::tm fields{};
  const char* end = strptime(run_time.c_str(), time_layout, &fields);
  if (end == nullptr || *end != '\0') return run_time;
  const std::time_t shifted = timegm(&fields) + static_cast<std::time_t>(days) * 24 * 60 * 60;
  std::tm moved{};
  gmtime_r(&shifted, &moved);
  char text[32];
  return std::strftime(text, sizeof text, time_layout, &moved) > 0 ? text : run_time;
}

// A run of a job that stored a run already, `run_id` of `run_time`, is refused: a job runs once, and a
// requeued attempt of it (or its orphan, still running after the batch system gave up on it) must not count
// twice in the history.
RunRefused second_run_of_job(const RunLabels& labels, std::int64_t run_id, const std::string& run_time,
                             const std::optional<std::int64_t>& attempt) {
  return RunRefused("job " + printable(labels.job_id.value_or("")) +
                    (labels.cluster.empty() ? "" : " of cluster " + printable(labels.cluster)) +
                    " stored a run already: run " + std::to_string(run_id) + " of " + run_time +
                    ", attempt " + (attempt ? std::to_string(*attempt) : "none given") +
                    "; a job stores one run");
}

// Refuses a run of a job that stored a run already (see second_run_of_job) within a window of instants: a
// job's runs in two zones lie as far apart as they ran.
void refuse_second_run_of_job(FleetDatabase& database, const RunLabels& labels, const std::string& run_time) {
  if (!labels.job_id) return;
  Statement find(database, fleet_sql::run_of_job);
  find.bind(1, labels.cluster).bind(2, *labels.job_id);
  find.bind(3, days_from(run_time, -same_job_days)).bind(4, days_from(run_time, same_job_days));
  if (!find.step()) return;
  throw second_run_of_job(labels, find.integer(0), find.text(2),
                          find.is_null(1) ? std::nullopt : std::optional<std::int64_t>(find.integer(1)));
}

// The run's time: its name's date read in its zone, else the file's time.
RunTime run_time_of(const Report& report, const RunTime& file_time, const RunLabels& labels) {
  const std::string name_time = report.name_info.date ? sortable_date(*report.name_info.date) : "";
  if (name_time.empty()) return file_time;
  if (labels.stored_time) return *labels.stored_time;
  try {
    return run_time_of_local(name_time, report.name_info.time_zone, labels.time_zone);
  } catch (const ZoneUnresolved& error) {
    throw RunRefused(error.what());
  }
}

void bind_optional(Statement& statement, int position, const std::optional<std::int64_t>& value) {
  if (value)
    statement.bind(position, *value);
  else
    statement.bind(position, std::optional<std::string>());
}

std::int64_t insert_run(FleetDatabase& database, const Report& report, const std::string& bytes,
                        std::int64_t hash, const RunTime& run_time, const RunLabels& labels) {
  const std::string name_time = report.name_info.date ? sortable_date(*report.name_info.date) : "";
  Statement insert(database, fleet_sql::insert_run);
  insert.bind(1, hash).bind(2, report.source);
  insert.bind(3, std::string(program_name(report.program))).bind(4, std::string(stream_name(report.stream)));
  insert.bind(5, run_time.utc).bind(6, std::string(name_time.empty() ? "file" : "name"));
  insert.bind(7, report.name_info.date).bind(8, report.name_info.time_zone);
  insert.bind(9, report.name_info.coordinator_host).bind(10, std::int64_t{report.process_count});
  insert.bind(11, labels.cluster).bind(12, labels.partition).bind(13, labels.cpu_model);
  bind_optional(insert, 14, labels.ranks_per_node);
  insert.bind(15, labels.job_id);
  bind_optional(insert, 16, labels.attempt);
  insert.bind(17, run_time.local);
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

// A number as the store function reads it: a JSON string that float8 reads back as the same double
// (infinities too); NaN is null, as a NaN bound to a statement is stored.
nlohmann::json number_json(double value) {
  if (std::isnan(value)) return nullptr;
  return exact_double_text(value);
}

nlohmann::json number_json(const std::optional<double>& value) {
  return value ? number_json(*value) : nlohmann::json(nullptr);
}

nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json optional_json(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json timed_run_json(const std::string& phase, int rank, const std::optional<std::string>& host,
                              const TimedRun& run) {
  return {{"phase", phase},
          {"rank", rank},
          {"host", optional_json(host)},
          {"seconds", number_json(run.seconds)},
          {"rate", number_json(run.rate)},
          {"mb_per_sec", number_json(run.mb_per_sec)}};
}

// The run as the store function takes it (fleet_sql::postgres_store_function): its rows, the mean of each
// host's workers' rates (in the order of their ranks) per phase, and the times of its batch job's window.
std::string store_document(const Report& report, std::int64_t hash, const RunTime& file_time,
                           const RunLabels& labels, bool summaries_later) {
  const std::string name_time = report.name_info.date ? sortable_date(*report.name_info.date) : "";
  const RunTime run_time = run_time_of(report, file_time, labels);
  nlohmann::json document;
  document["run"] = {{"content_hash", hash},
                     {"source", report.source},
                     {"program", program_name(report.program)},
                     {"stream", stream_name(report.stream)},
                     {"run_time", run_time.utc},
                     {"local_time", run_time.local},
                     {"time_source", name_time.empty() ? "file" : "name"},
                     {"date_text", optional_json(report.name_info.date)},
                     {"time_zone", optional_json(report.name_info.time_zone)},
                     {"coordinator_host", optional_json(report.name_info.coordinator_host)},
                     {"process_count", report.process_count},
                     {"cluster", labels.cluster},
                     {"partition", labels.partition},
                     {"cpu_model", optional_json(labels.cpu_model)},
                     {"ranks_per_node", optional_json(labels.ranks_per_node)},
                     {"job_id", optional_json(labels.job_id)},
                     {"attempt", optional_json(labels.attempt)}};
  document["phases"] = nlohmann::json::array();
  document["timed_runs"] = nlohmann::json::array();
  document["host_rates"] = nlohmann::json::array();
  for (std::size_t position = 0; position < report.phases.size(); ++position) {
    const Phase& phase = report.phases[position];
    document["phases"].push_back({{"phase", phase.key},
                                  {"position", position},
                                  {"heading", phase.heading},
                                  {"unit", phase.unit},
                                  {"overall_rate", number_json(phase.overall_rate)},
                                  {"overall_mb_per_sec", number_json(phase.overall_mb_per_sec)},
                                  {"improvement", number_json(phase.improvement)},
                                  {"mean_rate", number_json(phase.mean_rate)},
                                  {"mean_unit", phase.mean_unit},
                                  {"mean_mb_per_sec", number_json(phase.mean_mb_per_sec)}});
    if (phase.single) {
      document["timed_runs"].push_back(
          timed_run_json(phase.key, 0, report.name_info.coordinator_host, *phase.single));
    }
    std::vector<const WorkerRun*> workers;
    for (const WorkerRun& worker : phase.workers) {
      document["timed_runs"].push_back(timed_run_json(phase.key, worker.rank, worker.host, worker.run));
      workers.push_back(&worker);
    }
    std::stable_sort(workers.begin(), workers.end(), [](const WorkerRun* first, const WorkerRun* second) {
      return first->rank < second->rank;
    });
    std::map<std::string, std::vector<double>> rates_by_host;
    for (const WorkerRun* worker : workers) rates_by_host[worker->host].push_back(worker->run.rate);
    for (const auto& [host, rates] : rates_by_host)
      document["host_rates"].push_back(
          {{"phase", phase.key}, {"host", host}, {"rate", number_json(mean_of_numbers(rates))}});
  }
  if (summaries_later) document["summaries"] = "later";
  if (labels.job_id) {
    document["job_from"] = days_from(run_time.utc, -same_job_days);
    document["job_to"] = days_from(run_time.utc, same_job_days);
  }
  try {
    return document.dump();
  } catch (const nlohmann::json::exception&) {
    throw FleetError("the database refused a step: a text of " + printable(report.source) +
                     " is not UTF-8, as the server keeps text");
  }
}

// The series that a stored run's workers touch, under their hosts' present names, noted in `changes`.
void note_touched_series(FleetDatabase& database, const Report& report, const std::string& cluster,
                         DerivedChanges& changes) {
  for (const Phase& phase : report.phases) {
    for (const WorkerRun& worker : phase.workers) {
      changes.touched_series.insert({std::string(program_name(report.program)), phase.key, cluster,
                                     present_name_of(database, worker.host, cluster)});
    }
  }
}

// The store on a server: one call of the owner's store function, which does there what store_report does
// on SQLite, under its locks. In a transaction of its own the function makes the summaries the run changes;
// within the caller's (the owner's copy of many runs) it leaves them for finish_derived, noted in `changes`,
// so that each series is summed up once rather than at every run.
StoredRun store_on_server(FleetDatabase& database, const Report& report, const std::string& bytes,
                          const RunTime& file_time, const RunLabels& labels, DerivedChanges* changes) {
  const bool in_a_transaction_of_its_own = changes == nullptr;
  const ServerStore answer = call_store_function(
      database.connection(), bytes,
      store_document(report, content_hash(bytes), file_time, labels, !in_a_transaction_of_its_own),
      in_a_transaction_of_its_own);
  if (answer.outcome == "refused")
    throw second_run_of_job(labels, answer.run_id, answer.run_time, answer.attempt);
  const bool added = answer.outcome == "stored";
  if (added && changes) note_touched_series(database, report, labels.cluster, *changes);
  return {answer.run_id, added};
}

StoredRun store_report(FleetDatabase& database, const Report& report, const std::string& bytes,
                       const RunTime& file_time, const RunLabels& labels, DerivedChanges& changes) {
  if (database.backend() == FleetBackend::postgres)
    return store_on_server(database, report, bytes, file_time, labels, &changes);
  const std::int64_t hash = content_hash(bytes);
  if (auto stored = stored_run_with(database, bytes, hash)) return {*stored, false};
  if (auto stored = stored_record_of_the_same_run(database, report, labels.cluster)) return {*stored, false};
  const RunTime run_time = run_time_of(report, file_time, labels);
  refuse_second_run_of_job(database, labels, run_time.utc);
  const std::int64_t run_id = insert_run(database, report, bytes, hash, run_time, labels);
  for (std::size_t position = 0; position < report.phases.size(); ++position) {
    insert_phase(database, run_id, static_cast<int>(position), report.phases[position]);
    insert_timed_runs(database, run_id, report, report.phases[position]);
  }
  derive_rates(database, run_id, changes);
  return {run_id, true};
}

// The report in `bytes`, parsed as `show` parses it, and refused (ParseError, naming the line) where a
// worker's host is a name that the back ends would not keep alike: PostgreSQL cuts a text at a NUL byte
// and refuses bytes that are not UTF-8, which SQLite keeps. The same on either back end.
Report parse_storable_report(const std::string& bytes, const std::string& source) {
  Report report = parse_report(bytes, source);
  for (const Phase& phase : report.phases) {
    for (const WorkerRun& worker : phase.workers) {
      if (!is_storable_text(worker.host)) {
        throw ParseError(source, worker.line,
                         "worker " + std::to_string(worker.rank) +
                             "'s host name as UTF-8 text without a NUL byte, as a fleet database keeps it",
                         printable(worker.host));
      }
    }
  }
  return report;
}

}  // namespace

StoredRun store_report_text(FleetDatabase& database, const std::string& bytes, const std::string& source,
                            const RunTime& file_time, const RunLabels& labels) {
  const Report report = parse_storable_report(bytes, source);
  if (database.backend() == FleetBackend::postgres)
    return store_on_server(database, report, bytes, file_time, labels, nullptr);
  Transaction transaction(database);
  DerivedChanges changes;
  const StoredRun stored = store_report(database, report, bytes, file_time, labels, changes);
  if (!stored.added) return stored;
  finish_derived(database, changes);
  transaction.commit();
  return stored;
}

StoredRun store_in_transaction(FleetDatabase& database, const std::string& bytes, const std::string& source,
                               const RunTime& file_time, const RunLabels& labels, DerivedChanges& changes) {
  return store_report(database, parse_storable_report(bytes, source), bytes, file_time, labels, changes);
}

namespace {

std::size_t date_runs_in_utc(FleetDatabase& database) {
  struct Dated {
    std::int64_t run_id;
    RunTime time;
  };
  std::vector<Dated> runs;
  std::size_t unresolved = 0;
  {
    Statement rows(database, fleet_sql::every_run_time);
    while (rows.step()) {
      const std::string local = rows.text(1);
      // A run dated by its file was dated in the storing machine's zone, which the abbreviation does not
      // name: this machine's stands for it.
      const bool by_name = rows.text(2) == "name";
      const std::optional<std::string> abbreviation =
          by_name && !rows.is_null(3) ? std::optional<std::string>(rows.text(3)) : std::nullopt;
      try {
        runs.push_back({rows.integer(0), run_time_of_local(local, abbreviation, std::nullopt)});
      } catch (const ZoneUnresolved&) {
        runs.push_back({rows.integer(0), {local, local}});
        ++unresolved;
      }
    }
  }
  Statement update(database, fleet_sql::set_run_time);
  for (const Dated& run : runs) {
    update.bind(1, run.run_id).bind(2, run.time.utc).bind(3, run.time.local).run();
  }
  return unresolved;
}

}  // namespace

void upgrade_stored_rows(FleetDatabase& database, int version) {
  // The version whose runs are dated by their instants.
  constexpr int version_of_instants = 5;
  if (version >= version_of_instants) return;
  const std::size_t unresolved = date_runs_in_utc(database);
  if (unresolved > 0) {
    database.note("the upgrade to schema version " + std::to_string(version_of_instants) +
                  " read the local time of " + std::to_string(unresolved) +
                  (unresolved == 1 ? " run" : " runs") +
                  " as UTC: the zone abbreviation of each gives no one offset here");
  }
  rebuild_derived_tables(database);
}

}  // namespace lite_report
