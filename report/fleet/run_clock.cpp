#include "report/fleet/run_clock.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "report/read/text_form.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

constexpr char time_layout[] = "%Y-%m-%d %H:%M:%S";

std::string text_of(const std::tm& fields) {
  char text[32];
  return std::strftime(text, sizeof text, time_layout, &fields) > 0 ? text : "";
}

std::string utc_text(std::time_t time) {
  std::tm fields{};
  gmtime_r(&time, &fields);
  return text_of(fields);
}

// `local` read as if it were UTC: the seconds of its fields.
std::time_t seconds_of(const std::string& local) {
  std::tm fields{};
  const char* end = strptime(local.c_str(), time_layout, &fields);
  if (end == nullptr || *end != '\0') throw ZoneUnresolved("no date and time: " + printable(local));
  return timegm(&fields);
}

fs::path zone_directory() {
  const char* directory = std::getenv("TZDIR");
  return directory != nullptr && *directory != '\0' ? fs::path(directory) : fs::path("/usr/share/zoneinfo");
}

bool is_zone_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  return file.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "TZif";
}

// Reads local times in zone `name` (a zone file's name, or absent: this machine's zone) for as long as it
// lives; the process's own zone comes back after.
class ZoneInEffect {
 public:
  explicit ZoneInEffect(const std::optional<std::string>& name) : switched_(name.has_value()) {
    if (!switched_) {
      tzset();
      return;
    }
    const char* saved = std::getenv("TZ");
    had_saved_ = saved != nullptr;
    if (had_saved_) saved_ = saved;
    if (setenv("TZ", (":" + *name).c_str(), 1) != 0) throw ZoneUnresolved("cannot read the zone " + *name);
    tzset();
  }
  ~ZoneInEffect() {
    if (!switched_) return;
    // The process's own value goes back; a failure leaves the named zone, which only the reading of
    // later runs' names could notice, and those read their zone anew.
    if (had_saved_)
      static_cast<void>(setenv("TZ", saved_.c_str(), 1));
    else
      static_cast<void>(unsetenv("TZ"));
    tzset();
  }
  ZoneInEffect(const ZoneInEffect&) = delete;
  ZoneInEffect& operator=(const ZoneInEffect&) = delete;

 private:
  bool switched_;
  bool had_saved_ = false;
  std::string saved_;
};

// The offsets from UTC at which the zone in effect shows `local` (as seconds_of gives it) under
// `abbreviation` (any, where absent), the larger first: none in the spring gap, two at the autumn change.
std::vector<long> readings(std::time_t local, const std::optional<std::string>& abbreviation) {
  std::set<long> offsets;
  // The offsets in effect within two days either side: a zone changes its offset at most once in them.
  for (int day = -2; day <= 2; ++day) {
    const std::time_t near = local + static_cast<std::time_t>(day) * 24 * 60 * 60;
    std::tm fields{};
    localtime_r(&near, &fields);
    offsets.insert(fields.tm_gmtoff);
  }
  std::vector<long> found;
  for (auto offset = offsets.rbegin(); offset != offsets.rend(); ++offset) {
    const std::time_t instant = local - *offset;
    std::tm fields{};
    localtime_r(&instant, &fields);
    if (abbreviation && (fields.tm_zone == nullptr || *abbreviation != fields.tm_zone)) continue;
    // timegm rewrites the fields' zone: it is read first.
    if (fields.tm_gmtoff != *offset || timegm(&fields) != local) continue;
    found.push_back(*offset);
  }
  return found;
}

// "+09", "-03", "+0545", "-0330": the offset east of UTC, else absent.
std::optional<long> numeric_offset(const std::string& abbreviation) {
  const std::size_t length = abbreviation.size();
  if ((length != 3 && length != 5) || (abbreviation[0] != '+' && abbreviation[0] != '-')) return std::nullopt;
  if (!std::all_of(abbreviation.begin() + 1, abbreviation.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const long hours = std::stol(abbreviation.substr(1, 2));
  const long minutes = length == 5 ? std::stol(abbreviation.substr(3, 2)) : 0;
  if (hours > 15 || minutes > 59) return std::nullopt;
  const long offset = hours * 3600 + minutes * 60;
  return abbreviation[0] == '-' ? -offset : offset;
}

// The zone files of the zone database, by name in sorted order, with their bytes: a zone whose file does
// not hold an abbreviation's letters never shows it. Read once.
const std::vector<std::pair<std::string, std::string>>& zone_files() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> found;
    const fs::path directory = zone_directory();
    std::error_code error;
    for (fs::recursive_directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().lexically_relative(directory).generic_string();
      // posix/ repeats the zones; right/ counts leap seconds, which local times do not.
      if (entry->is_directory() && (name == "posix" || name == "right")) {
        entry.disable_recursion_pending();
        continue;
      }
      if (!entry->is_regular_file() || !is_zone_file(entry->path())) continue;
      std::ifstream file(entry->path(), std::ios::binary);
      found.emplace_back(name, std::string(std::istreambuf_iterator<char>(file), {}));
    }
    std::sort(found.begin(), found.end());
    return found;
  }();
  return files;
}

ZoneUnresolved ask_for_zone(const std::string& abbreviation, const std::string& local,
                            const std::string& why) {
  return ZoneUnresolved("the zone abbreviation " + printable(abbreviation) + " of " + local + " " + why +
                        ": name the run's zone with --time-zone");
}

// The offset that every zone of the database which shows `local` under `abbreviation` gives.
long offset_by_search(std::time_t seconds, const std::string& local, const std::string& abbreviation) {
  std::set<long> offsets;
  std::vector<std::string> zones;
  for (const auto& [name, bytes] : zone_files()) {
    if (bytes.find(abbreviation) == std::string::npos) continue;
    const ZoneInEffect zone(name);
    for (long offset : readings(seconds, abbreviation)) {
      if (offsets.insert(offset).second) zones.push_back(name);
    }
  }
  if (offsets.empty()) throw ask_for_zone(abbreviation, local, "is no zone's at that time");
  if (offsets.size() > 1) {
    std::string named;
    for (const std::string& zone : zones) named += (named.empty() ? "" : ", ") + zone;
    throw ask_for_zone(abbreviation, local, "names zones of different offsets (" + named + ")");
  }
  return *offsets.begin();
}

}  // namespace

RunTime machine_run_time(std::time_t time) {
  std::tm fields{};
  localtime_r(&time, &fields);
  return {utc_text(time), text_of(fields)};
}

bool is_zone_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '/' || c == '_' || c == '-' || c == '+' || c == '.';
    if (!allowed) return false;
  }
  for (const fs::path& part : fs::path(name)) {
    if (part == "." || part == ".." || part.empty()) return false;
  }
  std::error_code error;
  const fs::path directory = fs::canonical(zone_directory(), error);
  if (error) return false;
  const fs::path file = fs::canonical(directory / name, error);
  if (error) return false;
  // A link inside the directory may lead out of it (localtime, say): the file itself must lie within.
  const auto [inside, rest] = std::mismatch(directory.begin(), directory.end(), file.begin(), file.end());
  return inside == directory.end() && fs::is_regular_file(file, error) && is_zone_file(file);
}

long utc_offset_of(const std::string& local, const std::optional<std::string>& abbreviation,
                   const std::optional<std::string>& zone) {
  const std::time_t seconds = seconds_of(local);
  if (zone || !abbreviation) {
    const ZoneInEffect in_zone(zone);
    const std::vector<long> found = readings(seconds, abbreviation);
    if (!found.empty()) return found.front();
    const std::string in = zone ? "in " + *zone : "in this machine's zone";
    if (!abbreviation) throw ZoneUnresolved("the local time " + local + " is none " + in);
    throw ZoneUnresolved("the zone abbreviation " + printable(*abbreviation) + " of " + local + " is not " +
                         (zone ? *zone + "'s" : "this machine's") + " at that time");
  }
  const std::string& named = *abbreviation;
  if (named == "UTC" || named == "GMT" || named == "UCT" || named == "Z") return 0;
  if (const std::optional<long> offset = numeric_offset(named)) return *offset;
  const ZoneInEffect own_zone(std::nullopt);
  const std::vector<long> own = readings(seconds, named);
  if (!own.empty()) return own.front();
  return offset_by_search(seconds, local, named);
}

RunTime run_time_of_local(const std::string& local, const std::optional<std::string>& abbreviation,
                          const std::optional<std::string>& zone) {
  return {utc_text(seconds_of(local) - utc_offset_of(local, abbreviation, zone)), local};
}

}  // namespace lite_report
