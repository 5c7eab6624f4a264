#include "report/fleet/fleet_store.h"

#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/parse_error.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"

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

// Refuses a run of a job that stored a run already: a job runs once, and a requeued attempt of it (or its
// orphan, still running after the batch system gave up on it) must not count twice in the history. The
// window is one of instants: a job's runs in two zones lie as far apart as they ran.
void refuse_second_run_of_job(FleetDatabase& database, const RunLabels& labels, const std::string& run_time) {
  if (!labels.job_id) return;
  Statement find(database, fleet_sql::run_of_job);
  find.bind(1, labels.cluster).bind(2, *labels.job_id);
  find.bind(3, days_from(run_time, -same_job_days)).bind(4, days_from(run_time, same_job_days));
  if (!find.step()) return;
  const std::string attempt = find.is_null(1) ? "none given" : std::to_string(find.integer(1));
  throw RunRefused("job " + printable(*labels.job_id) +
                   (labels.cluster.empty() ? "" : " of cluster " + printable(labels.cluster)) +
                   " stored a run already: run " + std::to_string(find.integer(0)) + " of " + find.text(2) +
                   ", attempt " + attempt + "; a job stores one run");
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

// A hash folded to a key of a store's lock on a server, which takes 32 bits.
std::int64_t lock_key_of(std::int64_t hash) { return static_cast<std::int32_t>(hash ^ (hash >> 32)); }

// A text's key among a store's locks on a server.
std::int64_t lock_key(const std::string& text) { return lock_key_of(content_hash(text)); }

// On a server, where stores run together: locks the file's bytes and its run's record, so that a file
// (or another record of its run) that two jobs store at once is found stored by the second; the run's batch
// job, so that two attempts of one job that store at once store one run; and the series of each of its
// hosts, so that the summaries of one host are written one store after another, each from every rate
// stored before it. Taken in one order, so that two stores never wait for each other. A SQLite file lets
// one writer in at a time.
void lock_what_the_store_touches(FleetDatabase& database, const Report& report, std::int64_t hash,
                                 const RunLabels& labels) {
  if (database.backend() != FleetBackend::postgres) return;
  std::set<std::pair<std::int64_t, std::int64_t>> locks;
  locks.insert({fleet_sql::store_lock_of_run, lock_key_of(hash)});
  const NameInfo& name = report.name_info;
  if (name.date && name.coordinator_host) {
    locks.insert({fleet_sql::store_lock_of_run,
                  lock_key(labels.cluster + '\n' + program_name(report.program) + '\n' + *name.date + '\n' +
                           name.time_zone.value_or("") + '\n' + *name.coordinator_host)});
  }
  if (labels.job_id)
    locks.insert({fleet_sql::store_lock_of_run, lock_key(labels.cluster + '\n' + *labels.job_id)});
  std::set<std::string> hosts;
  for (const Phase& phase : report.phases) {
    for (const WorkerRun& worker : phase.workers) hosts.insert(worker.host);
  }
  for (const std::string& host : hosts) {
    locks.insert({fleet_sql::store_lock_of_host,
                  lock_key(labels.cluster + '\n' + present_name_of(database, host, labels.cluster))});
  }
  Statement lock(database, fleet_sql::store_lock);
  for (const auto& [kind, key] : locks) {
    lock.bind(1, kind).bind(2, key).step();
    lock.reset();
  }
}

StoredRun store_report(FleetDatabase& database, const Report& report, const std::string& bytes,
                       const RunTime& file_time, const RunLabels& labels, DerivedChanges& changes) {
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
  Transaction transaction(database, true);
  lock_what_the_store_touches(database, report, content_hash(bytes), labels);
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
