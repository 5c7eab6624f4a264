// A report states figures about its workers (their sum, the improvement over the single-thread run, the
// mean per worker) that the program computed from the same rates its worker lines print. Figures that
// disagree with those lines by more than the report's rounding to six significant digits explains were
// edited or damaged; the reader refuses such a report rather than let `check` or `compare` trust it.
#pragma once

#include <vector>

namespace lite_report {

// A value computed from printed numbers, and how far the true value may lie from it because each of those
// numbers was rounded to six significant digits.
struct Bounded {
  double value = 0;
  double error = 0;
};

// A number as the report prints it: its error is half a unit in its sixth significant digit.
Bounded printed_number(double printed);
// A count, exact.
Bounded exact_number(double value);

Bounded sum_of(const std::vector<Bounded>& terms);
Bounded quotient_of(const Bounded& numerator, const Bounded& denominator);

// Whether a stated (printed) figure can be the rounded form of `computed`. Infinities agree with the same
// infinity, or with a finite value that the rounding could carry past the largest double; nan agrees only
// with nan.
bool stated_figure_agrees(double stated, const Bounded& computed);

}  // namespace lite_report
