// A fleet test's own look into a SQLite file, past lite_report: the rows a query reads, and a change made
// by hand (a forged or aged row) that the commands then meet.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace lite_report {

// A query's rows, columns joined by '|', rows by '\n'; NULL reads as "NULL", a refused query as its error.
inline std::string query(const std::string& database, const std::string& sql) {
  sqlite3* connection = nullptr;
  sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string rows;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows = std::string("error: ") + sqlite3_errmsg(connection);
  }
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      rows += (column > 0 ? "|" : "") + std::string(text != nullptr ? text : "NULL");
    }
    rows += '\n';
  }
  sqlite3_finalize(statement);
  sqlite3_close(connection);
  return rows;
}

// Runs `sql` on the file; a refusal fails the test with SQLite's words.
inline void execute(const std::string& database, const std::string& sql) {
  sqlite3* connection = nullptr;
  sqlite3_open(database.c_str(), &connection);
  char* message = nullptr;
  const int status = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(status, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(connection);
}

}  // namespace lite_report
