/*
 * Reads the three fields of a result file's name back out of the pattern that made that name.
 * literal_pieces cuts the pattern at each "%s" into the literal texts around the fields.
 * read_name_info strips the outer two pieces from the name. It then finds the time zone before the
 * second piece, and the date before the date's end text joined to the third piece; the rest is the
 * host.
 */
#include "report/read/name_info.h"

#include <string>
#include <vector>

#include "layout/report_layout.h"

namespace lite_report {
namespace {

constexpr std::string_view field = "%s";

// A pattern with n fields gives n + 1 pieces, some possibly empty: "r%s_%s.%s" gives "r", "_", "."
// and "".
std::vector<std::string_view> literal_pieces(std::string_view pattern) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = pattern.find(field); at != std::string_view::npos; at = pattern.find(field, start)) {
    pieces.push_back(pattern.substr(start, at - start));
    start = at + field.size();
  }
  pieces.push_back(pattern.substr(start));
  return pieces;
}

bool starts_with(std::string_view text, std::string_view start) {
  // substr clamps its length, so a text shorter than `start` just compares unequal.
  return text.substr(0, start.size()) == start;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// A path with no slash is its own base name; a path ending in '/' gives an empty name.
std::string_view base_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

NameInfo read_name_info(std::string_view file_name, std::string_view pattern) {
  std::vector<std::string_view> pieces = literal_pieces(pattern);
  // The pattern must have exactly three fields; any other count leaves every field absent.
  if (pieces.size() != 4) return {};
  const std::size_t framing = pieces[0].size() + pieces[3].size();
  if (file_name.size() < framing || !starts_with(file_name, pieces[0]) || !ends_with(file_name, pieces[3])) {
    return {};
  }
  std::string_view fields = file_name.substr(pieces[0].size(), file_name.size() - framing);
  // The time zone ends at the first occurrence of the second piece.
  std::size_t zone_end = fields.find(pieces[1]);
  if (zone_end == std::string_view::npos) return {};
  std::string_view after_zone = fields.substr(zone_end + pieces[1].size());
  // The date text keeps its end (a newline), so the date ends where that meets the next literal piece.
  const std::string date_end_marker = layout::result_file_date_end + std::string(pieces[2]);
  // The date ends at the first place where the date's end text meets the third piece. Whatever
  // follows is the host, so a host name that contains the marker still reads whole.
  std::size_t date_end = after_zone.find(date_end_marker);
  if (date_end == std::string_view::npos) return {};
  NameInfo info;
  info.time_zone = std::string(fields.substr(0, zone_end));
  info.date = std::string(after_zone.substr(0, date_end));
  // The host is everything left, and may be empty.
  info.coordinator_host = std::string(after_zone.substr(date_end + date_end_marker.size()));
  return info;
}

}  // namespace lite_report
