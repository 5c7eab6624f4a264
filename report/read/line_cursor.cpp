/*
 * Splits a text into lines once, then lets the parsers use them in order. Each expect_ method
 * takes one line and either returns what it holds or throws a ParseError for that line. take moves
 * the cursor on, and reject steps back one line so that the error names and quotes the line just
 * taken; reject therefore must follow a take. The lines are views into the text, which must
 * outlive the cursor.
 */
#include "report/read/line_cursor.h"

#include "report/read/number_text.h"
#include "report/read/parse_error.h"

namespace lite_report {

// Lines are shown whole up to this length; a longer one (a binary file, say) is cut.
constexpr std::size_t longest_quoted = 120;

// A text over 120 characters shows as its first 120, escaped, then "...", all in double quotes.
// The cut is made before escaping, so the shown text can run longer than 120.
std::string quoted(std::string_view text) {
  const std::string cut = text.size() > longest_quoted ? "..." : "";
  return "\"" + printable(std::string(text.substr(0, longest_quoted))) + cut + "\"";
}

namespace {

std::string describe_value_line(std::string_view label, std::string_view unit) {
  return quoted(label) + ", a number and " + quoted(unit);
}

}  // namespace

// An empty text has no lines, and a final newline leaves no empty last line. "a\nb\n" gives "a"
// and "b". "a\nb" gives the same two lines but marks the text as cut off.
LineCursor::LineCursor(std::string_view text, std::string source) : source_(std::move(source)) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      lines_.push_back(text.substr(start));
      ends_with_newline_ = false;
      break;
    }
    lines_.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
}

std::string_view LineCursor::peek() const { return at_end() ? std::string_view() : lines_[next_]; }

std::string_view LineCursor::take(const std::string& expected) {
  if (at_end()) fail(expected);
  // Only the very last line can lack its newline. It is refused even when it matches, so a file
  // cut off mid-line never reads as complete.
  if (next_ + 1 == lines_.size() && !ends_with_newline_) {
    fail(expected + " ended by a newline (the file is cut off)");
  }
  return lines_[next_++];
}

void LineCursor::fail(const std::string& expected) const {
  if (at_end()) throw ParseError(source_, line_number(), expected, "the end of the file");
  throw ParseError(source_, line_number(), expected, quoted(lines_[next_]));
}

void LineCursor::reject(const std::string& expected) {
  // Steps back so that line_number and the quoted found text both refer to the line just taken.
  --next_;
  fail(expected);
}

void LineCursor::expect_empty() {
  const std::string expected = "an empty line";
  if (!take(expected).empty()) {
    reject(expected);
  }
}

void LineCursor::expect_text(std::string_view text) {
  const std::string expected = quoted(text);
  if (take(expected) != text) {
    reject(expected);
  }
}

double LineCursor::expect_value(std::string_view label, std::string_view unit) {
  const std::string expected = describe_value_line(label, unit);
  std::string_view line = take(expected);
  // Label and unit must frame the line without overlapping, and everything between them must be
  // the number. With label "a " and unit " b", "a 1.5 b" gives 1.5, while "a  1.5 b" fails because
  // parse_double_text refuses blanks.
  bool framed = line.size() >= label.size() + unit.size() && line.substr(0, label.size()) == label &&
                line.substr(line.size() - unit.size()) == unit;
  if (framed) {
    auto value = parse_double_text(line.substr(label.size(), line.size() - label.size() - unit.size()));
    if (value) return *value;
  }
  // reject never returns, so no value is needed after it.
  reject(expected);
}

int LineCursor::expect_count(std::string_view label, int least) {
  const std::string expected = quoted(label) + " and a whole number of at least " + std::to_string(least);
  std::string_view line = take(expected);
  // There is no unit here: everything after the label must be the count. With a label "Thread(s):
  // " and least 1, "Thread(s): 4" gives 4, while "Thread(s): 0" or "Thread(s): 4 " is refused.
  if (line.substr(0, label.size()) == label) {
    auto count = parse_count_text(line.substr(label.size()));
    if (count && *count >= least) return *count;
  }
  reject(expected);
}

void LineCursor::expect_end() const {
  // The end is reached only when every line has been taken, so even an empty line left after the
  // expected ones fails.
  if (!at_end()) fail("the end of the file");
}

}  // namespace lite_report
