/*
 * Checks the lenient readers that turn parsed JSON values into numbers, flags, colors and lists.
 * The single-value readers take a pointer and a fallback, and the tables use that fallback to show
 * which inputs count as unreadable.
 */
#include "utils/json_values.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

TEST(JsonValuesTest, ReadDoubleAcceptsNumbersAndDecimalTexts) {
    // An expected -1 is the fallback. A comma serves as decimal point and outer spaces are
    // ignored, but texts for NaN, infinity or an overflowing 1e400 are refused.
    const std::vector<std::pair<const char*, double>> cases = {
        {"12.5", 12.5},       {"\"12,5\"", 12.5}, {"\" 3 \"", 3},    {"\"abc\"", -1},
        {"true", -1},         {"null", -1},       {"[1]", -1},       {"\"NaN\"", -1},
        {"\"Infinity\"", -1}, {"\"-inf\"", -1},   {"\"1e400\"", -1}, {"7", 7},
    };
    for (const auto& [json, expected] : cases) {
        const Json value = Json::parse(json);
        EXPECT_EQ(readDouble(&value, -1), expected) << json;
    }
    EXPECT_EQ(readDouble(nullptr, -1), -1);
}

TEST(JsonValuesTest, ReadBoolAcceptsNumbersAndWords) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"true", 1},  {"false", 0},      {"0", 0},       {"2.5", 1},   {"\"1\"", 1},
        {"\"0\"", 0}, {"\" TRUE \"", 1}, {"\"no\"", -1}, {"null", -1}, {"{}", -1},
    };
    for (const auto& [json, expected] : cases) {
        const Json value = Json::parse(json);
        // One call could not tell a value read from a fallback returned, so both fallbacks are
        // tried: an unreadable value gives back each in turn.
        const bool whenTrue = readBool(&value, true);
        const bool whenFalse = readBool(&value, false);
        if (expected < 0) {
            EXPECT_TRUE(whenTrue && !whenFalse) << json;
        } else {
            EXPECT_EQ(whenTrue, expected == 1) << json;
            EXPECT_EQ(whenFalse, expected == 1) << json;
        }
    }
}

TEST(JsonValuesTest, ReadColorAcceptsEveryListedForm) {
    const std::uint32_t fallback = 0x12345678u;
    // Numbers lose their fraction and -1 wraps to all bits set, while 2^32 is already too large.
    // Six digits after # get an opaque alpha, but a bare ff is just the number 255.
    const std::vector<std::pair<const char*, std::uint32_t>> cases = {
        {"4278190335", 0xFF0000FFu},
        {"4278190335.9", 0xFF0000FFu},
        {"-1", 0xFFFFFFFFu},
        {"4294967296", fallback},
        {"1e300", fallback},
        {"\"#336699\"", 0xFF336699u},
        {"\"#80336699\"", 0x80336699u},
        {"\"0x80336699\"", 0x80336699u},
        {"\"80336699\"", 0x80336699u},
        {"\"ff\"", 0x000000FFu},
        {"\"#abc\"", fallback},
        {"\"0x1FFFFFFFF\"", fallback},
        {"\"blue\"", fallback},
        {"\"  \"", fallback},
        {"true", fallback},
    };
    for (const auto& [json, expected] : cases) {
        const Json value = Json::parse(json);
        EXPECT_EQ(readColor(&value, fallback), expected) << json;
    }
}

TEST(JsonValuesTest, ListReadersSkipOrZeroWhatTheyCannotRead) {
    // Unreadable entries become 0 here, so the later ones keep their index.
    const Json doubles = Json::parse(R"([1, "2,5", "x", null, true])");
    EXPECT_EQ(readDoubleList(&doubles), (std::vector<double>{1, 2.5, 0, 0, 0}));
    const Json points = Json::parse(R"([{"x": 1}, 5, {"x": "2", "y": 3}])");
    EXPECT_EQ(readOffsetList(&points), (std::vector<QPointF>{{1, 0}, {2, 3}}));
    // 2.9 is cut to 2 and a third element is ignored. A short list, a number given as text and one
    // beyond int each drop the whole pair.
    const Json pairs =
        Json::parse(R"([{"a": 1, "b": 2.9}, [3, 4, 5], [6], {"a": "1", "b": 2}, [1e300, 1]])");
    EXPECT_EQ(readIndexPairList(&pairs), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace quarv
