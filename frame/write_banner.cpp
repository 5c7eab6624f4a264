#include <iostream>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"

namespace frame {

namespace {

// Lowers the coordinator's process count to the cap and says once how many ranks sit the run out.
void cap_process_count() {
  if (nproc <= process_cap) return;
  const int sitting_out = nproc - process_cap;
  std::cerr << program_name() << ": " << sitting_out << " of " << nproc
            << " ranks sat out: this benchmark counts at most " << process_cap
            << " processes, so ranks " << process_cap << " and up ran no workload" << std::endl;
  nproc = process_cap;
}

}  // namespace

void write_banner(const char* console_title, const char* file_title, int gap) {
  cap_process_count();
  std::ostream& console = std::cout;
  put_line(console);
  put_line(console, console_title);
  put_line(console, texts::notice);
  put_line(console, texts::support_label, texts::support_contact);
  for (int i = 0; i < gap; ++i) put_line(console);
  put_line(console, texts::threads, nproc);
  put_line(console);

  report().group([&](std::ostream& out, Stream stream) {
    if (stream == Stream::console) return;
    put_line(out, file_title);
    put_line(out);
    put_line(out, texts::threads, nproc);
    put_line(out);
  });
}

}  // namespace frame
