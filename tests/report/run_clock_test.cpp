// Reading a result file's local date and zone abbreviation as an instant, under several zones of the storing
// process. Each expected instant is checked by hand and, where a zone shows the abbreviation, against the
// system's date command: that zone shows the expected instant as the local time and abbreviation named.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "command_run.h"
#include "report/fleet/run_clock.h"

namespace lite_report {
namespace {

// What the system's date command shows of `utc` ("YYYY-MM-DD HH:MM:SS") in `zone`, with the abbreviation.
std::string shown_by_date(const std::string& utc, const std::string& zone) {
  std::tm fields{};
  EXPECT_NE(strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &fields), nullptr);
  const std::string command =
      "TZ='" + zone + "' date -d @" + std::to_string(timegm(&fields)) + " '+%Y-%m-%d %H:%M:%S %Z'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::string text = read ? line : "";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct ClockCase {
  const char* name;
  const char* local;
  const char* abbreviation;  // nullptr: the name gives none
  const char* zone;          // --time-zone, or nullptr
  const char* utc;           // the instant, or nullptr where the run is refused
  const char* shown_in;      // a zone whose date shows `utc` as `local` and `abbreviation`, or nullptr
  const char* refusal;       // what the refusal names, where refused
};

const ClockCase clock_cases[] = {
    {"jst", "2026-12-01 09:00:00", "JST", nullptr, "2026-12-01 00:00:00", "Asia/Tokyo", nullptr},
    {"utc", "2026-12-01 03:00:00", "UTC", nullptr, "2026-12-01 03:00:00", "UTC", nullptr},
    {"gmt", "2026-12-01 03:00:00", "GMT", nullptr, "2026-12-01 03:00:00", "GMT", nullptr},
    {"uct", "2026-12-01 03:00:00", "UCT", nullptr, "2026-12-01 03:00:00", nullptr, nullptr},
    {"z", "2026-12-01 03:00:00", "Z", nullptr, "2026-12-01 03:00:00", nullptr, nullptr},
    {"plus_hours", "2026-12-01 09:00:00", "+09", nullptr, "2026-12-01 00:00:00", nullptr, nullptr},
    {"minus_hours", "2026-12-01 09:00:00", "-03", nullptr, "2026-12-01 12:00:00", "America/Sao_Paulo",
     nullptr},
    {"plus_minutes", "2026-12-01 10:00:00", "+0545", nullptr, "2026-12-01 04:15:00", nullptr, nullptr},
    {"minus_minutes", "2026-12-01 10:00:00", "-0330", nullptr, "2026-12-01 13:30:00", nullptr, nullptr},
    {"winter", "2026-12-01 10:00:00", "CET", nullptr, "2026-12-01 09:00:00", "Europe/Berlin", nullptr},
    {"southern_summer", "2026-01-13 10:00:00", "AEDT", nullptr, "2026-01-12 23:00:00", "Australia/Sydney",
     nullptr},
    // The autumn change: the hour from 02:00 is shown twice, first in summer time.
    {"fold_summer", "2026-10-25 02:30:00", "CEST", nullptr, "2026-10-25 00:30:00", "Europe/Berlin", nullptr},
    {"fold_winter", "2026-10-25 02:30:00", "CET", nullptr, "2026-10-25 01:30:00", "Europe/Berlin", nullptr},
    {"fold_summer_in_zone", "2026-10-25 02:30:00", "CEST", "Europe/Berlin", "2026-10-25 00:30:00",
     "Europe/Berlin", nullptr},
    {"fold_winter_in_zone", "2026-10-25 02:30:00", "CET", "Europe/Berlin", "2026-10-25 01:30:00",
     "Europe/Berlin", nullptr},
    // The spring change: Berlin never shows 02:30 that night.
    {"gap_summer_in_zone", "2026-03-29 02:30:00", "CEST", "Europe/Berlin", nullptr, nullptr, "CEST"},
    {"gap_winter_in_zone", "2026-03-29 02:30:00", "CET", "Europe/Berlin", nullptr, nullptr, "CET"},
    // Zones of different offsets share these.
    {"ambiguous_cst", "2026-12-01 10:00:00", "CST", nullptr, nullptr, nullptr, "CST"},
    {"ambiguous_ist", "2026-12-01 10:00:00", "IST", nullptr, nullptr, nullptr, "IST"},
    {"cst_in_chicago", "2026-12-01 10:00:00", "CST", "America/Chicago", "2026-12-01 16:00:00",
     "America/Chicago", nullptr},
    {"cst_in_shanghai", "2026-12-01 10:00:00", "CST", "Asia/Shanghai", "2026-12-01 02:00:00", "Asia/Shanghai",
     nullptr},
    {"ist_in_kolkata", "2026-12-01 10:00:00", "IST", "Asia/Kolkata", "2026-12-01 04:30:00", "Asia/Kolkata",
     nullptr},
    {"unknown", "2026-12-01 10:00:00", "XQZ", nullptr, nullptr, nullptr, "XQZ"},
    {"not_the_zones", "2026-12-01 10:00:00", "CET", "Asia/Tokyo", nullptr, nullptr, "Asia/Tokyo"},
    {"no_abbreviation_in_zone", "2026-12-01 09:00:00", nullptr, "Asia/Tokyo", "2026-12-01 00:00:00",
     "Asia/Tokyo", nullptr},
};

// The zones the storing process runs in: none of them shows CST or IST, so that the refusals stand.
const char* const storing_zones[] = {"UTC", "Asia/Tokyo", "Europe/Berlin", "Pacific/Kiritimati"};

class RunClock : public testing::TestWithParam<std::tuple<ClockCase, const char*>> {};

TEST_P(RunClock, ReadsTheLocalTimeAsTheInstantItNames) {
  const ClockCase& clock = std::get<0>(GetParam());
  const ZoneSetting storing(std::get<1>(GetParam()));
  const std::optional<std::string> abbreviation =
      clock.abbreviation ? std::optional<std::string>(clock.abbreviation) : std::nullopt;
  const std::optional<std::string> zone = clock.zone ? std::optional<std::string>(clock.zone) : std::nullopt;
  if (clock.utc == nullptr) {
    try {
      const RunTime read = run_time_of_local(clock.local, abbreviation, zone);
      ADD_FAILURE() << "read as " << read.utc;
    } catch (const ZoneUnresolved& error) {
      EXPECT_NE(std::string(error.what()).find(clock.refusal), std::string::npos) << error.what();
      if (!zone) {
        EXPECT_NE(std::string(error.what()).find("--time-zone"), std::string::npos) << error.what();
      }
    }
    return;
  }
  const RunTime read = run_time_of_local(clock.local, abbreviation, zone);
  EXPECT_EQ(read.utc, clock.utc);
  EXPECT_EQ(read.local, clock.local);
  if (clock.shown_in != nullptr) {
    EXPECT_EQ(shown_by_date(clock.utc, clock.shown_in),
              std::string(clock.local) + " " + (clock.abbreviation ? clock.abbreviation : "JST"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RunClock,
                         testing::Combine(testing::ValuesIn(clock_cases), testing::ValuesIn(storing_zones)),
                         [](const auto& test) {
                           std::string zone = std::get<1>(test.param);
                           for (char& c : zone)
                             if (c == '/') c = '_';
                           return std::string(std::get<0>(test.param).name) + "_under_" + zone;
                         });

// The storing machine's own zone comes before the search: in Chicago CST is Chicago's.
TEST(RunClockOwnZone, AnAbbreviationOfTheStoringZoneIsRead) {
  const ZoneSetting storing("America/Chicago");
  EXPECT_EQ(run_time_of_local("2026-12-01 10:00:00", std::string("CST"), std::nullopt).utc,
            "2026-12-01 16:00:00");
  const ZoneSetting in_shanghai("Asia/Shanghai");
  EXPECT_EQ(run_time_of_local("2026-12-01 10:00:00", std::string("CST"), std::nullopt).utc,
            "2026-12-01 02:00:00");
}

// A file's modification time is an instant already: its local time is the storing zone's.
TEST(RunClockOwnZone, AMachineTimeIsTheInstantAndItsLocalTime) {
  const ZoneSetting storing("Asia/Tokyo");
  const RunTime time = machine_run_time(1796083200);  // 2026-12-01 00:00:00 UTC
  EXPECT_EQ(time.utc, "2026-12-01 00:00:00");
  EXPECT_EQ(time.local, "2026-12-01 09:00:00");
}

struct ZoneNameCase {
  const char* name;
  bool taken;
};

const ZoneNameCase zone_name_cases[] = {
    {"Asia/Tokyo", true},
    {"Europe/Berlin", true},
    {"UTC", true},
    {"America/Argentina/Salta", true},
    {"", false},
    {"Asia/Nowhere", false},
    {"../../../etc/passwd", false},
    {"/usr/share/zoneinfo/UTC", false},
    {"Asia/../Asia/Tokyo", false},
    {"Asia/Tokyo/", false},
    {"zone.tab", false},
    {"Asia", false},
    {"Asia/Tokyo;rm", false},
};

TEST(ZoneName, NamesAZoneFileInsideTheZoneDatabase) {
  for (const ZoneNameCase& entry : zone_name_cases)
    EXPECT_EQ(is_zone_name(entry.name), entry.taken) << entry.name;
}

}  // namespace
}  // namespace lite_report
