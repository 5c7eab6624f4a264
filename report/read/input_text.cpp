#include "report/read/input_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/read/parse_error.h"
#include "report/read/server_uri.h"

namespace lite_report {
namespace {

// 64 KiB per read; the buffer lives on the stack of each reader.
constexpr std::size_t chunk_bytes = 65536;

[[noreturn]] void unreadable(const std::string& source, int error) {
  throw ParseError(source, 0, "a readable file", std::strerror(error));
}

void refuse_when_too_large(const std::string& text, const std::string& source) {
  if (text.size() > largest_report_bytes) {
    throw ParseError(source, 0, "a report of at most " + std::to_string(largest_report_bytes) + " bytes",
                     "a larger file");
  }
}

// Closes the descriptor whichever way reading ends.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

InputText read_input_file(const std::string& path) {
  // A server URI is refused before any open, and the message names it through masked_operand
  // rather than as typed.
  if (is_server_uri(path)) {
    throw ParseError(masked_operand(path), 0, "a result file or console log", "a database server's URI");
  }
  OpenFile file(path);
  if (file.descriptor() < 0) unreadable(path, errno);
  InputText input;
  // Taken from the descriptor, not the path, so it names the file actually read even if the path
  // is renamed or replaced afterwards.
  input.identity = identity_of_descriptor(file.descriptor());
  char chunk[chunk_bytes];
  for (;;) {
    const ssize_t count = read(file.descriptor(), chunk, sizeof chunk);
    // A read interrupted by a signal is simply repeated.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) unreadable(path, errno);
    if (count == 0) return input;
    input.text.append(chunk, static_cast<std::size_t>(count));
    // Checked after each chunk, so at most one chunk beyond the limit is held before the error.
    refuse_when_too_large(input.text, path);
  }
}

std::string read_input_stream(std::istream& in, const std::string& source) {
  std::string text;
  char chunk[chunk_bytes];
  // The last, short read fails but still sets gcount, so the loop keeps going while gcount is
  // above zero and appends that tail; it ends when a read takes nothing at all.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    refuse_when_too_large(text, source);
  }
  // Only bad() counts as an error; eof and fail are how every read here ends.
  if (in.bad()) throw ParseError(source, 0, "a readable stream", "an error while reading it");
  return text;
}

}  // namespace lite_report
