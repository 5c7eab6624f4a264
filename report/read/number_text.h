// Numbers as the report streams write them: the default floating form (general notation, six significant
// digits) including "inf" and "nan", and plain decimal ints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lite_report {

// The whole text must be one number; nullopt otherwise (blanks, signs other than a leading '-', hex,
// overflow).
std::optional<double> parse_double_text(std::string_view text);
// A non-negative decimal int without sign or blanks that fits an int.
std::optional<int> parse_count_text(std::string_view text);
// The stream's default form, the same form in which the benchmarks print.
std::string format_double(double value);

}  // namespace lite_report
