/*
 * Counts the kernels' calls to the math functions, the 128-bit integer conversions and sprintf,
 * which the linker sends here. Each wrapper raises its counter, keeps the latest operand where one
 * is tracked, and returns the library's own result. All state sits in file-local variables that
 * the accessors read. reset_library_calls clears everything, and record_int128_to_double lends a
 * vector that collects each converted value until the next reset.
 */
#include "call_counters.h"

#include <cstdarg>
#include <cstdio>

namespace {

LibraryCalls counted_calls;
std::array<CapturedFormatting, captured_formatting_capacity> captured;
LatestOperands latest;
// Borrowed, not owned; while null, conversions are counted but their values are not collected.
std::vector<__int128>* converted_values = nullptr;

}  // namespace

const LibraryCalls& library_calls() { return counted_calls; }

const std::array<CapturedFormatting, captured_formatting_capacity>& captured_formatting() { return captured; }

const LatestOperands& latest_operands() { return latest; }

void record_int128_to_double(std::vector<__int128>* values) { converted_values = values; }

void reset_library_calls() {
  counted_calls = LibraryCalls{};
  captured = {};
  latest = LatestOperands{};
  // Forgetting the lent vector stops later conversions from being pushed into it.
  converted_values = nullptr;
}

// The linker sends the kernels' calls here (--wrap=NAME turns a reference to NAME into __wrap_NAME and
// makes __real_NAME the original).
extern "C" {

long double __real_powl(long double base, long double exponent);
double __real_pow(double base, double exponent);
double __real_sin(double argument);
double __real_log(double argument);
double __real___floattidf(__int128 value);
__int128 __real___fixdfti(double value);

long double __wrap_powl(long double base, long double exponent) {
  ++counted_calls.powl;
  latest.powl_exponent = exponent;
  return __real_powl(base, exponent);
}

double __wrap_pow(double base, double exponent) {
  ++counted_calls.pow;
  latest.pow_exponent = exponent;
  return __real_pow(base, exponent);
}

double __wrap_sin(double argument) {
  ++counted_calls.sin;
  return __real_sin(argument);
}

double __wrap_log(double argument) {
  ++counted_calls.log;
  latest.log_argument = argument;
  return __real_log(argument);
}

double __wrap___floattidf(__int128 value) {
  ++counted_calls.int128_to_double;
  if (converted_values != nullptr) converted_values->push_back(value);
  return __real___floattidf(value);
}

__int128 __wrap___fixdfti(double value) {
  ++counted_calls.double_to_int128;
  return __real___fixdfti(value);
}

// A variadic call cannot be forwarded to __real_sprintf, so the wrapper formats with vsprintf itself.
int __wrap_sprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsprintf(buffer, format, arguments);
  va_end(arguments);
  // The running count picks the slot, so the third call fills slot 2; calls past the capacity are
  // counted but not captured.
  if (counted_calls.sprintf < captured.size()) {
    captured[counted_calls.sprintf] = CapturedFormatting{format, buffer, buffer};
  }
  ++counted_calls.sprintf;
  return length;
}

}  // extern "C"
