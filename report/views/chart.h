// What the SVG plot of one run and the fleet page's charts share: the round step of a rate axis.
#pragma once

namespace lite_report {

// The step between the ticks of an axis from 0 to `span` (above 0): 1, 2 or 5 times a power of
// ten, the smallest that divides `span` into at most five parts.
double round_step(double span);

}  // namespace lite_report
