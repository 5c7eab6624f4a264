// The one error that reading a report gives: which file, which line and what was expected there.
#pragma once

#include <stdexcept>
#include <string>

#include "report/read/text_form.h"

namespace lite_report {

class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& source, int line, const std::string& expected, const std::string& found);

  const std::string& source() const { return source_; }
  int line() const { return line_; }
  const std::string& expected() const { return expected_; }

 private:
  std::string source_;
  int line_;
  std::string expected_;
};

}  // namespace lite_report
