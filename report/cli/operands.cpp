#include "report/cli/operands.h"

#include <sys/stat.h>

#include <ctime>

#include "report/cli/error_message.h"
#include "report/fleet/fleet_store.h"
#include "report/read/input_text.h"
#include "report/read/server_uri.h"
#include "report/read/text_form.h"
#include "report/views/findings.h"
#include "report/views/output_file.h"

namespace lite_report {
namespace {

RunTime modification_time(const std::string& path) {
  struct stat status {};
  return machine_run_time(stat(path.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr));
}

// Throws OutputError where standard output is the file `input` came from.
void refuse_standard_output_over(const std::optional<FileIdentity>& input, const Console& console) {
  if (input) refuse_output_over_inputs(console.out_file, "standard output", {*input});
}

}  // namespace

double tolerance_of(const Arguments& arguments) {
  const std::optional<std::string> text = arguments.value("--tolerance");
  return text ? parse_percentage("--tolerance", *text) : default_tolerance_percent;
}

bool keeps_nothing(const std::string& operand) {
  // SQLite opens "" as a private temporary file and ":memory:" in memory, and, where it takes URIs, a
  // "file:" name with its own options (mode=memory among them): each is gone when the command ends.
  return operand.empty() || operand == ":memory:" || operand.rfind("file:", 0) == 0;
}

const std::string& database_operand(const std::string& operand) {
  if (operand == standard_input_operand) throw UsageError("DB cannot be - (standard input): name a file");
  if (keeps_nothing(operand)) {
    const std::string shown = operand.empty() ? std::string("empty") : printable(operand);
    const std::string same_name =
        operand.empty() ? "" : " (./" + printable(operand) + " for a file of that name)";
    throw UsageError("DB cannot be " + shown +
                     ": nothing stored there lasts beyond the command; name a file" + same_name +
                     " or a server's URI");
  }
  // Before any database is opened: copy's other side too.
  const std::string refusal = password_refusal(operand);
  if (!refusal.empty()) throw FleetError(refusal);
  return operand;
}

const std::string& database_of(const Arguments& arguments, const char* command) {
  if (arguments.operands.size() != 1) throw UsageError(std::string(command) + " takes one DB");
  return database_operand(arguments.operands[0]);
}

StoreInput read_store_input(const std::string& operand, Console& console) {
  if (operand == standard_input_operand) {
    refuse_standard_output_over(console.in_file, console);
    return {read_input_stream(console.in, standard_input_name), standard_input_name,
            machine_run_time(std::time(nullptr)), console.in_file};
  }
  InputText input = read_input_file(operand);
  refuse_standard_output_over(input.identity, console);
  return {std::move(input.text), operand, modification_time(operand), input.identity};
}

void print_notices(const FleetDatabase& database, Console& console) {
  for (const std::string& notice : database.notices()) print_error(console.err, notice);
}

}  // namespace lite_report
