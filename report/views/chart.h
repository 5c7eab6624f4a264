// What the SVG plot of one run and the fleet page's charts share: their colours, the form of a coordinate,
// the line across a plot, and the round step of a rate axis.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace lite_report {

// The colours the plot draws with, named once so that the fleet page takes the same ones: red marks what is
// slow or drifts, green the median and what is well, orange the single thread, steel blue the plot's bars;
// the grid is the same light grey on both.
struct Palette {
  const char* red = "#d9412b";
  const char* green = "#2a9d55";
  const char* orange = "#e08a1e";
  const char* steel_blue = "#4a7ab5";
  const char* grid_grey = "#e4e4e4";
};
inline constexpr Palette chart_palette;

// A coordinate in a chart's markup, in fixed notation with as many decimals as the chart draws to: fine
// enough for the drawing, few enough to keep the markup small. Every value that reaches here is finite.
struct CoordinateForm {
  int decimals;
  std::string operator()(double value) const;
};

// A line across a plot at height `y`, from `left` to `right`, drawn as `attributes` say.
void horizontal_line(std::ostream& out, CoordinateForm coordinate, double left, double right, double y,
                     std::string_view attributes);

// The step between the ticks of an axis from 0 to `span` (above 0): 1, 2 or 5 times a power of ten, the
// smallest that divides `span` into at most five parts.
double round_step(double span);

}  // namespace lite_report
