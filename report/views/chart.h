// What the SVG plot of one run and the fleet page's charts share: their colours and the round step of a
// rate axis.
#pragma once

namespace lite_report {

// The colours of both charts, named once so that a colour means the same on each: red marks what is slow
// or drifts, green the median and what is well, orange the single thread; the fleet page gives its
// drifting hosts these and the others in turn.
namespace chart_colour {
inline constexpr char red[] = "#d9412b";
inline constexpr char green[] = "#2a9d55";
inline constexpr char orange[] = "#e08a1e";
inline constexpr char purple[] = "#7b3fa8";
inline constexpr char teal[] = "#1b7f9a";
inline constexpr char pink[] = "#b5488a";
inline constexpr char brown[] = "#8c6d31";
inline constexpr char blue[] = "#2f5fb3";
inline constexpr char steel_blue[] = "#4a7ab5";
inline constexpr char grid_grey[] = "#e4e4e4";
}  // namespace chart_colour

// The step between the ticks of an axis from 0 to `span` (above 0): 1, 2 or 5 times a power of ten, the
// smallest that divides `span` into at most five parts.
double round_step(double span);

}  // namespace lite_report
