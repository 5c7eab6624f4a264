/*
 * Checks the report reader's text helpers against tables of cases: reading doubles and counts, the
 * round trip through format_double, the percent styles, the zone, date and host read from a result
 * file's name, escaping for display, cutting to a column width, and whether a stated figure fits
 * the bounds its printed inputs allow. Each parameterized suite pairs an input with its expected
 * outcome. The name, printable and agreement suites name each instance after its label, so a
 * failing case shows by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/report_layout.h"
#include "report/read/name_info.h"
#include "report/read/number_text.h"
#include "report/read/stated_figures.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// One input text, whether parse_double_text must accept it, and the double it must yield; the
// value of a refused case is never read.
struct NumberCase {
  const char* text;
  bool accepted;
  double value;
};

class DoubleText : public testing::TestWithParam<NumberCase> {};

// The optional must be set exactly when the case is accepted; a refused case ends the test right
// after that check.
TEST_P(DoubleText, ReadsOnlyWhatTheStreamsWrite) {
  const NumberCase& number = GetParam();
  auto value = parse_double_text(number.text);
  ASSERT_EQ(value.has_value(), number.accepted) << number.text;
  if (!number.accepted) return;
  // NaN compares unequal to itself, so EXPECT_EQ would fail on every NaN case; any NaN passes,
  // which is why "nan" and "-nan" share one expected value.
  if (std::isnan(number.value)) {
    EXPECT_TRUE(std::isnan(*value));
  } else {
    // Exact equality: the parse must give the very double the literal gives, e.g. "53.6871" to
    // 53.6871.
    EXPECT_EQ(*value, number.value);
  }
}

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

// Accepted forms carry at most a leading minus, digits on both sides of any point, and an exponent
// with an explicit sign ("1e+06" passes, "1e5" and "1e+" fail); "inf", "-inf", "nan" and "-nan"
// pass, while blanks, "+", hex, "infinity", "nan(1)", a comma and "1e+400", which lies beyond
// double's range, are refused.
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

// Counts take digits only: no sign, blanks, suffix or exponent, and "99999999999" is refused as
// too large.
TEST(CountText, ReadsPlainDecimalIntsOnly) {
  EXPECT_EQ(parse_count_text("4"), 4);
  EXPECT_EQ(parse_count_text("0"), 0);
  EXPECT_EQ(parse_count_text("512"), 512);
  // Each refused text is printed beside a failure so the case can be found.
  for (const char* refused : {"", "-1", "+1", "4x", " 4", "99999999999", "1e3"}) {
    EXPECT_FALSE(parse_count_text(refused).has_value()) << refused;
  }
}

// format_double keeps only some digits (53.687091 is written shorter), so the read-back value is
// compared within a relative 1e-5.
TEST(DoubleText, WritesWhatItReads) {
  // Infinity is checked on its own, since its tolerance would be infinite and inf minus inf is
  // NaN, which EXPECT_NEAR rejects.
  EXPECT_EQ(parse_double_text(format_double(inf)), inf);
  // For 0.0 the tolerance is zero, so zero must come back exactly.
  for (double value : {53.687091, 2.5, 100.0, 1234567.0, 0.000123456, 0.0000123456, 0.0}) {
    auto read_back = parse_double_text(format_double(value));
    // ASSERT rather than EXPECT so that a failed read stops before the optional is dereferenced.
    ASSERT_TRUE(read_back.has_value()) << format_double(value);
    EXPECT_NEAR(*read_back, value, std::abs(value) * 1e-5) << format_double(value);
  }
}

// The percentages of the reports: a single run's views write the default form right before the sign, the
// fleet a tolerance in that form and a change signed with one decimal, each with a space.
struct PercentCase {
  double percent;
  PercentStyle style;
  const char* text;
};

class PercentText : public testing::TestWithParam<PercentCase> {};

// The whole written text must match, digits, sign and spacing alike.
TEST_P(PercentText, WritesTheDigitsAndTheSignOfItsStyle) {
  EXPECT_EQ(percent_text(GetParam().percent, GetParam().style), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PercentText,
    testing::Values(PercentCase{13.8, run_percent, "13.8%"}, PercentCase{10, run_percent, "10%"},
                    PercentCase{33.33333333, run_percent, "33.3333%"}, PercentCase{inf, run_percent, "inf%"},
                    PercentCase{10, fleet_percent, "10 %"}, PercentCase{2.5, fleet_percent, "2.5 %"},
                    PercentCase{1.25001, fleet_change_percent, "+1.3 %"},
                    PercentCase{-33.3333, fleet_change_percent, "-33.3 %"},
                    PercentCase{-0.04, fleet_change_percent, "-0.0 %"},
                    PercentCase{0, fleet_change_percent, "+0.0 %"},
                    PercentCase{-1e40, fleet_change_percent,
                                "-10000000000000000303786028427003666890752.0 %"},
                    PercentCase{1.2, {PercentDigits::signed_one_decimal, false}, "+1.2%"}));

// A file name, the layout pattern to read it with, whether the name fits that pattern, and the
// zone, date and host it must yield when it fits.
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

// All three optionals must be set or unset together: a name that does not fit yields none of them.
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

// Fitting names hold a newline before " @ " and the host, and end in ".txt"; the host is
// everything in between, blanks and at signs included ("a @ b"). A renamed file, the other
// program's prefix, a lost newline or a lost ".txt" each fit nothing. The processors pattern has "
// @ " before the zone and the memory pattern does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameInfoCases,
    testing::Values(
        NameCase{"processors",
                 "results_processors_lite_mac_clusters @ UTC time Tue Dec 15 04:16:25 2026\n @ vm.txt",
                 layout::processors_lite.result_file_pattern, true, "UTC", "Tue Dec 15 04:16:25 2026", "vm"},
        NameCase{
            "memory", "results_memory_lite_mac_clusters CET time Mon Mar  2 09:15:07 2026\n @ node-0.lan.txt",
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
    [](const testing::TestParamInfo<NameCase>& test) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_', e.g. "the other program's name" to "the_other_program_s_name".
      std::string name = test.param.label;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// base_name keeps what follows the last '/', newline included, the whole text when there is no
// '/', and "" when the path ends in '/'.
TEST(BaseName, TakesTheLastComponent) {
  EXPECT_EQ(base_name("/a/b/results x\n @ h.txt"), "results x\n @ h.txt");
  EXPECT_EQ(base_name("plain.txt"), "plain.txt");
  EXPECT_EQ(base_name("dir/"), "");
}

struct PrintableCase {
  const char* label;
  std::string text;
  std::string shown;
};

class PrintableText : public testing::TestWithParam<PrintableCase> {};

// Valid, visible UTF-8 stays as it is and a backslash is doubled; every other byte is written as
// \x with two lowercase hex digits. Controls, DEL and NUL are escaped, as are byte runs that are
// not valid UTF-8 (a cut, overlong, surrogate or out-of-range sequence, a lone byte) and
// characters that show as nothing or turn the text around, byte by byte. The last case's
// characters are kept because they show.
TEST_P(PrintableText, EscapesControlsAndBytesThatAreNotUtf8) {
  EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

// A case to a row; the escapes stand apart from the letters after them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableText,
    testing::Values(PrintableCase{"plain", "node-01.lan", "node-01.lan"},
                    PrintableCase{"utf8_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                  "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
                    PrintableCase{"backslash", "a\\b", "a\\\\b"},
                    PrintableCase{"newline_and_escape", "a\n\x1b[0m", "a\\x0a\\x1b[0m"},
                    PrintableCase{"delete", std::string("\x7f"), "\\x7f"},
                    PrintableCase{"c1_control",
                                  "\xc2\x9b"
                                  "2J",
                                  "\\xc2\\x9b"
                                  "2J"},
                    PrintableCase{"lone_c1_byte", "\x9b", "\\x9b"},
                    PrintableCase{"invalid_byte", "n\xff", "n\\xff"},
                    PrintableCase{"cut_sequence", "\xc3", "\\xc3"},
                    PrintableCase{"overlong", "\xc0\xaf", "\\xc0\\xaf"},
                    PrintableCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                    PrintableCase{"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                    PrintableCase{"noncharacter", "\xef\xbf\xbf", "\\xef\\xbf\\xbf"},
                    PrintableCase{"nul", std::string("a\0b", 3), "a\\x00b"},
                    // Characters that show as nothing or turn the text around: two names that differ by
                    // one must not look alike.
                    PrintableCase{"zero_width_space", "node-1\xe2\x80\x8b", "node-1\\xe2\\x80\\x8b"},
                    PrintableCase{"right_to_left_override", "\xe2\x80\xae" "1-edon", "\\xe2\\x80\\xae" "1-edon"},
                    PrintableCase{"left_to_right_isolate", "a\xe2\x81\xa6" "b", "a\\xe2\\x81\\xa6" "b"},
                    PrintableCase{"left_to_right_mark", "a\xe2\x80\x8e", "a\\xe2\\x80\\x8e"},
                    PrintableCase{"arabic_letter_mark", "a\xd8\x9c", "a\\xd8\\x9c"},
                    PrintableCase{"word_joiner", "a\xe2\x81\xa0" "b", "a\\xe2\\x81\\xa0" "b"},
                    PrintableCase{"byte_order_mark", "\xef\xbb\xbf" "a", "\\xef\\xbb\\xbf" "a"},
                    PrintableCase{"soft_hyphen", "no\xc2\xad" "de", "no\\xc2\\xad" "de"},
                    PrintableCase{"tag_character", "a\xf3\xa0\x80\x81", "a\\xf3\\xa0\\x80\\x81"},
                    PrintableCase{"visible_neighbours_kept", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0",
                                  "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0"}),
    [](const testing::TestParamInfo<PrintableCase>& test) { return std::string(test.param.label); });
// clang-format on

struct ShortenedCase {
  // The text to cut, the column budget, and the text shortened must return.
  std::string text;
  std::size_t columns;
  std::string shown;
};

class ShortenedText : public testing::TestWithParam<ShortenedCase> {};

// Three rules per case: the exact shortened text, a width that never exceeds the budget, and
// fitted filling exactly the budget, so short text must be padded up to it.
TEST_P(ShortenedText, CutsWithAnEllipsisOnCharacterBoundaries) {
  const ShortenedCase& cut = GetParam();
  EXPECT_EQ(shortened(cut.text, cut.columns), cut.shown);
  EXPECT_LE(text_columns(shortened(cut.text, cut.columns)), cut.columns);
  EXPECT_EQ(text_columns(fitted(cut.text, cut.columns)), cut.columns);
}

// The ellipsis takes one column: 32 characters at 24 columns keep 23 and add it, and "exactly-ten"
// fits 11 but is cut at 10. Each two-byte letter counts one column and is never split: four of
// them at 3 columns keep two plus the ellipsis. Empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenedText,
    testing::Values(ShortenedCase{"compute-node-017.hpc.example.org", 24, "compute-node-017.hpc.ex\u2026"},
                    ShortenedCase{"node-a", 24, "node-a"}, ShortenedCase{"exactly-ten", 11, "exactly-ten"},
                    ShortenedCase{"exactly-ten", 10, "exactly-t\u2026"},
                    ShortenedCase{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\xc3\xa9\xc3\xa9\u2026"},
                    ShortenedCase{"", 4, ""}));

// Stated figures against what their printed inputs make of them.
struct AgreementCase {
  // A label for the test name, the figure the report states, the bounds computed from its printed
  // inputs, and whether the two must agree.
  const char* label;
  double stated;
  Bounded computed;
  bool agrees;
};

class StatedFigureAgreement : public testing::TestWithParam<AgreementCase> {};

// A stated figure agrees when it lies within the bounds that rounding of the printed inputs
// allows, and not beyond them.
TEST_P(StatedFigureAgreement, AllowsTheRoundingAndNoMore) {
  EXPECT_EQ(stated_figure_agrees(GetParam().stated, GetParam().computed), GetParam().agrees);
}

constexpr double largest = std::numeric_limits<double>::max();

// 44.7392+43.296+22.3696 is 110.4048, so 110.405 agrees. 107.374+103.244+111.848 is 322.466, yet
// 322.467 agrees because each input may be off by half its last digit. 110.405/44.7392 allows
// 2.46774 but not 2.4678. exact_number(3) adds no rounding, and 110.405/3 still allows 36.8016.
// NaN agrees only with NaN. Infinity agrees with a sum that overflows or whose bounds reach past
// the largest double (twice 8.98847e+307), not with 1e+300 or the opposite sign; 5/0 and 0/0 agree
// with infinity and NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatedFigureAgreement,
    testing::Values(
        AgreementCase{"equal", 110.405,
                      sum_of({printed_number(44.7392), printed_number(43.296), printed_number(22.3696)}),
                      true},
        AgreementCase{"worker_slower", 110.405,
                      sum_of({printed_number(44.7392), printed_number(43.296), printed_number(7.45653)}),
                      false},
        AgreementCase{"off_by_the_rounding", 322.467,
                      sum_of({printed_number(107.374), printed_number(103.244), printed_number(111.848)}),
                      true},
        AgreementCase{"ratio", 2.46774, quotient_of(printed_number(110.405), printed_number(44.7392)), true},
        AgreementCase{"ratio_off", 2.4678, quotient_of(printed_number(110.405), printed_number(44.7392)),
                      false},
        AgreementCase{"mean", 36.8016, quotient_of(printed_number(110.405), exact_number(3)), true},
        AgreementCase{"zero", 0, sum_of({}), true},
        AgreementCase{"nan_with_nan", std::nan(""), sum_of({printed_number(std::nan("")), printed_number(1)}),
                      true},
        AgreementCase{"nan_with_number", std::nan(""), sum_of({printed_number(1)}), false},
        AgreementCase{"number_with_nan", 1, sum_of({printed_number(std::nan(""))}), false},
        AgreementCase{"infinity", std::numeric_limits<double>::infinity(),
                      sum_of({printed_number(std::numeric_limits<double>::infinity())}), true},
        AgreementCase{"overflowing_sum", std::numeric_limits<double>::infinity(),
                      sum_of({printed_number(1.79769e+308), printed_number(1e+308)}), true},
        AgreementCase{"sum_at_the_edge", std::numeric_limits<double>::infinity(),
                      sum_of({printed_number(8.98847e+307), printed_number(8.98847e+307)}), true},
        AgreementCase{"infinity_for_a_small_sum", std::numeric_limits<double>::infinity(),
                      sum_of({printed_number(1e+300)}), false},
        AgreementCase{"negative_infinity", -std::numeric_limits<double>::infinity(),
                      sum_of({printed_number(std::numeric_limits<double>::infinity())}), false},
        AgreementCase{"largest", 1.79769e+308, sum_of({printed_number(1.79769e+308), printed_number(0)}),
                      true},
        AgreementCase{"division_by_zero", std::numeric_limits<double>::infinity(),
                      quotient_of(printed_number(5), printed_number(0)), true},
        AgreementCase{"zero_by_zero", std::nan(""), quotient_of(printed_number(0), printed_number(0)), true}),
    [](const testing::TestParamInfo<AgreementCase>& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace lite_report
