// The banner: the title, the notice and the support line on the console, the file's own title line, and
// the process count the report stands for.
#include <iostream>

#include "frame/bench_frame.h"

namespace frame {

namespace {

// Says once how many ranks sit the run out when more processes run than the cap counts.
void say_ranks_sitting_out(const Run& run) {
  if (run.nproc <= run.cap) return;
  const int sitting_out = run.nproc - run.cap;
  std::cerr << run.program_name << ": " << sitting_out << " of " << run.nproc
            << " ranks sat out: this benchmark counts at most " << run.cap << " processes, so ranks "
            << run.cap << " and up ran no workload" << std::endl;
}

}  // namespace

void write_banner(const Run& run, Output& output) {
  say_ranks_sitting_out(run);
  const ProgramLayout& program = run.program;
  std::ostream& console = std::cout;
  put_line(console);
  put_line(console, program.title.console);
  put_line(console, texts::notice);
  put_line(console, texts::support_label, texts::support_contact);
  for (int i = 0; i < program.banner_gap; ++i) put_line(console);
  put_line(console, texts::threads, run.counted());
  put_line(console);

  output.report.group([&](std::ostream& out, Stream stream) {
    if (stream == Stream::console_log) return;
    put_line(out, program.title.file);
    put_line(out);
    put_line(out, texts::threads, run.counted());
    put_line(out);
  });
}

}  // namespace frame
