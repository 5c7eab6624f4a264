/*
 * Turns the argument list into one command and its exit status. parse_options gathers the options
 * each command accepts into Options and keeps every other argument as an operand, in order.
 * run_command then dispatches on the command name: to show, check, compare or plot here, or to a
 * fleet function that takes the first operand as its database. Any exception becomes a message on
 * the error stream and exit_error, and a UsageError adds the usage text.
 */
#include "report/command_line.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "report/export.h"
#include "report/findings.h"
#include "report/fleet_history.h"
#include "report/fleet_html.h"
#include "report/fleet_store.h"
#include "report/number_text.h"
#include "report/result_parser.h"
#include "report/show_table.h"
#include "report/svg_plot.h"

namespace lite_report {
namespace {

// Printed after the message of every UsageError, and alone on standard output for --help or -h.
constexpr char usage[] =
    "usage: lite_report show [--json | --csv] FILE...\n"
    "       lite_report check [--tolerance PCT] FILE...\n"
    "       lite_report compare [--tolerance PCT] OLD NEW\n"
    "       lite_report plot [--tolerance PCT] FILE -o OUT.svg\n"
    "       lite_report store DB FILE...\n"
    "       lite_report history DB [--host H] [--phase P]\n"
    "       lite_report drift DB [--tolerance PCT]\n"
    "       lite_report html DB [--tolerance PCT] -o OUT.html\n"
    "FILE is a result file or a saved console log of processors_lite or memory_lite.\n"
    "PCT is a percentage from 0 to 100 (default 10).\n"
    "DB is a fleet database (SQLite) that store makes and the other fleet commands read.\n"
    "Exit status: 0 all well, 1 slow workers or regressions found, 2 bad input or command line.\n";

// Marks a bad command line; run_command gives it the usage text that other errors do not get.
class UsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What parse_options makes of the arguments; the handlers read it through a const reference.
struct Options {
  std::string command;
  // Every operand in order, a fleet command's DB included, which run_command takes as the first.
  std::vector<std::string> files;
  bool json = false;
  bool csv = false;
  // Stays at the default unless --tolerance is given; a later --tolerance overrides an earlier
  // one.
  double tolerance_percent = default_tolerance_percent;
  std::optional<std::string> output;
  HistoryFilter history_filter;
};

// Accepts 0 through 100 inclusive; the negated test also refuses NaN, which fails both
// comparisons. "10" gives 10, while "150" is a UsageError quoting it.
double parse_tolerance(const std::string& text) {
  auto value = parse_double_text(text);
  if (!value || !(*value >= 0 && *value <= 100)) {
    throw UsageError("--tolerance takes a percentage from 0 to 100, not \"" + text + "\"");
  }
  return *value;
}

// Steps `index` onto the value so the caller's loop skips it; an option that ends the list, such
// as a trailing -o, is a UsageError.
const std::string& option_value(const std::vector<std::string>& arguments, std::size_t& index) {
  if (index + 1 >= arguments.size()) throw UsageError(arguments[index] + " needs a value");
  return arguments[++index];
}

// Options may stand anywhere after the command; "--" ends them.
Options parse_options(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("no command given");
  Options options;
  options.command = arguments[0];
  bool options_ended = false;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // An empty argument, or any argument after "--", is an operand even if it begins with a dash.
    if (options_ended || argument.empty() || argument[0] != '-') {
      options.files.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--json" && options.command == "show") {
      options.json = true;
    } else if (argument == "--csv" && options.command == "show") {
      options.csv = true;
    } else if (argument == "--tolerance" && options.command != "show") {
      options.tolerance_percent = parse_tolerance(option_value(arguments, index));
    } else if (argument == "-o" && (options.command == "plot" || options.command == "html")) {
      options.output = option_value(arguments, index);
    } else if (argument == "--host" && options.command == "history") {
      options.history_filter.host = option_value(arguments, index);
    } else if (argument == "--phase" && options.command == "history") {
      options.history_filter.phase = option_value(arguments, index);
    } else {
      throw UsageError("unknown option " + argument + " for " + options.command);
    }
  }
  if (options.json && options.csv) throw UsageError("--json and --csv exclude each other");
  return options;
}

// Reads every file before anything is printed, so one bad file stops the command with no partial
// output; an empty list is a UsageError.
std::vector<Report> read_all(const std::vector<std::string>& files) {
  if (files.empty()) throw UsageError("no FILE given");
  std::vector<Report> reports;
  for (const std::string& file : files) reports.push_back(read_report_file(file));
  return reports;
}

int show(const Options& options, std::ostream& out) {
  std::vector<Report> reports = read_all(options.files);
  if (options.json) {
    out << reports_json_text(reports) << '\n';
  } else if (options.csv) {
    write_csv(reports, out);
  } else {
    for (const Report& report : reports) {
      write_table(report, out);
      out << '\n';
    }
  }
  return 0;
}

int check(const Options& options, std::ostream& out) {
  int found = 0;
  for (const Report& report : read_all(options.files))
    found += report_slow_workers(report, options.tolerance_percent, out);
  return found > 0 ? exit_findings : 0;
}

int compare(const Options& options, std::ostream& out) {
  if (options.files.size() != 2) throw UsageError("compare takes OLD and NEW");
  std::vector<Report> reports = read_all(options.files);
  return report_regressions(reports[0], reports[1], options.tolerance_percent, out) > 0 ? exit_findings : 0;
}

int plot(const Options& options) {
  if (options.files.size() != 1 || !options.output) throw UsageError("plot takes one FILE and -o OUT.svg");
  Report report = read_report_file(options.files[0]);
  // Opened in binary; closing before the check lets a failed open, write or flush all end in the
  // one error that names the file.
  std::ofstream svg(*options.output, std::ios::binary);
  write_svg(report, options.tolerance_percent, svg);
  svg.close();
  if (!svg) throw std::runtime_error("cannot write " + *options.output);
  return 0;
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    // Help is recognised only as the sole argument; after a command, -h or --help is an unknown
    // option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
      out << usage;
      return 0;
    }
    Options options = parse_options(arguments);
    if (options.command == "show") return show(options, out);
    if (options.command == "check") return check(options, out);
    if (options.command == "compare") return compare(options, out);
    if (options.command == "plot") return plot(options);
    // A fleet command is matched only with the right operand count (and -o for html); otherwise it
    // reaches the wrong-arguments error below.
    if (options.command == "store" && options.files.size() >= 2)
      return store_files(options.files[0], {options.files.begin() + 1, options.files.end()}, out, err);
    if (options.command == "history" && options.files.size() == 1)
      return print_history(options.files[0], options.history_filter, out);
    if (options.command == "drift" && options.files.size() == 1)
      return print_drifts(options.files[0], options.tolerance_percent, out);
    if (options.command == "html" && options.files.size() == 1 && options.output)
      return write_fleet_page(options.files[0], options.tolerance_percent, *options.output);
    if (options.command == "store" || options.command == "history" || options.command == "drift" ||
        options.command == "html")
      throw UsageError(options.command + ": wrong arguments");
    throw UsageError("unknown command " + options.command);
  } catch (const UsageError& error) {
    // A UsageError ends with the usage text; any other exception, such as a failed plot, prints
    // only its message.
    err << "lite_report: " << error.what() << '\n' << usage;
  } catch (const std::exception& error) {
    err << "lite_report: " << error.what() << '\n';
  }
  return exit_error;
}

}  // namespace lite_report
