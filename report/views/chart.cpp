#include "report/views/chart.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace lite_report {

std::string CoordinateForm::operator()(double value) const {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void horizontal_line(std::ostream& out, CoordinateForm coordinate, double left, double right, double y,
                     std::string_view attributes) {
  out << "<line x1=\"" << left << "\" x2=\"" << right << "\" y1=\"" << coordinate(y) << "\" y2=\""
      << coordinate(y) << "\" " << attributes << "/>";
}

// The parts are counted as span ÷ step, rounded once. A span within a rounding of five steps counts as five
// parts and keeps the step, where comparing the step with span ÷ 5 would take the next larger one: so a
// span of five steps in decimals keeps its step when the step as a double lies a little below its decimal
// value (1e-22 over steps of 2e-23, 2.5e30 over steps of 5e29).
double round_step(double span) {
  constexpr double most_parts = 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(span / most_parts)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (span / (factor * magnitude) <= most_parts) return factor * magnitude;
  }
  return 10 * magnitude;
}

}  // namespace lite_report
