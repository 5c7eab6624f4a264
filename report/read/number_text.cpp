#include "report/read/number_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace lite_report {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from `pos`; returns how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos - start;
}

// The shapes the default form can take: -?(inf|nan|D+(.D+)?(e[+-]D+)?). Checked before conversion so
// that forms the streams never write (hex, "infinity", "1.", ".5", "+1") are refused.
bool has_stream_shape(std::string_view text) {
  std::size_t pos = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::string_view body = text.substr(pos);
  if (body == "inf" || body == "nan") return true;
  if (skip_digits(text, pos) == 0) return false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (skip_digits(text, pos) == 0) return false;
  }
  if (pos < text.size() && text[pos] == 'e') {
    ++pos;
    if (pos == text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    ++pos;
    if (skip_digits(text, pos) == 0) return false;
  }
  return pos == text.size();
}

}  // namespace

std::optional<double> parse_double_text(std::string_view text) {
  if (!has_stream_shape(text)) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> parse_count_text(std::string_view text) {
  if (text.empty() || !is_digit(text[0])) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// printf's %g is the stream's default form (the streams format through it in the C locale), without the
// cost of a stream for every number.
std::string exact_double_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string format_double(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string percent_text(double percent, PercentStyle style) {
  const char* sign = style.space_before_sign ? " %" : "%";
  if (style.digits == PercentDigits::default_form) return format_double(percent) + sign;
  // Sized by a first pass: a change of many orders of magnitude has as many digits before the point.
  const int length = std::snprintf(nullptr, 0, "%+.1f%s", percent, sign);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%+.1f%s", percent, sign);
  return text;
}

}  // namespace lite_report
