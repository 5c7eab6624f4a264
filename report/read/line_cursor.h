// Walks a report line by line and turns every mismatch into a ParseError that names the file, the line
// and what should have stood there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lite_report {

class LineCursor {
 public:
  // Every line must end with a newline: a last line without one is a cut-off file.
  LineCursor(std::string_view text, std::string source);

  bool at_end() const { return next_ == lines_.size(); }
  int line_number() const { return static_cast<int>(next_) + 1; }
  const std::string& source() const { return source_; }
  // The current line; the end of the text reads as a line that matches nothing.
  std::string_view peek() const;
  // The current line, after which the cursor moves on; fails with `expected` at the end of the text.
  std::string_view take(const std::string& expected);

  [[noreturn]] void fail(const std::string& expected) const;
  // Fails on the line just taken.
  [[noreturn]] void reject(const std::string& expected);

  void expect_empty();
  void expect_text(std::string_view text);
  // A line `label` number `unit`; returns the number.
  double expect_value(std::string_view label, std::string_view unit);
  // A line `label` count, as in "Thread(s): 4", with a count of at least `least`.
  int expect_count(std::string_view label, int least);
  void expect_end() const;

 private:
  std::string source_;
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
  bool ends_with_newline_ = true;
};

// A text in double quotes as messages show it.
std::string quoted(std::string_view text);

}  // namespace lite_report
