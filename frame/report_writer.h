// How the coordinator writes its report: lines in small groups, each group wholly to the console and then
// wholly to the result file, every line ended with a newline and a flush, numbers in the streams' default
// format (six significant digits, general notation).
#pragma once

#include <ostream>

#include "layout/report_layout.h"

namespace frame {

using layout::Stream;

// Writes one report line: the items one after another, then a newline and a flush.
template <class... Items>
void put_line(std::ostream& out, const Items&... items) {
  (out << ... << items) << std::endl;
}

class ReportWriter {
 public:
  ReportWriter(std::ostream& console, std::ostream& file) : console_(console), file_(file) {}
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // A group: `write(out, stream)` puts its lines on `out`; it is called for the console, then for the file.
  template <class Write>
  void group(Write&& write) {
    write(console_, Stream::console_log);
    write(file_, Stream::result_file);
    note_file_state();
  }

  // A group of one line, the same on both streams.
  template <class... Items>
  void line(const Items&... items) {
    group([&](std::ostream& out, Stream) { put_line(out, items...); });
  }

  void empty() { line(); }
  // `count` empty lines, each a group of its own.
  void empty_lines(int count) {
    for (int i = 0; i < count; ++i) empty();
  }

  // 0 while every line reached the result file; otherwise the errno of the first failed write.
  int file_error() const { return file_error_; }
  bool file_failed() const { return file_failed_; }

  // The result file was never opened, or failed: remembers the first reason.
  void mark_file_failed(int error);

 private:
  void note_file_state();

  std::ostream& console_;
  std::ostream& file_;
  bool file_failed_ = false;
  int file_error_ = 0;
};

}  // namespace frame
