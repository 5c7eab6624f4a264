// The fleet's tables on both back ends, in one table of steps: each takes a database from one schema
// version to the next, in SQLite's words and in PostgreSQL's where they differ (the server's types, and
// its text that compares byte by byte). A new database is made by the steps from its back end's first, and
// one of an older version is brought up to date by the steps after its version. A step is never edited
// once released: a change of the tables is a new step at the end, and fleet_schema_version grows by one.
#pragma once

#include "report/fleet/fleet_backend.h"

namespace lite_report {

struct SchemaStep {
  const char* file;    // SQLite's statements
  const char* server;  // PostgreSQL's; nullptr for the step to version 1, which no server ever took
};

// schema_steps[v] takes a database from schema version v to v + 1.
extern const SchemaStep schema_steps[fleet_schema_version];

// A server's first step: it makes the tables as they were at version 2, its first version. Text compares
// byte by byte on a server (COLLATE "C"), as SQLite's does, so that every ordering is the same on both.
constexpr int first_server_step = 1;

}  // namespace lite_report
