-- Least privilege for a fleet database on a PostgreSQL server: what the weekly jobs' writer and the
-- readers may do in it. Run it as the owner (the role that made the tables with its first
-- `lite_report store`), once the tables exist and again after a lite_report that changed them:
--
--   psql -v ON_ERROR_STOP=1 -v writer=fleet_writer -v reader=fleet_reader \
--        'postgresql://fleet_owner@db.example/fleet?sslmode=verify-full' -f contrib/postgresql/fleet_roles.sql
--
-- The roles are made beforehand by an administrator (`createuser fleet_writer`, with a password set
-- by `\password fleet_writer`, never written here). What each role may do:
--   owner   everything: makes and changes the tables (`store` into an empty database, the upgrade of
--           a newer lite_report), `retire`, `alias` and `baseline`; the only role that may change the
--           schema or say from which day on the runs are the norm.
--   writer  `store` and nothing else: it adds rows, and reads only what a store must read (below).
--           It cannot read a history (history, drift, metrics and html read the summaries' figures,
--           which it may not read), delete a run, or make or change a table.
--   reader  history, drift, metrics and html: it reads every table and writes none.
--
-- What a store reads, and why:
--   fleet_schema  the application id and schema version, checked by every command before it reads;
--   runs          (content_hash, program, date_text, time_zone, coordinator_host, process_count,
--                 run_time, local_time, run_id, cluster, partition, job_id, attempt) a file stored before is
--                 found by its hash and bytes, another record of a stored run (its console log) by program,
--                 date, zone, coordinator, count and cluster, a stored run of the same job by cluster and job
--                 id (named with its local time); the run's own program, times, cluster and partition go
--                 into its host rates;
--   run_contents  the stored bytes beside a matching hash, to tell a stored file from a hash collision;
--   timed_runs    the numbers of a run with the same record (a console log of a stored run has the same
--                 numbers), and the new run's workers' rates for its host rates;
--   phases        the heading, unit and place of the new run's phases, kept in the summaries;
--   host_aliases  a host's present name, under which its rates are kept;
--   retired_hosts a retired host comes back with a later run (its row is deleted);
--   host_rates    each stored host's earlier rates: the median its summary keeps;
--   host_series   only the key (program, phase, cluster, host) of the summary it updates, never its
--                 figures;
--   baselines     (cluster, partition, host, since, reason) the baseline a summary follows: the median
--                 it keeps is of the runs since that day.
-- What it updates: the summary row of each series it stores, written over in place. What it deletes: the
-- retirement of a host that comes back with a later run; never a run, its file, its numbers, a host rate
-- or a summary (only `alias`, the owner's, removes those of a host's old name).

\set ON_ERROR_STOP on

REVOKE ALL ON DATABASE :"DBNAME" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"DBNAME" TO :"writer", :"reader";
-- Only the owner makes tables: not PUBLIC (which could before PostgreSQL 15), nor the writer or the reader
-- by a right given to them alone. lite_report itself makes the fleet's tables only as the database's owner.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE CREATE ON SCHEMA public FROM :"writer", :"reader";
GRANT USAGE ON SCHEMA public TO :"writer", :"reader";
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"writer", :"reader";

-- The writer: new rows, and the reads, updates and deletes listed above. A new run's number comes from the
-- runs table's identity column, which needs no right on its sequence.
GRANT INSERT ON runs, run_contents, phases, timed_runs, host_rates, host_series TO :"writer";
GRANT SELECT (run_id, content_hash, program, date_text, time_zone, coordinator_host, process_count, run_time,
  local_time, cluster, partition, job_id, attempt) ON runs TO :"writer";
GRANT SELECT ON fleet_schema, run_contents, timed_runs, phases, host_aliases, retired_hosts, host_rates
  TO :"writer";
GRANT SELECT (program, phase, cluster, host) ON host_series TO :"writer";
GRANT SELECT (scope, cluster, partition, host, since, reason, set_at) ON baselines TO :"writer";
GRANT UPDATE (position, heading, unit, latest_run_id, latest_run_time, latest_rate, earlier_median,
  earlier_runs, partition, baseline_since, baseline_reason) ON host_series TO :"writer";
GRANT DELETE ON retired_hosts TO :"writer";

-- The reader: every table, read only.
GRANT SELECT ON ALL TABLES IN SCHEMA public TO :"reader";

-- A store suspended inside its transaction (a job suspended, a node that hangs) would hold its host's lock
-- for as long: the server ends a writer's session that sits idle inside a transaction for 15 s, half the
-- 30 s that another store waits for that lock by default (store --wait). lite_report sets as much in its
-- own writing sessions; the role's setting holds any client of the writer to it. Changing a role's
-- settings takes a superuser or the CREATEROLE right: where the owner has neither, this is said and
-- skipped, and the administrator runs the line.
SELECT rolsuper OR rolcreaterole AS may_alter_roles FROM pg_roles WHERE rolname = current_user \gset
\if :may_alter_roles
ALTER ROLE :"writer" IN DATABASE :"DBNAME" SET idle_in_transaction_session_timeout = '15s';
\else
\echo 'not set, for want of the right (run as the administrator): ALTER ROLE' :"writer" 'IN DATABASE' :"DBNAME" 'SET idle_in_transaction_session_timeout = ''15s'';'
\endif
