/*
 * Runs a table of doubles through realText and compares the resulting text, covering plain
 * decimals, exponents, signed zero and non-finite values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/real_text.h"

namespace tallyvo {
namespace {

TEST(RealTextTest, ShortestDigitsWithPointZero) {
    // Plain notation holds from 0.000001 up to 1e20, while 1e-7 and 1e21 switch to an exponent. A
    // whole value gets ".0" in plain form but not before an exponent.
    const std::vector<std::pair<double, std::string>> cases = {
        {500, "500.0"},
        {1500.5, "1500.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {2.75, "2.75"},
        {-3, "-3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.25e22, "1.25e+22"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(realText(value), text) << text;
}

}  // namespace
}  // namespace tallyvo
