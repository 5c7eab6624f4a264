// The words after a lite_report command: its options and its operands. Every command reads them the same
// way: an option may stand anywhere among the operands, "--name=value" is the same as "--name value", "--"
// ends the options, a lone "-" is an operand that stands for standard input, and "--help" asks for the
// command's help.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace lite_report {

// A command line that the program cannot follow; it exits 2 with the usage.
class UsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One option a command accepts, named as it is typed: "--tolerance", "-o", "--json".
struct OptionSpec {
  std::string name;
  bool takes_value = false;
};

// The operand that stands for standard input, and how output and messages name it.
inline constexpr char standard_input_operand[] = "-";
inline constexpr char standard_input_name[] = "standard input";

struct Arguments {
  std::map<std::string, std::string> values;  // options with a value; the last one given counts
  std::map<std::string, std::vector<std::string>> every_value;  // each value given, in order
  std::set<std::string> flags;                                  // options without one
  std::vector<std::string> operands;
  bool help = false;

  bool has_flag(const std::string& name) const { return flags.count(name) > 0; }
  std::optional<std::string> value(const std::string& name) const;
  // Every value of an option that may be given more than once (--host a --host b).
  std::vector<std::string> values_of(const std::string& name) const;
};

// Throws UsageError for an option the command does not accept, a missing value, a value given to a flag.
Arguments parse_arguments(const std::vector<std::string>& words, const std::vector<OptionSpec>& accepted);

// Throws UsageError when "-" stands more than once among `operands`: standard input can be read only once.
void refuse_repeated_standard_input(const std::vector<std::string>& operands);

// A percentage from 0 to 100, as "--tolerance" takes it; throws UsageError naming `option` otherwise.
double parse_percentage(const std::string& option, const std::string& text);

}  // namespace lite_report
