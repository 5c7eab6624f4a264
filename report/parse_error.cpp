/*
 * Builds the text of a ParseError as "source:line: expected X, found Y", and defines printable,
 * which escapes a text so that a message shows every byte on one visible line.
 */
#include "report/parse_error.h"

#include <cstdio>

namespace lite_report {
namespace {

// Only the source is escaped here; `expected` and `found` go into the message as given, so callers
// quote or escape them themselves.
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

// Escapes byte by byte. A newline becomes \n and a backslash \\, so an escape in the output never
// reads as a byte of the input. Any other control byte, and DEL, becomes \x and two hex digits: a
// tab (byte 9) turns into \x09. Every other byte, those above 0x7f included, is copied unchanged.
std::string printable(const std::string& text) {
  std::string shown;
  for (char byte : text) {
    unsigned char c = static_cast<unsigned char>(byte);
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
  return shown;
}

}  // namespace lite_report
