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
--   writer  `store` and nothing else: it calls fleet_store(bytea, jsonb), the owner's function, which adds
--           one run (its file, phases and timed runs, its hosts' rates) and computes the summaries that
--           run changes from the stored rates. Every node of the fleet holds this role's password, so it
--           holds no right on any table: it cannot insert, update or delete a row itself, so a summary
--           changes only as adding a run changes it (no figure set by hand, no host without a run), no
--           retired host comes back but with a later run of it, and no run is deleted; it reads nothing
--           but the schema stamp (fleet_schema, which every command checks before it stores), so it
--           cannot read a history either.
--   reader  history, drift, metrics and html: it reads every table, writes none and may not call the
--           store function.

\set ON_ERROR_STOP on

REVOKE ALL ON DATABASE :"DBNAME" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"DBNAME" TO :"writer", :"reader";
-- Only the owner makes tables: not PUBLIC (which could before PostgreSQL 15), nor the writer or the reader
-- by a right given to them alone. lite_report itself makes the fleet's tables only as the database's owner.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE CREATE ON SCHEMA public FROM :"writer", :"reader";
GRANT USAGE ON SCHEMA public TO :"writer", :"reader";
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"writer", :"reader";

-- The writer: the store function and the schema stamp, no more. The function runs with the owner's rights
-- and a search path fixed to the fleet's schema; it was made executable by no one else (functions are
-- executable by PUBLIC unless revoked).
REVOKE EXECUTE ON FUNCTION fleet_store(bytea, jsonb) FROM PUBLIC, :"reader";
GRANT EXECUTE ON FUNCTION fleet_store(bytea, jsonb) TO :"writer";
GRANT SELECT ON fleet_schema TO :"writer";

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
