#include "report/views/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lite_report {
namespace {

[[noreturn]] void cannot_write(int error) {
  throw StandardOutputError(std::string("cannot write standard output: ") + std::strerror(error));
}

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor) : descriptor_(descriptor) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void flush_standard_output(std::ostream& out) {
  // A stream that has failed is not flushed again: a stream that throws would throw its own failure.
  if (out) out.flush();
  if (!out) throw StandardOutputError("cannot write standard output");
}

void DescriptorOutput::write_all(const char* bytes, std::size_t count) {
  written_ = written_ || count > 0;
  while (count > 0) {
    const ssize_t written = write(descriptor_, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) cannot_write(errno);
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void DescriptorOutput::write_buffered() {
  const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
  // The buffer is emptied before the write, so that a failed write is not tried again at the close.
  setp(buffer_, buffer_ + sizeof buffer_);
  write_all(buffer_, count);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type character) {
  write_buffered();
  if (!traits_type::eq_int_type(character, traits_type::eof())) sputc(traits_type::to_char_type(character));
  return traits_type::not_eof(character);
}

std::streamsize DescriptorOutput::xsputn(const char* bytes, std::streamsize count) {
  if (count > epptr() - pptr()) {
    write_buffered();
    if (count >= epptr() - pptr()) {
      write_all(bytes, static_cast<std::size_t>(count));
      return count;
    }
  }
  std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
  pbump(static_cast<int>(count));
  return count;
}

int DescriptorOutput::sync() {
  write_buffered();
  return 0;
}

void DescriptorOutput::close() {
  write_buffered();
  if (written_ && ::close(descriptor_) != 0) cannot_write(errno);
}

}  // namespace lite_report
