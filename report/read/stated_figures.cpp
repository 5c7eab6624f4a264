#include "report/read/stated_figures.h"

#include <cmath>
#include <limits>

namespace lite_report {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();
constexpr double largest = std::numeric_limits<double>::max();
// The arithmetic that the program and this check do between printed numbers adds a few roundings of its
// own, and a subnormal result can be off by its smallest step.
constexpr double arithmetic_roundings = 8;
constexpr double subnormal_step = std::numeric_limits<double>::denorm_min();

double half_unit_in_sixth_digit(double printed) {
  if (printed == 0 || !std::isfinite(printed)) return 0;
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(printed))) - 5);
}

// A finite value whose true counterpart, within `error`, could reach past the largest double.
bool may_overflow(double value, double error) { return std::abs(value) + error >= largest * (1 - 1e-5); }

}  // namespace

Bounded printed_number(double printed) { return {printed, half_unit_in_sixth_digit(printed)}; }

Bounded exact_number(double value) { return {value, 0}; }

Bounded sum_of(const std::vector<Bounded>& terms) {
  Bounded sum;
  double magnitude = 0;
  for (const Bounded& term : terms) {
    sum.value += term.value;
    sum.error += term.error;
    magnitude += std::abs(term.value);
  }
  sum.error += arithmetic_roundings * (terms.size() + 1) * epsilon * magnitude;
  return sum;
}

// q = n / d moves by at most (error of n + |q| · error of d) / (|d| − error of d).
Bounded quotient_of(const Bounded& numerator, const Bounded& denominator) {
  Bounded quotient;
  quotient.value = numerator.value / denominator.value;
  const double room = std::abs(denominator.value) - denominator.error;
  quotient.error = room > 0 ? (numerator.error + std::abs(quotient.value) * denominator.error) / room
                            : std::numeric_limits<double>::infinity();
  quotient.error += arithmetic_roundings * epsilon * std::abs(quotient.value);
  return quotient;
}

bool stated_figure_agrees(double stated, const Bounded& computed) {
  if (std::isnan(stated) || std::isnan(computed.value))
    return std::isnan(stated) && std::isnan(computed.value);
  const bool stated_infinite = std::isinf(stated);
  const bool computed_infinite = std::isinf(computed.value);
  if (stated_infinite || computed_infinite) {
    if (std::signbit(stated) != std::signbit(computed.value)) return false;
    if (stated_infinite && computed_infinite) return true;
    return stated_infinite ? may_overflow(computed.value, computed.error)
                           : may_overflow(stated, half_unit_in_sixth_digit(stated));
  }
  const double allowed = computed.error + half_unit_in_sixth_digit(stated) +
                         arithmetic_roundings * epsilon * std::abs(stated) + subnormal_step;
  return std::abs(stated - computed.value) <= allowed;
}

}  // namespace lite_report
