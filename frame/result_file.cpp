// Naming, opening and closing the coordinator's result file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"

namespace frame {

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

std::string compose_filepath(const char* directory, const char* file_name) {
  return std::string(directory != nullptr ? directory : ".") + "/" + file_name;
}

std::string one_line(const std::string& text) {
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

void open_result_file(const char* pattern) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  const std::string name = compose_result_file_name(pattern, local->tm_zone, std::asctime(local), proc_name);
  // The name always fits: the pattern, a zone abbreviation, 25 date characters and a processor name of
  // at most 255 characters stay far below the room of resultfile.
  std::snprintf(resultfile, sizeof resultfile, "%s", name.c_str());
  errno = 0;
  fout.open(resultfile, std::ios::out | std::ios::trunc);
  if (!fout.is_open()) {
    const int error = errno;
    report().mark_file_failed(error);
    std::cerr << program_name() << ": cannot create the result file \"" << one_line(resultfile)
              << "\": " << std::strerror(error) << std::endl;
  }
}

namespace {

void say_results_not_saved() {
  std::cerr << program_name() << ": the results could not be saved in \"" << one_line(filepath)
            << "\": " << std::strerror(report().file_error()) << std::endl;
}

void close_result_file() {
  if (fout.is_open()) {
    errno = 0;
    fout.close();
    if (fout.fail()) report().mark_file_failed(errno);
  }
}

}  // namespace

// The file's closing lines are written and the file closed before the console's, so that the console
// claims the results were saved only for a file that was written in full.
void write_closing(ClosingLayout layout) {
  filepath = compose_filepath(newbuffer, resultfile);
  if (layout == ClosingLayout::processors) {
    put_line(fout);
    put_line(fout);
  }
  if (!fout.good()) report().mark_file_failed(errno);
  close_result_file();

  const bool saved = !report().file_failed();
  if (layout == ClosingLayout::processors) put_line(std::cout);
  if (saved) {
    put_line(std::cout, texts::saved_at, filepath);
  } else {
    say_results_not_saved();
  }
  put_line(std::cout);
  if (layout == ClosingLayout::processors) {
    put_line(std::cout);
    put_line(std::cout);
  }
  put_line(std::cout, texts::press_enter);
}

void wait_for_enter() {
  std::fflush(stdin);
  std::cin.get();
}

}  // namespace frame
