#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/report_layout.h"
#include "report/name_info.h"
#include "report/number_text.h"

namespace lite_report {
namespace {

struct NumberCase {
  const char* text;
  bool accepted;
  double value;
};

class DoubleText : public testing::TestWithParam<NumberCase> {};

TEST_P(DoubleText, ReadsOnlyWhatTheStreamsWrite) {
  const NumberCase& number = GetParam();
  auto value = parse_double_text(number.text);
  ASSERT_EQ(value.has_value(), number.accepted) << number.text;
  if (!number.accepted) return;
  if (std::isnan(number.value)) {
    EXPECT_TRUE(std::isnan(*value));
  } else {
    EXPECT_EQ(*value, number.value);
  }
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleText,
    testing::Values(NumberCase{"53.6871", true, 53.6871}, NumberCase{"1.23457e+06", true, 1.23457e+06},
                    NumberCase{"1.23456e-05", true, 1.23456e-05}, NumberCase{"0", true, 0},
                    NumberCase{"-2.5", true, -2.5}, NumberCase{"1e+06", true, 1e6},
                    NumberCase{"inf", true, inf}, NumberCase{"-inf", true, -inf},
                    NumberCase{"nan", true, nan_value}, NumberCase{"-nan", true, nan_value},
                    NumberCase{"", false, 0}, NumberCase{" 1", false, 0}, NumberCase{"1 ", false, 0},
                    NumberCase{"+1", false, 0}, NumberCase{"1.", false, 0}, NumberCase{".5", false, 0},
                    NumberCase{"0x10", false, 0}, NumberCase{"infinity", false, 0},
                    NumberCase{"1e5", false, 0}, NumberCase{"1e+", false, 0}, NumberCase{"1e+400", false, 0},
                    NumberCase{"1,5", false, 0}, NumberCase{"nan(1)", false, 0}, NumberCase{"-", false, 0},
                    NumberCase{"12.3.4", false, 0}));

TEST(CountText, ReadsPlainDecimalIntsOnly) {
  EXPECT_EQ(parse_count_text("4"), 4);
  EXPECT_EQ(parse_count_text("0"), 0);
  EXPECT_EQ(parse_count_text("512"), 512);
  for (const char* refused : {"", "-1", "+1", "4x", " 4", "99999999999", "1e3"}) {
    EXPECT_FALSE(parse_count_text(refused).has_value()) << refused;
  }
}

TEST(DoubleText, WritesWhatItReads) {
  EXPECT_EQ(parse_double_text(format_double(inf)), inf);
  for (double value : {53.687091, 2.5, 100.0, 1234567.0, 0.000123456, 0.0000123456, 0.0}) {
    auto read_back = parse_double_text(format_double(value));
    ASSERT_TRUE(read_back.has_value()) << format_double(value);
    EXPECT_NEAR(*read_back, value, std::abs(value) * 1e-5) << format_double(value);
  }
}

struct NameCase {
  const char* label;
  std::string name;
  const char* pattern;
  bool fits;
  const char* zone;
  const char* date;
  const char* host;
};

class NameInfoCases : public testing::TestWithParam<NameCase> {};

TEST_P(NameInfoCases, ReadsZoneDateAndHostFromTheName) {
  const NameCase& name = GetParam();
  NameInfo info = read_name_info(name.name, name.pattern);
  ASSERT_EQ(info.date.has_value(), name.fits);
  ASSERT_EQ(info.time_zone.has_value(), name.fits);
  ASSERT_EQ(info.coordinator_host.has_value(), name.fits);
  if (!name.fits) return;
  EXPECT_EQ(*info.time_zone, name.zone);
  EXPECT_EQ(*info.date, name.date);
  EXPECT_EQ(*info.coordinator_host, name.host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameInfoCases,
    testing::Values(
        NameCase{"processors",
                 "results_processors_lite_mac_clusters @ UTC time Tue Dec 15 04:16:25 2026\n @ vm.txt",
                 layout::processors_lite.result_file_pattern, true, "UTC", "Tue Dec 15 04:16:25 2026", "vm"},
        NameCase{"memory",
                 "results_memory_lite_mac_clusters CET time Mon Mar  2 09:15:07 2026\n @ node-0.lan.txt",
                 layout::memory_lite.result_file_pattern, true, "CET", "Mon Mar  2 09:15:07 2026", "node-0.lan"},
        NameCase{"host with blanks and at signs",
                 "results_memory_lite_mac_clusters UTC time Tue Dec 15 04:16:25 2026\n @ a @ b.txt",
                 layout::memory_lite.result_file_pattern, true, "UTC", "Tue Dec 15 04:16:25 2026", "a @ b"},
        NameCase{"renamed", "run1.txt", layout::processors_lite.result_file_pattern, false, "", "", ""},
        NameCase{"the other program's name",
                 "results_memory_lite_mac_clusters UTC time Tue Dec 15 04:16:25 2026\n @ vm.txt",
                 layout::processors_lite.result_file_pattern, false, "", "", ""},
        NameCase{"newline lost",
                 "results_processors_lite_mac_clusters @ UTC time Tue Dec 15 04:16:25 2026 @ vm.txt",
                 layout::processors_lite.result_file_pattern, false, "", "", ""},
        NameCase{"ending lost",
                 "results_processors_lite_mac_clusters @ UTC time Tue Dec 15 04:16:25 2026\n @ vm",
                 layout::processors_lite.result_file_pattern, false, "", "", ""}),
    [](const testing::TestParamInfo<NameCase>& info) {
      std::string name = info.param.label;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(BaseName, TakesTheLastComponent) {
  EXPECT_EQ(base_name("/a/b/results x\n @ h.txt"), "results x\n @ h.txt");
  EXPECT_EQ(base_name("plain.txt"), "plain.txt");
  EXPECT_EQ(base_name("dir/"), "");
}

}  // namespace
}  // namespace lite_report
