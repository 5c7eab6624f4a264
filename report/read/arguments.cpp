/*
 * Splits a command's words into flags, option values and operands against the options the command
 * accepts, and checks the operand and percentage rules that commands share. parse_arguments walks
 * the words once from left to right. The resulting Arguments keeps the last value of each option
 * in `values` and all of its values, in order, in `every_value`; value and values_of read them
 * back.
 */
#include "report/read/arguments.h"

#include <algorithm>

#include "report/read/number_text.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

const OptionSpec* find_option(const std::vector<OptionSpec>& accepted, const std::string& name) {
  auto found = std::find_if(accepted.begin(), accepted.end(),
                            [&](const OptionSpec& option) { return option.name == name; });
  return found == accepted.end() ? nullptr : &*found;
}

// A lone "-" is no option word, so it falls through to the operands, where it stands for standard
// input.
bool is_option_word(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

std::optional<std::string> Arguments::value(const std::string& name) const {
  auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> Arguments::values_of(const std::string& name) const {
  auto found = every_value.find(name);
  return found == every_value.end() ? std::vector<std::string>{} : found->second;
}

Arguments parse_arguments(const std::vector<std::string>& words, const std::vector<OptionSpec>& accepted) {
  Arguments arguments;
  // Once "--" is seen, every later word is an operand, even "-x" or "--help".
  bool options_ended = false;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (options_ended || !is_option_word(word)) {
      arguments.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // "--help" is taken whether or not `accepted` lists it.
    if (word == "--help") {
      arguments.help = true;
      continue;
    }
    // Only long options take "=value": a short option's word is its name alone.
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const OptionSpec* option = find_option(accepted, name);
    if (!option) throw UsageError("unknown option " + printable(name));
    if (!option->takes_value) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      arguments.flags.insert(name);
    } else if (equals != std::string::npos || index + 1 < words.size()) {
      // Without '=', the next word is the value even when it begins with '-', and index moves past
      // it: "-o -" gives -o the value "-", not a standard-input operand.
      const std::string value = equals != std::string::npos ? word.substr(equals + 1) : words[++index];
      arguments.values[name] = value;
      arguments.every_value[name].push_back(value);
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  return arguments;
}

void refuse_repeated_standard_input(const std::vector<std::string>& operands) {
  // Counts only operands equal to "-"; a "--" was never stored as an operand.
  if (std::count(operands.begin(), operands.end(), standard_input_operand) > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
}

double parse_percentage(const std::string& option, const std::string& text) {
  auto value = parse_double_text(text);
  // The negated range test also refuses nan, for which both comparisons are false; inf fails the
  // upper bound.
  if (!value || !(*value >= 0 && *value <= 100)) {
    throw UsageError(option + " takes a percentage from 0 to 100, not \"" + printable(text) + "\"");
  }
  return *value;
}

}  // namespace lite_report
