// Units as they stand in the report, without the blanks that frame them there.
#pragma once

#include <string>
#include <string_view>

#include "layout/report_layout.h"

namespace lite_report {

inline std::string unit_name(std::string_view printed) {
  const std::size_t first = printed.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(printed.substr(first, printed.find_last_not_of(' ') - first + 1));
}

inline std::string seconds_unit() { return unit_name(texts::secs); }
inline std::string times_unit() { return unit_name(texts::times); }
inline std::string mb_unit() { return unit_name(texts::mb_per_sec); }

}  // namespace lite_report
