// The one conversion every platform's printf shares: "%d", and nothing else.
#include "../console/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

std::string out;
std::vector<unsigned> runs;

void collect(const char* bytes, unsigned count) {
    out.append(bytes, count);
    runs.push_back(count);
}

std::string format(const char* format_string, ...) {
    out.clear();
    runs.clear();
    va_list args;
    va_start(args, format_string);
    const int written = console::format_decimal_only(format_string, args, collect);
    va_end(args);
    EXPECT_EQ(written, static_cast<int>(out.size())) << format_string;
    return out;
}

TEST(Format, DecimalIsTheOnlyConversion) {
    EXPECT_EQ(format("vau %d\n", 0), "vau 0\n");
    EXPECT_EQ(format("vau %d\n", 7), "vau 7\n");
    EXPECT_EQ(format("vau %d\n", 99), "vau 99\n");
    EXPECT_EQ(format("%d", 12345), "12345");
    EXPECT_EQ(format("%d%d", 1, 23), "123");
    EXPECT_EQ(format("a%db%dc", -4, 56), "a-4b56c");
    EXPECT_EQ(format("%d", INT_MIN), std::to_string(INT_MIN));
    EXPECT_EQ(format("%d", INT_MAX), std::to_string(INT_MAX));
}

TEST(Format, AnyOtherPercentIsWrittenAsItStands) {
    EXPECT_EQ(format("100%"), "100%");
    EXPECT_EQ(format("50% off"), "50% off");
    EXPECT_EQ(format("%s %x %%"), "%s %x %%");
    EXPECT_EQ(format("%%d", 5), "%5");
    EXPECT_EQ(format(""), "");
}

TEST(Format, TextGoesOutInRunsNotByteByByte) {
    format("Olet saanut invitaation\n");
    EXPECT_EQ(runs, std::vector<unsigned>{24});
    format("vau %d\n", 42);
    EXPECT_EQ(runs, (std::vector<unsigned>{4, 2, 1}));
}

}  // namespace
