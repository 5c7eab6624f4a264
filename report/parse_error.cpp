#include "report/parse_error.h"

#include <cstdio>

namespace lite_report {
namespace {

constexpr std::size_t longest_shown = 120;

std::string message(const std::string& source, int line, const std::string& expected,
                    const std::string& found) {
  return printable(source) + ":" + std::to_string(line) + ": expected " + expected + ", found " + found;
}

}  // namespace

ParseError::ParseError(const std::string& source, int line, const std::string& expected,
                       const std::string& found)
    : std::runtime_error(message(source, line, expected, found)),
      source_(source),
      line_(line),
      expected_(expected) {}

std::string printable(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < longest_shown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (text.size() > longest_shown) shown += "...";
  return shown;
}

}  // namespace lite_report
