/*
 * Builds a ParseError's message as "source:line: expected X, found Y", with only the source
 * escaped by printable. The error keeps the source, line and expected text for callers that report
 * it in their own way.
 */
#include "report/read/parse_error.h"

namespace lite_report {
namespace {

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

}  // namespace lite_report
