// The fleet's tables on both back ends, in one table of steps: each takes a database from one schema
// version to the next, in SQLite's words and in PostgreSQL's where they differ (the server's types, and
// its text that compares byte by byte). A SQLite file is made by all the steps, and brought up to date by
// those after its version; a server is made whole at the current version (server_tables) by its owner's
// first store, and brought up to date from version 2 on by the steps after its version. A step is never
// edited once released: a change of the tables is a new step at the end, and fleet_schema_version grows
// by one.
#pragma once

#include "report/fleet/fleet_backend.h"

namespace lite_report {

struct SchemaStep {
  const char* file;    // SQLite's statements
  const char* server;  // PostgreSQL's; nullptr for a step that no server ever took (made at version 2 on)
};

// schema_steps[v] takes a database from schema version v to v + 1.
extern const SchemaStep schema_steps[fleet_schema_version];

// The fleet's tables on a PostgreSQL server, made whole at the current version on the first store: the
// same tables as the steps make (a server brought up to date holds its later columns last). Text compares
// byte by byte (COLLATE "C"), as SQLite's does, so that every ordering is the same on both.
// fleet_schema keeps the application id and the schema version in its one row.
extern const char* const server_tables;

}  // namespace lite_report
