/*
 * Checks the counter behind IdGenerator, which numbers new ids and can be raised past the numbers
 * found in existing ones. Each test first sets the counter to a known value, since next and
 * ensureFromIds both work on that one shared state.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shapes/shape_item.h"

namespace quarv {
namespace {

// The counter is process-wide: every test sets it before use and puts it
// back afterwards.
class IdGeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = IdGenerator::current(); }
    // TearDown also runs after a failed assertion, so the altered counter does not leak into other
    // tests of the same process.
    void TearDown() override { IdGenerator::resetForTesting(saved_); }

  private:
    long long saved_ = 0;
};

TEST_F(IdGeneratorTest, NextPadsToFourDigitsAndNeverCuts) {
    struct Case {
        long long counter;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {0, "rect", "rect_0001"},     {41, "path", "path_0042"},     {998, "scan", "scan_0999"},
        {9999, "rect", "rect_10000"}, {12344, "text", "text_12345"},
    };
    for (const Case& c : cases) {
        // The counter holds the last number given out: next adds one and then formats, so 41 gives
        // 0042. Four digits are a minimum width, and 10000 keeps all five.
        IdGenerator::resetForTesting(c.counter);
        EXPECT_EQ(IdGenerator::next(c.prefix), c.expected);
        EXPECT_EQ(IdGenerator::current(), c.counter + 1);
    }
}

TEST_F(IdGeneratorTest, EveryCallerSharesOneCounter) {
    IdGenerator::resetForTesting(0);
    EXPECT_EQ(IdGenerator::next("rect"), "rect_0001");
    EXPECT_EQ(IdGenerator::next("circle"), "circle_0002");
    EXPECT_EQ(IdGenerator::next("offset"), "offset_0003");
}

TEST_F(IdGeneratorTest, EnsureFromIdsRaisesPastNumericSuffixes) {
    IdGenerator::resetForTesting(3);
    // The highest suffix wins: 41 beats 7, while "x" and "12a" are not numbers and are passed
    // over.
    IdGenerator::ensureFromIds({"rect_0041", "path_7", "circle_x", "line_12a"});
    EXPECT_EQ(IdGenerator::current(), 41);
    EXPECT_EQ(IdGenerator::next("rect"), "rect_0042");
}

TEST_F(IdGeneratorTest, EnsureFromIdsNeverLowersTheCounter) {
    IdGenerator::resetForTesting(100);
    IdGenerator::ensureFromIds({"rect_0041", "path_99"});
    EXPECT_EQ(IdGenerator::current(), 100);
    IdGenerator::ensureFromIds({});
    EXPECT_EQ(IdGenerator::current(), 100);
}

TEST_F(IdGeneratorTest, EnsureFromIdsSkipsWhatIsNotATrailingAsciiNumber) {
    IdGenerator::resetForTesting(5);
    IdGenerator::ensureFromIds({
        "path_99999999999999999999999",          // too long for 64 bits
        "rect_12_b",                             // digits not at the end
        "rect12",                                // no underscore
        "rect_",                                 // no digits
        "rect_12\n",                             // a newline after the digits
        QString::fromUtf8("rect_\u0661\u0662"),  // Arabic-Indic digits
        "",
    });
    EXPECT_EQ(IdGenerator::current(), 5);

    // Leading zeros do not make a number too long, and the digits are read after the last
    // underscore.
    IdGenerator::ensureFromIds({"a_b_c_0000000000000000000077", "grp_9"});
    EXPECT_EQ(IdGenerator::current(), 77);
}

TEST_F(IdGeneratorTest, TheLargestSuffixDoesNotOverflowTheCounter) {
    IdGenerator::resetForTesting(5);
    IdGenerator::ensureFromIds({"rect_9223372036854775807"});
    EXPECT_EQ(IdGenerator::current(), std::numeric_limits<long long>::max());
    // At the largest value the counter stays put instead of wrapping to a negative number, so next
    // repeats that id.
    EXPECT_EQ(IdGenerator::next("rect"), "rect_9223372036854775807");
    EXPECT_EQ(IdGenerator::current(), std::numeric_limits<long long>::max());
}

}  // namespace
}  // namespace quarv
