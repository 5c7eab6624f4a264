// The order in which the fleet commands list hosts: digits as numbers, so that node-2 comes before
// node-10, and everything else byte by byte.
#pragma once

#include <string_view>

namespace lite_report {

// True when `first` comes before `second`. Names that differ only in their digits' leading zeros
// (node-01, node-1) are ordered byte by byte, so that no two different names are equal.
bool natural_less(std::string_view first, std::string_view second);

}  // namespace lite_report
