#include "run_event_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace run_event_log {

namespace {

// Fixed room, so that noting a line never asks the free store for anything: the log is fed from inside
// operator new itself.
constexpr std::size_t line_capacity = 160;
constexpr std::size_t log_capacity = 8192;

char lines[log_capacity][line_capacity];
std::size_t used = 0;
std::size_t dropped = 0;

// The kernel whose window is open, and what it asked of the free store so far.
const char* open_kernel = nullptr;
std::size_t kernel_new = 0;
std::size_t kernel_new_array = 0;
std::size_t kernel_delete = 0;
std::size_t kernel_delete_array = 0;

// MPI libraries run threads of their own; only the plan's thread is logged. Each thread asks the
// system once: the free store is used millions of times in a memory kernel.
bool on_main_thread() {
  static thread_local int main_thread = -1;
  if (main_thread < 0) main_thread = syscall(SYS_gettid) == getpid() ? 1 : 0;
  return main_thread == 1;
}

void add_line(const char* format, std::va_list items) {
  if (used == log_capacity) {
    ++dropped;
    return;
  }
  std::vsnprintf(lines[used], line_capacity, format, items);
  // A polled wait repeats as often as the timing makes it: a repeat of the line before is not kept.
  if (used > 0 && std::strcmp(lines[used], "wait") == 0 && std::strcmp(lines[used - 1], "wait") == 0) return;
  ++used;
}

void add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void add(const char* format, ...) {
  std::va_list items;
  va_start(items, format);
  add_line(format, items);
  va_end(items);
}

}  // namespace

void note(const char* format, ...) {
  if (!on_main_thread()) return;
  std::va_list items;
  va_start(items, format);
  add_line(format, items);
  va_end(items);
}

void clock_read() {
  if (!on_main_thread()) return;
  if (open_kernel != nullptr) {
    add("kernel %s new=%zu new[]=%zu delete=%zu delete[]=%zu", open_kernel, kernel_new, kernel_new_array,
        kernel_delete, kernel_delete_array);
    open_kernel = nullptr;
  }
  add("clock");
}

void kernel_entered(const char* kernel) {
  if (!on_main_thread()) return;
  open_kernel = kernel;
  kernel_new = kernel_new_array = kernel_delete = kernel_delete_array = 0;
}

void free_store(const char* form, std::size_t size) {
  if (!on_main_thread()) return;
  if (open_kernel == nullptr) {
    add("%s %zu", form, size);
  } else if (std::strcmp(form, "new") == 0) {
    ++kernel_new;
  } else if (std::strcmp(form, "new[]") == 0) {
    ++kernel_new_array;
  } else if (std::strcmp(form, "delete") == 0) {
    ++kernel_delete;
  } else {
    ++kernel_delete_array;
  }
}

void write(int rank) {
  const std::string name = file_name(rank);
  std::FILE* out = std::fopen(name.c_str(), "w");
  bool written = out != nullptr;
  for (std::size_t i = 0; written && i < used; ++i) written = std::fprintf(out, "%s\n", lines[i]) >= 0;
  if (written && dropped != 0) written = std::fprintf(out, "log full: %zu lines dropped\n", dropped) >= 0;
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::fprintf(stderr, "cannot write the run's event log %s\n", name.c_str());
}

}  // namespace run_event_log
