#include "utils/json_text.h"
#include "utils/json_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarv {
namespace {

TEST(JsonTextTest, RealsAreShortestWithAFractionForIntegralValues) {
    const std::vector<std::pair<double, const char*>> cases = {
        {10, "10.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-12.5, "-12.5"},
        {1.0 / 3, "0.3333333333333333"},
        {4294967295.0, "4294967295.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {123456.789, "123456.789"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatJsonReal(value), text) << text;
        if (std::string(text) != "-0.0") {
            EXPECT_EQ(std::stod(text), value) << text;
        }
    }
    EXPECT_EQ(formatJsonReal(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(formatJsonReal(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonTextTest, IndentedFormUsesTwoSpacesAndKeepsKeyOrder) {
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = Json::array({2.0, "é\n"});
    value["empty"] = Json::object();
    value["none"] = Json::array();
    value["flag"] = nullptr;
    EXPECT_EQ(encodeJson(value, true),
              "{\n"
              "  \"z\": 1,\n"
              "  \"a\": [\n"
              "    2.0,\n"
              "    \"é\\n\"\n"
              "  ],\n"
              "  \"empty\": {},\n"
              "  \"none\": [],\n"
              "  \"flag\": null\n"
              "}");
    EXPECT_EQ(encodeJson(value, false),
              R"({"z":1,"a":[2.0,"é\n"],"empty":{},"none":[],"flag":null})");
}

TEST(JsonTextTest, TextsEscapeQuotesBackslashesAndControlCharactersOnly) {
    const Json value = std::string("a\"b\\c\b\f\n\r\t\x01\x1f z\u00e9");
    EXPECT_EQ(encodeJson(value, false), "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f z\u00e9\"");
}

TEST(JsonTextTest, PiecesStandInForTheirBinaryPlaceholders) {
    Json value = Json::object();
    value["a"] = Json::array({Json::binary({}, 1), 2.0, Json::binary({}, 0)});
    value["b"] = Json::binary({}, 1);
    const std::vector<std::string_view> pieces = {R"({"x":1})", "[true]"};
    std::string text = "<";
    encodeJsonWithPieces(value, pieces, text);
    EXPECT_EQ(text, R"(<{"a":[[true],2.0,{"x":1}],"b":[true]})");
}

}  // namespace
}  // namespace quarv
