// How the coordinator writes its report: lines in small groups, each group wholly to the console and then
// wholly to the result file, every line ended with a newline and a flush, numbers in the streams' default
// format (six significant digits, general notation).
#pragma once

#include <ostream>

namespace frame {

// Which of the two streams a group is being written to; the few labels that differ between console and
// result file are chosen by it.
enum class Stream { console, file };

// Writes one report line: the items one after another, then a newline and a flush.
template <class... Items>
void put_line(std::ostream& out, const Items&... items) {
  (out << ... << items) << std::endl;
}

class Report {
 public:
  Report(std::ostream& console, std::ostream& file) : console_(console), file_(file) {}

  // A group: `write(out, stream)` puts its lines on `out`; it is called for the console, then for the file.
  template <class Write>
  void group(Write&& write) {
    write(console_, Stream::console);
    write(file_, Stream::file);
    note_file_state();
  }

  // A group of one line, the same on both streams.
  template <class... Items>
  void line(const Items&... items) {
    group([&](std::ostream& out, Stream) { put_line(out, items...); });
  }

  void empty() { line(); }

  // 0 while every line reached the result file; otherwise the errno of the first failed write.
  int file_error() const { return file_error_; }
  bool file_failed() const { return file_failed_; }

  // The result file was never opened: it reports the open's errno as its reason.
  void mark_file_failed(int error);

 private:
  void note_file_state();

  std::ostream& console_;
  std::ostream& file_;
  bool file_failed_ = false;
  int file_error_ = 0;
};

// A rate unit: its text and its divisors, applied one after the other.
struct RateUnit {
  const char* text;
  double divisor;
  double second_divisor;  // 1.0 when the unit has a single division
  double scale(double rate) const { return rate / divisor / second_divisor; }
};

}  // namespace frame
