// Standard output as lite_report writes it: through a buffer of its own on the descriptor, so that every
// failed write and the final close are seen with their reason. A command whose output is cut (a full disk,
// /dev/full, a closed descriptor) stops with that reason and exit status 2 instead of ending well.
#pragma once

#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace lite_report {

// A write to standard output failed; the text names the reason ("cannot write standard output: No space
// left on device").
class StandardOutputError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Flushes `out`; throws StandardOutputError where that failed, or an earlier write did (a stream that
// keeps its failure as badbit instead of throwing it).
void flush_standard_output(std::ostream& out);

// Throws StandardOutputError from a failed write, which the stream hands on where its exception mask
// holds badbit, and otherwise turns into badbit.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int descriptor);
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Writes what is buffered and closes the descriptor where anything was written to it; throws
  // StandardOutputError when either fails, as a file system may report a lost write only at the close.
  void close();

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  void write_buffered();
  void write_all(const char* bytes, std::size_t count);

  int descriptor_;
  bool written_ = false;
  char buffer_[1 << 16];
};

}  // namespace lite_report
