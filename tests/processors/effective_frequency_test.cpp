// The texts that the Effective Frequency kernel formats, and where it formats them.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>

#include "call_counters.h"
#include "processors/kernels.h"

namespace {

// Each iteration formats four texts in a fixed order: step 0 is the hex-float text and steps 1 to
// 3 are the integer texts. conversion() uses this stride to find a captured call.
constexpr std::size_t conversions_per_iteration = 4;

class EffectiveFrequencyTest : public ::testing::Test {
 protected:
  // Two iterations make 8 sprintf calls, exactly captured_formatting_capacity, so every call is
  // kept. The ASSERT stops each test before an index past the captured calls could be read.
  void SetUp() override {
    reset_library_calls();
    volatile std::uint64_t probe_index = 0;
    effective_frequency_worker(2, probe_index);
    ASSERT_EQ(library_calls().sprintf, 2 * conversions_per_iteration);
  }

  // The index is iteration × 4 + step. For example, iteration 1, step 2 is entry 6: the octal text
  // of the second iteration.
  const CapturedFormatting& conversion(std::size_t iteration, std::size_t step) const {
    return captured_formatting()[iteration * conversions_per_iteration + step];
  }
};

TEST_F(EffectiveFrequencyTest, IntegerTextsOfAllSixtyFourBitsSet) {
  struct Expected {
    const char* format;
    std::string text;
  };
  // With 64 bits set, octal takes 22 digits: the top bit alone gives the leading 1, and 63 bits
  // give 21 sevens.
  const Expected integer_texts[] = {
      {"%llu", "18446744073709551615"},
      {"%llo", "1" + std::string(21, '7')},
      {"%llX", std::string(16, 'F')},
  };
  for (std::size_t iteration = 0; iteration < 2; ++iteration) {
    // Step 0 is the hex float, which has its own test, so integer_texts[step − 1] lines up with
    // steps 1 to 3.
    for (std::size_t step = 1; step < conversions_per_iteration; ++step) {
      const Expected& expected = integer_texts[step - 1];
      EXPECT_EQ(conversion(iteration, step).format, expected.format);
      EXPECT_EQ(conversion(iteration, step).text, expected.text);
    }
  }
}

// The hex-float digits vary between formatting routines; the value they spell does not.
TEST_F(EffectiveFrequencyTest, HexFloatTextSpellsTheLargestDouble) {
  for (std::size_t iteration = 0; iteration < 2; ++iteration) {
    const CapturedFormatting& hex_float = conversion(iteration, 0);
    EXPECT_EQ(hex_float.format, "%LA");
    ASSERT_EQ(hex_float.text.compare(0, 2, "0X"), 0) << hex_float.text;
    char* end = nullptr;
    // The parsed value is compared instead of the digits. An end pointer at the terminator shows
    // that the whole text was read.
    EXPECT_EQ(std::strtold(hex_float.text.c_str(), &end), static_cast<long double>(DBL_MAX));
    EXPECT_EQ(*end, '\0') << hex_float.text;
  }
}

// Four distinct 4096-byte buffers, each overwritten in every iteration.
TEST_F(EffectiveFrequencyTest, FourBuffersOfFourKilobytesReusedEachIteration) {
  for (std::size_t step = 0; step < conversions_per_iteration; ++step) {
    // The same address in both iterations shows that each step reuses its buffer.
    EXPECT_EQ(conversion(0, step).buffer, conversion(1, step).buffer);
    for (std::size_t other = step + 1; other < conversions_per_iteration; ++other) {
      const char* first = conversion(0, step).buffer;
      const char* second = conversion(0, other).buffer;
      // Each pair is checked once. Starts at least 4096 bytes apart are what four separate
      // 4096-byte buffers need.
      const std::ptrdiff_t distance = first < second ? second - first : first - second;
      EXPECT_GE(distance, 4096) << step << " and " << other;
    }
  }
}

}  // namespace
