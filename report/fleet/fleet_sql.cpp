/*
 * Builds the statement texts that fleet_sql.h declares but cannot write as constants: the server's
 * store function, the stamps, the session settings, the placeholder rewrite and the summary
 * statements. refresh_summary is the one text of a series' summary. Statements run by a client use
 * its ?1 to ?4 placeholders. postgres_store_function first passes it through summary_of_series,
 * which puts the function's own variables in their place, so the server inside fleet_store and a
 * client refreshing a summary compute the same thing. The store lock kinds and baseline_least_runs
 * are spliced into the texts as decimal numbers.
 */
#include "report/fleet/fleet_sql.h"

#include "report/fleet/baseline_rule.h"

namespace lite_report::fleet_sql {

namespace {

// refresh_summary with its values ?1 to ?4 the expressions given (the store function's variables): a
// statement that the function plans once per session, as it does not a statement built as it runs.
std::string summary_of_series(const std::string& program, const std::string& phase,
                              const std::string& cluster, const std::string& host) {
  // Index 0 to 3 holds the value for ?1 to ?4.
  const std::string values[] = {program, phase, cluster, host};
  const std::string statement = refresh_summary();
  std::string text;
  // Only a '?' followed by one digit from 1 to 4 is replaced, so "program = ?1" becomes "program =
  // new_run.program". Any other '?' is copied as it stands.
  for (std::size_t at = 0; at < statement.size(); ++at) {
    if (statement[at] == '?' && at + 1 < statement.size() && statement[at + 1] >= '1' &&
        statement[at + 1] <= '4') {
      text += values[statement[at + 1] - '1'];
      // Skips the digit just consumed, so it is not copied after the value.
      ++at;
    } else {
      text += statement[at];
    }
  }
  return text;
}

}  // namespace

// The body checks in a fixed order: same bytes, same record, same batch job. Each match returns at
// once through the OUT parameters. The numbering lock is therefore taken only by a store that will
// insert, and a duplicate or refusal never queues behind it.
std::string postgres_store_function() {
  // The lock kinds become literal numbers in the function's text. Every store then takes its locks
  // sorted by (kind, key), the same order in any two stores, so two stores sharing locks cannot
  // wait on each other in a cycle.
  const std::string host_lock = std::to_string(store_lock_of_host);
  const std::string run_lock = std::to_string(store_lock_of_run);
  return "CREATE OR REPLACE FUNCTION fleet_store(file_bytes BYTEA, document JSONB, OUT outcome TEXT,"
         " OUT run_id BIGINT, OUT run_time TEXT, OUT attempt BIGINT) LANGUAGE plpgsql SECURITY DEFINER"
         " AS $store$"
         " #variable_conflict use_column\n"
         " DECLARE"
         "  new_run runs := jsonb_populate_record(NULL::runs, document->'run');"
         "  held RECORD;"
         "  series RECORD;"
         " BEGIN"
         // The locks, in one order: the file's bytes, its record and its job, then its hosts' series.
         "  FOR held IN SELECT DISTINCT l.kind, l.key FROM ("
         "   SELECT " +
         run_lock +
         " AS kind, hashtext(new_run.content_hash::text) AS key"
         "   UNION ALL SELECT " +
         run_lock +
         ", hashtext(concat_ws(E'\\n', new_run.cluster, new_run.program,"
         "    new_run.date_text, coalesce(new_run.time_zone, ''), new_run.coordinator_host))"
         "    WHERE new_run.date_text IS NOT NULL AND new_run.coordinator_host IS NOT NULL"
         "   UNION ALL SELECT " +
         run_lock +
         ", hashtext(new_run.cluster || E'\\n' || new_run.job_id)"
         "    WHERE new_run.job_id IS NOT NULL"
         "   UNION ALL SELECT " +
         host_lock +
         ", hashtext(new_run.cluster || E'\\n' || coalesce(a.new_host, h.host))"
         "    FROM jsonb_to_recordset(document->'host_rates') AS h (host TEXT)"
         "    LEFT JOIN host_aliases a ON a.cluster = new_run.cluster AND a.old_host = h.host) AS l"
         "   ORDER BY l.kind, l.key"
         "  LOOP"
         "   PERFORM pg_advisory_xact_lock(held.kind, held.key);"
         "  END LOOP;"
         // The same bytes stored before.
         "  SELECT r.run_id INTO run_id FROM runs r JOIN run_contents c ON c.run_id = r.run_id"
         "   WHERE r.content_hash = new_run.content_hash AND c.content = file_bytes ORDER BY r.run_id LIMIT 1;"
         "  IF FOUND THEN outcome := 'stored before'; RETURN; END IF;"
         // Another record of the same run: the same names, and the same numbers in every timed run.
         "  SELECT r.run_id INTO run_id FROM runs r WHERE r.program = new_run.program"
         "   AND r.date_text = new_run.date_text AND r.time_zone IS NOT DISTINCT FROM new_run.time_zone"
         "   AND r.coordinator_host = new_run.coordinator_host AND r.process_count = new_run.process_count"
         "   AND r.cluster = new_run.cluster"
         "   AND (SELECT count(*) FROM timed_runs t WHERE t.run_id = r.run_id)"
         "    = jsonb_array_length(document->'timed_runs')"
         "   AND NOT EXISTS (SELECT 1 FROM jsonb_populate_recordset(NULL::timed_runs, document->'timed_runs') n"
         "    WHERE NOT EXISTS (SELECT 1 FROM timed_runs t WHERE t.run_id = r.run_id AND t.phase = n.phase"
         "     AND t.rank = n.rank AND t.seconds IS NOT DISTINCT FROM n.seconds"
         "     AND t.rate IS NOT DISTINCT FROM n.rate))"
         "   ORDER BY r.run_id LIMIT 1;"
         "  IF FOUND THEN outcome := 'stored before'; RETURN; END IF;"
         // A stored run of the same batch job.
         "  SELECT r.run_id, r.local_time, r.attempt INTO run_id, run_time, attempt FROM runs r"
         "   WHERE new_run.job_id IS NOT NULL AND r.cluster = new_run.cluster AND r.job_id = new_run.job_id"
         "   AND r.run_time >= document->>'job_from' AND r.run_time <= document->>'job_to'"
         "   ORDER BY r.run_time, r.run_id LIMIT 1;"
         "  IF FOUND THEN outcome := 'refused'; RETURN; END IF;"
         // The run's number, the greatest + 1, under the numbering lock that the commit gives back.
         "  PERFORM pg_advisory_xact_lock(" +
         std::to_string(store_lock_of_number) +
         ", 0);"
         "  SELECT coalesce(max(r.run_id), 0) + 1 INTO new_run.run_id FROM runs r;"
         "  INSERT INTO runs SELECT new_run.*;"
         "  INSERT INTO run_contents (run_id, content) VALUES (new_run.run_id, file_bytes);"
         "  INSERT INTO phases SELECT p.* FROM jsonb_array_elements(document->'phases') e,"
         "   jsonb_populate_record(NULL::phases, e || jsonb_build_object('run_id', new_run.run_id)) p;"
         "  INSERT INTO timed_runs SELECT t.* FROM jsonb_array_elements(document->'timed_runs') e,"
         "   jsonb_populate_record(NULL::timed_runs, e || jsonb_build_object('run_id', new_run.run_id)) t;"
         // Each host's rate under its present name. A run that names one host by two of its names (an old and
         // its new) gets the mean of the two names' means, where SQLite's store takes that of all their
         // workers.
         "  INSERT INTO host_rates (run_id, phase, cluster, host, partition, program, run_time, local_time, rate)"
         "   SELECT new_run.run_id, h.phase, new_run.cluster, coalesce(a.new_host, h.host), new_run.partition,"
         "    new_run.program, new_run.run_time, new_run.local_time,"
         "    CASE WHEN count(*) = 1 THEN min(h.rate) ELSE avg(h.rate) END"
         "   FROM jsonb_to_recordset(document->'host_rates') AS h (phase TEXT, host TEXT, rate FLOAT8)"
         "   LEFT JOIN host_aliases a ON a.cluster = new_run.cluster AND a.old_host = h.host"
         "   GROUP BY h.phase, coalesce(a.new_host, h.host);"
         "  DELETE FROM retired_hosts d WHERE d.cluster = new_run.cluster AND d.retired_at < new_run.local_time"
         "   AND d.host IN (SELECT h.host FROM host_rates h WHERE h.run_id = new_run.run_id);"
         // The summaries of the series the run touches, unless the fleet's owner, storing many runs in one
         // transaction (copy), makes them once at its end.
         "  IF document->>'summaries' = 'later' THEN"
         "   IF NOT pg_has_role(session_user, (SELECT d.datdba FROM pg_database d"
         "    WHERE d.datname = current_database()), 'MEMBER') THEN"
         "    RAISE EXCEPTION 'only the owner of the fleet''s database may leave the summaries for later';"
         "   END IF;"
         "  ELSE"
         "   FOR series IN SELECT DISTINCT h.phase, h.host FROM host_rates h WHERE h.run_id = new_run.run_id"
         "    ORDER BY h.phase, h.host"
         "   LOOP"
         "    " +
         summary_of_series("new_run.program", "series.phase", "new_run.cluster", "series.host") +
         ";"
         "   END LOOP;"
         "  END IF;"
         "  outcome := 'stored'; run_id := new_run.run_id; run_time := new_run.local_time;"
         " END $store$;"
         "REVOKE EXECUTE ON FUNCTION fleet_store(BYTEA, JSONB) FROM PUBLIC;"
         "DO $path$ BEGIN EXECUTE format('ALTER FUNCTION fleet_store(BYTEA, JSONB) SET search_path = %I, pg_temp',"
         " current_schema()); END $path$";
}

std::string stamp(int id, int version) {
  return "PRAGMA application_id = " + std::to_string(id) +
         "; PRAGMA user_version = " + std::to_string(version);
}

// Deleting first keeps fleet_schema at one row, so postgres_schema_stamp reads a single stamp
// whatever was there before.
std::string postgres_stamp(int id, int version) {
  return "DELETE FROM fleet_schema; INSERT INTO fleet_schema (application_id, schema_version) VALUES (" +
         std::to_string(id) + ", " + std::to_string(version) + ")";
}

// Both settings take a bare integer as milliseconds, and 0 turns either off. For example (5000, 0)
// waits five seconds for a lock and never ends an idle transaction.
std::string postgres_session(long long lock_wait_milliseconds, long long idle_limit_milliseconds) {
  return "SET lock_timeout = " + std::to_string(lock_wait_milliseconds) +
         "; SET idle_in_transaction_session_timeout = " + std::to_string(idle_limit_milliseconds) +
         "; SET client_min_messages = warning";
}

// Works on a copy. A single quote toggles the literal state, so a doubled quote inside a literal
// toggles twice and leaves it unchanged. Only the '?' is rewritten and its digits stay, so "x =
// ?12 AND y = '?'" becomes "x = $12 AND y = '?'".
std::string server_form(const char* sql) {
  std::string text(sql);
  bool in_literal = false;
  for (char& character : text) {
    if (character == '\'') in_literal = !in_literal;
    if (character == '?' && !in_literal) character = '$';
  }
  return text;
}

// The LEFT JOIN keeps hosts that were never retired, with retired_at NULL. The host filter is
// appended after the join's condition, so it applies to the summary's host.
std::string summaries(bool of_one_host) {
  return std::string(
             "SELECT s.program, s.phase, s.host, s.position, s.heading, s.unit, s.latest_run_id,"
             " s.latest_run_time, s.latest_rate, s.earlier_median, s.earlier_runs, r.retired_at, s.cluster,"
             " s.partition, s.baseline_since, s.baseline_reason FROM host_series s LEFT JOIN retired_hosts r ON r.cluster = s.cluster"
             " AND r.host = s.host") +
         (of_one_host ? " WHERE s.host = ?1" : "");
}

// With no points, latest is empty and the CROSS JOINs yield no row, so nothing is written. The
// same holds when the earliest run has no phases row for the phase. In middle, with 4 earlier
// rates 1, 2, 3, 4, low is place (4 + 1) / 2 = 2 (rate 2) and high is place 4 / 2 + 1 = 3 (rate
// 3). The median is 2 / 2 + 3 / 2 = 2.5. With 3 rates, high is place 3 / 2 + 1 = 2, the middle
// one. Halving before adding keeps two large finite rates from summing to infinity, and -inf with
// inf gives NaN, which NULLIF stores as NULL. SQLite needs "WHERE true" before ON CONFLICT when an
// upsert takes its rows from a SELECT with a join; PostgreSQL accepts it unchanged.
std::string refresh_summary() {
  return "WITH points AS (SELECT run_id, run_time, local_time, NULLIF(rate, 'NaN') AS rate FROM host_rates"
         " WHERE program = ?1 AND phase = ?2 AND cluster = ?3 AND host = ?4),"
         " latest AS (SELECT run_id, run_time, local_time, rate FROM points ORDER BY run_time DESC, run_id DESC"
         " LIMIT 1),"
         " naming AS (SELECT f.position, f.heading, f.unit FROM phases f WHERE f.phase = ?2"
         " AND f.run_id = (SELECT run_id FROM points ORDER BY run_time, run_id LIMIT 1)),"
         " kind AS (SELECT r.partition FROM runs r JOIN latest l ON r.run_id = l.run_id),"
         " baseline AS (SELECT b.since, b.reason FROM baselines b CROSS JOIN kind k WHERE b.scope = 'fleet'"
         " OR (b.scope = 'cluster' AND b.cluster = ?3)"
         " OR (b.scope = 'partition' AND b.cluster = ?3 AND b.partition = k.partition)"
         " OR (b.scope = 'host' AND b.cluster = ?3 AND b.host = ?4)"
         " ORDER BY b.since DESC, b.set_at DESC, b.scope LIMIT 1),"
         " followed AS (SELECT b.since FROM baseline b CROSS JOIN latest l WHERE l.local_time >= b.since),"
         " earlier AS (SELECT p.rate, row_number() OVER (ORDER BY p.rate) AS place,"
         " count(*) OVER () AS runs FROM points p CROSS JOIN latest l WHERE p.run_id <> l.run_id"
         " AND p.rate IS NOT NULL AND NOT EXISTS (SELECT 1 FROM followed u WHERE p.local_time < u.since)),"
         " middle AS (SELECT count(*) AS runs, min(CASE WHEN place = (runs + 1) / 2 THEN rate END) AS low,"
         " min(CASE WHEN place = runs / 2 + 1 THEN rate END) AS high FROM earlier)"
         " INSERT INTO host_series (program, phase, host, position, heading, unit, latest_run_id,"
         " latest_run_time, latest_rate, earlier_median, earlier_runs, cluster, partition, baseline_since,"
         " baseline_reason)"
         " SELECT ?1, ?2, ?4, n.position, n.heading, n.unit, l.run_id, l.local_time, l.rate,"
         " CASE WHEN m.runs = 0 OR (m.runs < " +
         std::to_string(baseline_least_runs) +
         " AND EXISTS (SELECT 1 FROM followed)) THEN NULL"
         " WHEN m.runs % 2 = 1 THEN m.high ELSE NULLIF(m.low / 2 + m.high / 2, 'NaN') END,"
         " m.runs, ?3, k.partition, b.since, b.reason"
         " FROM latest l CROSS JOIN naming n CROSS JOIN kind k CROSS JOIN middle m LEFT JOIN baseline b ON true"
         " WHERE true ON CONFLICT (program, phase, cluster, host) DO UPDATE SET position = excluded.position,"
         " heading = excluded.heading, unit = excluded.unit, latest_run_id = excluded.latest_run_id,"
         " latest_run_time = excluded.latest_run_time, latest_rate = excluded.latest_rate,"
         " earlier_median = excluded.earlier_median, earlier_runs = excluded.earlier_runs,"
         " partition = excluded.partition, baseline_since = excluded.baseline_since,"
         " baseline_reason = excluded.baseline_reason";
}

// Each bound is its own scalar subquery, so with no matching rows both come back NULL rather than
// no row.
const char* const phase_time_span =
    "SELECT (SELECT min(local_time) FROM host_rates WHERE program = ?1 AND phase = ?2),"
    " (SELECT max(local_time) FROM host_rates WHERE program = ?1 AND phase = ?2)";

const char* const phase_time_span_of_kind =
    "SELECT (SELECT min(local_time) FROM host_rates WHERE program = ?1 AND phase = ?2 AND cluster = ?3"
    " AND partition = ?4),"
    " (SELECT max(local_time) FROM host_rates WHERE program = ?1 AND phase = ?2 AND cluster = ?3"
    " AND partition = ?4)";

const char* const phase_rates_of_kind_in_time_order =
    "SELECT host, local_time, rate, cluster FROM host_rates WHERE program = ?1 AND phase = ?2 AND cluster = ?3"
    " AND partition = ?4 ORDER BY local_time, host, run_id";

// Hosts of one run share a local time, so host orders them. run_id then separates two runs of one
// host at the same local time.
const char* const phase_rates_in_time_order =
    "SELECT host, local_time, rate, cluster FROM host_rates WHERE program = ?1 AND phase = ?2"
    " ORDER BY local_time, host, run_id";

}  // namespace lite_report::fleet_sql
