#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdio>

#include "layout/do_not_optimize.h"
#include "processors/kernels.h"
#include "processors/probe_index.h"

namespace {

constexpr std::size_t conversion_buffer_size = 4096;

// Formats into `buffer`, then declares the buffer read, so the call counts as needed although nothing
// ever looks at the text. The format is always one of the literals of the loop below, with its value beside
// it, which the compiler cannot follow into this function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class Value>
void format_into(char (&buffer)[conversion_buffer_size], const char* format, Value value) {
  std::sprintf(buffer, format, value);
  optimiser::do_not_optimize(buffer);
}
#pragma GCC diagnostic pop

}  // namespace

void effective_frequency_worker(std::uint64_t iterations, volatile std::uint64_t& probe_index) {
  char hex_float_text[conversion_buffer_size];
  char decimal_text[conversion_buffer_size];
  char octal_text[conversion_buffer_size];
  char hex_text[conversion_buffer_size];
  const long double widest_double = DBL_MAX;  // widened exactly
  const unsigned long long all_bits_set = ULLONG_MAX;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    processors::write_probe_index(probe_index, i);
    format_into(hex_float_text, "%LA", widest_double);
    format_into(decimal_text, "%llu", all_bits_set);
    format_into(octal_text, "%llo", all_bits_set);
    format_into(hex_text, "%llX", all_bits_set);
  }
}
