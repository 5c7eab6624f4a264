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
// A text that reads back as the same double ("%.17g"; "inf", "-inf" and "nan" for those), as a fleet
// database on a server is sent its numbers.
std::string exact_double_text(double value);

// How a percentage is written: its digits, and whether a space stands before the percent sign. The views
// of single runs write a tolerance or a share in the default form right before the sign ("13.8%"); the
// fleet writes a tolerance in the default form and a change signed with one decimal, each with a space
// ("10 %", "+1.2 %").
enum class PercentDigits { default_form, signed_one_decimal };
struct PercentStyle {
  PercentDigits digits;
  bool space_before_sign;
};
inline constexpr PercentStyle run_percent{PercentDigits::default_form, false};
inline constexpr PercentStyle fleet_percent{PercentDigits::default_form, true};
inline constexpr PercentStyle fleet_change_percent{PercentDigits::signed_one_decimal, true};

// `percent` (a number of hundredths) with its percent sign, in `style`.
std::string percent_text(double percent, PercentStyle style);

}  // namespace lite_report
