#include "report/cli/store_command.h"

#include <memory>

#include "report/cli/error_message.h"
#include "report/cli/operands.h"
#include "report/fleet/fleet_store.h"
#include "report/read/arguments.h"
#include "report/read/parse_error.h"
#include "report/read/server_uri.h"
#include "report/read/text_form.h"
#include "report/views/output_file.h"
#include "report/views/standard_output.h"

namespace lite_report {
namespace {

// An input that is not stored: its message goes to the console and the others are still stored.
int refused(const std::exception& error, Console& console) {
  print_error(console.err, error.what());
  return exit_error;
}

// Stores one operand and says so on standard output at once, so that the lines printed match the database
// even when the program is killed; 0, or exit_error for an input that was refused. Throws FleetError when
// the database fails, and StandardOutputError, naming the line, when standard output does.
int store_operand(FleetDatabase& database, const std::string& operand, const RunLabels& labels,
                  Console& console) {
  StoredRun stored;
  std::string source;
  try {
    const StoreInput input = read_store_input(operand, console);
    stored = store_report_text(database, input.bytes, input.source, input.file_time, labels);
    source = input.source;
  } catch (const ParseError& error) {
    return refused(error, console);
  } catch (const RunRefused& error) {
    return refused(std::runtime_error("not stored: " + printable(operand) + ": " + error.what()), console);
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

// Why store could not open its database, naming it once: a file that cannot be opened and a server that
// cannot be reached say so with its name ("cannot open the database NAME: ..."); a database that fails
// its checks names itself first ("NAME: ..."); anything else is said after the name.
std::string open_failure(const std::string& database_path, const std::string& message) {
  const std::string name = masked_operand(database_path);
  for (const char* naming : {"cannot open the database ", "cannot connect to the database "}) {
    if (message.rfind(naming + name + ": ", 0) == 0) return message;
  }
  const std::string own_name = name + ": ";
  return "cannot store in the database " + printable(name) + ": " +
         (message.rfind(own_name, 0) == 0 ? message.substr(own_name.size()) : message);
}

// The operands from `first` on, which the database does not hold, one line each.
void name_unstored(const std::string& database_path, const std::vector<std::string>& operands,
                   std::size_t first, Console& console) {
  for (std::size_t index = first; index < operands.size(); ++index) {
    print_error(console.err, "not stored in " + printable(masked_operand(database_path)) + ": " +
                                 printable(operands[index]));
  }
}

}  // namespace

int store_files(const std::string& database_path, const std::vector<std::string>& operands, Console& console,
                std::chrono::milliseconds lock_wait, const RunLabels& labels) {
  refuse_repeated_standard_input(operands);
  std::unique_ptr<FleetDatabase> database;
  try {
    database = std::make_unique<FleetDatabase>(database_path, OpenMode::create_if_missing,
                                               upgrade_stored_rows, lock_wait);
    print_notices(*database, console);
  } catch (const FleetError& error) {
    print_error(console.err, open_failure(database_path, error.what()));
    name_unstored(database_path, operands, 0, console);
    return exit_error;
  }
  std::size_t next = 0;  // the first operand that is neither stored nor refused
  try {
    int status = 0;
    for (; next < operands.size(); ++next) {
      if (store_operand(*database, operands[next], labels, console) != 0) status = exit_error;
    }
    return status;
  } catch (const FleetError& error) {
    print_error(console.err, "cannot store in the database " + printable(masked_operand(database_path)) +
                                 ": " + error.what());
    name_unstored(database_path, operands, next, console);
  } catch (const StandardOutputError& error) {
    print_error(console.err, error.what());
    name_unstored(database_path, operands, next + 1, console);
  }
  return exit_error;
}

}  // namespace lite_report
