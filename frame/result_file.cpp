// Naming, opening and closing the coordinator's result file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"
#include "layout/report_layout.h"

namespace frame {

std::string result_file_date_text(const std::tm& local) {
  // Room for any year an int holds; strftime returns 0 only when the text does not fit.
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, layout::result_file_date, &local);
  return std::string(text, length) + layout::result_file_date_end;
}

// The pattern is a program's result_file_pattern (layout/report_layout.h), a format of three %s that is data
// of the layout table, not a literal here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string compose_result_file_name(const char* pattern, const char* zone, const char* date_text,
                                     const char* processor_name) {
  std::string name(processor_name);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const int length = std::snprintf(nullptr, 0, pattern, zone, date_text, name.c_str());
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), pattern, zone, date_text, name.c_str());
  return std::string(text.data(), static_cast<std::size_t>(length));
}
#pragma GCC diagnostic pop

std::string compose_filepath(const std::string& directory, const std::string& file_name) {
  return directory + "/" + file_name;
}

std::string escape_newlines(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

namespace {

// Creates the file only where none of that name exists yet; returns 0, or why it could not. The name
// changes once a second, so two runs started in the same second in one folder (two jobs sharing a node
// and a folder, or ranks started as separate single-process runs) name the same file: the later one
// must not overwrite or interleave the earlier one's report.
int create_new_file(const std::string& name) {
  const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno;
  ::close(descriptor);
  return 0;
}

}  // namespace

void open_result_file(const Run& run, Output& output) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  output.resultfile = compose_result_file_name(run.program.result_file_pattern, local->tm_zone,
                                               result_file_date_text(*local).c_str(), run.host.c_str());
  int error = create_new_file(output.resultfile);
  if (error == 0) {
    // The file is this run's own and empty: no other run that names it can create it any more.
    errno = 0;
    output.fout.open(output.resultfile, std::ios::out | std::ios::trunc);
    if (!output.fout.is_open()) error = errno;
  }
  if (!output.fout.is_open()) {
    output.report.mark_file_failed(error);
    std::cerr << run.program_name << ": cannot create the result file \""
              << escape_newlines(output.resultfile) << "\": " << std::strerror(error) << std::endl;
  }
}

namespace {

void say_results_not_saved(const Run& run, const Output& output, const std::string& filepath) {
  std::cerr << run.program_name << ": the results could not be saved in \"" << escape_newlines(filepath)
            << "\": " << std::strerror(output.report.file_error()) << std::endl;
}

void close_result_file(Output& output) {
  if (output.fout.is_open()) {
    errno = 0;
    output.fout.close();
    if (output.fout.fail()) output.report.mark_file_failed(errno);
  }
}

void put_empty_lines(std::ostream& out, int count) {
  for (int i = 0; i < count; ++i) put_line(out);
}

}  // namespace

// The file's closing lines are written and the file closed before the console's, so that the console
// claims the results were saved only for a file that was written in full.
void write_closing(const Run& run, Output& output) {
  const layout::ClosingLayout& closing = run.program.closing;
  const std::string filepath = compose_filepath(run.working_directory, output.resultfile);
  put_empty_lines(output.fout, closing.file_empty_lines);
  if (!output.fout.good()) output.report.mark_file_failed(errno);
  close_result_file(output);

  const bool saved = !output.report.file_failed();
  put_empty_lines(std::cout, closing.console_empty_lines_before);
  if (saved) {
    put_line(std::cout, texts::saved_at, filepath);
  } else {
    say_results_not_saved(run, output, filepath);
  }
  put_empty_lines(std::cout, closing.console_empty_lines_after);
  put_line(std::cout, texts::press_enter);
}

void wait_for_enter() {
  std::fflush(stdin);
  std::cin.get();
}

}  // namespace frame
