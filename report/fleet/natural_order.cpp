#include "report/fleet/natural_order.h"

#include <cstddef>

namespace lite_report {
namespace {

bool is_digit(char character) { return character >= '0' && character <= '9'; }

// The run of digits at `at`, without its leading zeros; `at` moves past the run.
std::string_view number_at(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '0' && at + 1 < text.size() && is_digit(text[at + 1])) ++at;
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return text.substr(start, at - start);
}

// Negative, zero or positive as `first` comes before, alongside or after `second` with its digits read as
// numbers.
int natural_compare(std::string_view first, std::string_view second) {
  std::size_t in_first = 0;
  std::size_t in_second = 0;
  while (in_first < first.size() && in_second < second.size()) {
    if (is_digit(first[in_first]) && is_digit(second[in_second])) {
      const std::string_view first_number = number_at(first, in_first);
      const std::string_view second_number = number_at(second, in_second);
      if (first_number.size() != second_number.size())
        return first_number.size() < second_number.size() ? -1 : 1;
      if (const int order = first_number.compare(second_number); order != 0) return order;
      continue;
    }
    const auto first_byte = static_cast<unsigned char>(first[in_first++]);
    const auto second_byte = static_cast<unsigned char>(second[in_second++]);
    if (first_byte != second_byte) return first_byte < second_byte ? -1 : 1;
  }
  return (in_first < first.size()) - (in_second < second.size());
}

}  // namespace

bool natural_less(std::string_view first, std::string_view second) {
  const int order = natural_compare(first, second);
  return order != 0 ? order < 0 : first < second;
}

}  // namespace lite_report
