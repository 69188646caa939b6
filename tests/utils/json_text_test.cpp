/*
 * Checks how JSON values are written as text and how text is read back under limits. The writing
 * tests compare the output with literal strings, and reals also with spelledOutReal, which builds
 * the same form by plain string steps from std::to_chars. The reading tests feed parseJsonText
 * with texts built by nested and listOf, and tell the reasons for a refusal apart by the tooDeep
 * and tooLarge flags of JsonTextError and by its exact message. The tests share no state, so they
 * can run in any order.
 */
#include "utils/json_text.h"
#include "utils/json_pieces.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace quarv {
namespace {

TEST(JsonTextTest, RealsAreShortestWithAFractionForIntegralValues) {
    // The cases sit on the edges of the two forms: 1e20 is still written with all its digits and
    // 1e21 takes an exponent, 0.000001 stays plain and 1.5e-7 does not. Negative zero keeps its
    // sign.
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
            // This parses the expected text, not the output, so it proves that the digits in the
            // table lead back to the exact double.
            EXPECT_EQ(std::stod(text), value) << text;
        }
    }
    // JSON has no literal for NaN or infinity, so null stands in their place.
    EXPECT_EQ(formatJsonReal(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(formatJsonReal(std::numeric_limits<double>::infinity()), "null");
}

// The document form spelled out from the shortest exponent form: the
// sign, the significant digits and where the decimal point goes.
std::string spelledOutReal(double value) {
    // The shortest exponent form of a double takes at most 24 characters, so to_chars cannot run
    // out of room. It writes no terminating zero, which is why the text is built from a length.
    char scientific[64];
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific)
                                .ptr;
    const std::string text(scientific, static_cast<std::size_t>(end - scientific));
    // The value must be finite: to_chars writes NaN and infinity without an exponent to split at.
    const std::size_t e = text.find('e');
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.') {
            digits += text[i];
        }
    }
    // Zero arrives as the single digit 0 and must keep it, hence the test of the size.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    // stoi takes the sign and the padding of to_chars: e-07 gives -7, which is written back below
    // as e-7.
    const int exponent = std::stoi(text.substr(e + 1));
    std::string out = negative ? "-" : "";
    // Magnitudes from 1e-6 up to just below 1e21 use the plain form. 1.5e300 has the digits 15 and
    // the exponent 300, giving 1.5e+300; a single digit gets no point, as in 1e+21.
    if (exponent >= 21 || exponent < -6) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        return out + (exponent >= 0 ? "e+" : "e-") + std::to_string(std::abs(exponent));
    }
    // 0.000001 has the digit 1 and the exponent -6, so five zeros go between the point and the
    // digit.
    if (exponent < 0) {
        return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // 123456.789 has the exponent 5, so six of its digits stand before the point.
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 10 has the one digit 1 but two integer digits: one zero pads it, and the .0 keeps it
    // readable as a real.
    if (digits.size() <= integerDigits) {
        return out + digits + std::string(integerDigits - digits.size(), '0') + ".0";
    }
    return out + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

TEST(JsonTextTest, RealsAreTheShortestExponentFormSpelledOutForEveryMagnitude) {
    std::vector<double> values = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        0.1 + 0.2,
        1.0 / 3,
        2.0 / 3,
        5e-324,
        123456789012345680.0,
    };
    // Each side of the boundaries of the forms and of exact integers.
    for (const double boundary : {1e-7, 1e-6, 1e-5, 0.1, 1.0, 1e15, 1e16, 1e17, 9007199254740992.0,
                                  4503599627370496.0, 1e20, 1e21, 1e22, 1e23}) {
        double below = boundary;
        double above = boundary;
        // The first step adds the boundary itself, the next three its nearest doubles on both
        // sides, where a wrong choice of form or a lost digit would show.
        for (int step = 0; step < 4; ++step) {
            values.push_back(below);
            values.push_back(-above);
            values.push_back(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
        }
    }
    // Products such as 3 * 0.1 give 0.30000000000000004, which needs 17 digits. The powers of two
    // run from 2^-1000 to 2^1000, and the powers of ten have mostly fractional exponents, so their
    // digits are long.
    for (int i = -1000; i <= 1000; ++i) {
        values.push_back(i);
        values.push_back(i + 0.5);
        values.push_back(i / 1000.0);
        values.push_back(i * 0.1);
        values.push_back(std::ldexp(1.0, i));
        values.push_back(std::pow(10.0, i / 7.0));
    }
    // The fixed seed repeats the same draws on each run with a given standard library, so a
    // mismatch can be reproduced.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> drawing(-2000, 2000);
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern, and coordinates of a drawing.
        const double any = std::bit_cast<double>(random());
        // Random bits can form NaN or infinity, which spelledOutReal cannot take apart.
        if (std::isfinite(any)) {
            values.push_back(any);
        }
        values.push_back(drawing(random));
        values.push_back(std::round(drawing(random) * 1000) / 1000);
    }
    int mismatches = 0;
    for (const double value : values) {
        const std::string expected = spelledOutReal(value);
        // The leading x shows that appendJsonReal adds to the text it is given and leaves what was
        // there.
        std::string text = "x";
        appendJsonReal(value, text);
        // The counter moves only on a mismatch. The first ten are printed and the others just
        // counted, so the final check gives the total without flooding the log.
        if (text != "x" + expected && ++mismatches <= 10) {
            ADD_FAILURE() << expected << " written as " << text.substr(1);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(JsonTextTest, IndentedFormUsesTwoSpacesAndKeepsKeyOrder) {
    Json value = Json::object();
    // z goes in before a, so that members sorted by key would show as a failure.
    value["z"] = 1;
    value["a"] = Json::array({2.0, "é\n"});
    value["empty"] = Json::object();
    value["none"] = Json::array();
    value["flag"] = nullptr;
    // Empty lists and objects stay on one line even in the indented form.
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

TEST(JsonTextTest, IntegersAndFlagsAreWrittenAsTheParserWritesThem) {
    // The largest unsigned value lies beyond 2^53: passing through a double would round it to
    // 18446744073709551616.
    const Json values = Json::array({0, -7, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::uint64_t>::max(), true, false});
    EXPECT_EQ(encodeJson(values, false), values.dump());
    EXPECT_EQ(encodeJson(values, false),
              "[0,-7,-9223372036854775808,18446744073709551615,true,false]");
}

TEST(JsonTextTest, TextsEscapeQuotesBackslashesAndControlCharactersOnly) {
    // Control characters with a short escape use it; 0x01 and 0x1f have none and take four hex
    // digits. The accented letter stays as its UTF-8 bytes.
    const Json value = std::string("a\"b\\c\b\f\n\r\t\x01\x1f z\u00e9");
    EXPECT_EQ(encodeJson(value, false), "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f z\u00e9\"");
}

TEST(JsonTextTest, PiecesStandInForTheirBinaryPlaceholders) {
    Json value = Json::object();
    // The subtype of a binary value is the index of its piece, and its bytes stay empty. Indexes
    // may come in any order and repeat: piece 1 is used first here and again under b.
    value["a"] = Json::array({Json::binary({}, 1), 2.0, Json::binary({}, 0)});
    value["b"] = Json::binary({}, 1);
    const std::vector<std::string_view> pieces = {R"({"x":1})", "[true]"};
    // The piece writer appends as well, so this character must still lead the result.
    std::string text = "<";
    encodeJsonWithPieces(value, pieces, text);
    EXPECT_EQ(text, R"(<{"a":[[true],2.0,{"x":1}],"b":[true]})");
}

// `levels` lists or objects, each holding the next, around a number.
std::string nested(int levels, bool objects) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += objects ? R"({"a":)" : "[";
    }
    text += "1";
    text += std::string(static_cast<std::size_t>(levels), objects ? '}' : ']');
    return text;
}

TEST(JsonTextTest, BoundedParseRefusesNestingBeyondTheBound) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // Lists and objects each count as a level, so both are tried at the bound and one past it.
    const Case cases[] = {
        {"lists at the bound", nested(kMaxJsonDepth, false), true},
        {"objects at the bound", nested(kMaxJsonDepth, true), true},
        {"one list more", nested(kMaxJsonDepth + 1, false), false},
        {"one object more", nested(kMaxJsonDepth + 1, true), false},
        // 200 KB that used to be built whole, then walked or freed recursively.
        {"lists 100000 deep", nested(100000, false), false},
        {"objects 100000 deep", nested(100000, true), false},
        {"deep inside a shallow value", R"({"ok":[1,2],"bad":)" + nested(300, false) + "}", false},
        {"brackets inside a text do not count", "[\"" + std::string(1000, '[') + "\"]", true},
    };
    for (const Case& c : cases) {
        try {
            const Json value = parseJsonText(c.text);
            EXPECT_TRUE(c.read) << c.name;
        } catch (const JsonTextError& error) {
            EXPECT_FALSE(c.read) << c.name;
            // The flag tells this refusal from a syntax fault, which would mean that the nested
            // text was built wrongly.
            EXPECT_TRUE(error.tooDeep()) << c.name;
            // The number is written out here while the cases follow kMaxJsonDepth, so a bound that
            // changes the message needs this text changed too.
            EXPECT_EQ(error.message(), QStringLiteral("JSON nested deeper than 256 levels."));
        }
    }
}

// Why a text is not JSON, in a few fixed words with the place, and a value
// of the text quoted by its first characters only: a crafted file holds one
// of megabytes, and the message is laid out on the window's thread.
TEST(JsonTextTest, SyntaxFaultsAreWordedWithTheirPlaceAndAShortQuote) {
    const std::string digits(10'000'000, '7');
    const std::string letters(1'000'000, 'a');
    struct Case {
        std::string text;
        const char* message;
    };
    // An empty message marks a case whose expectation is the next entry of longQuotes. End of
    // input is placed one past the last character, so a lone brace fails at column 2, while a
    // number out of range is placed at its last character: 1e400 at column 5. A byte that is not
    // UTF-8 is quoted as U+FFFD, which keeps the message itself valid text.
    const Case cases[] = {
        {"", "line 1, column 1: unexpected end of input; expected '[', '{', or a literal"},
        {"{", "line 1, column 2: unexpected end of input; expected string literal"},
        {"[1,]", "line 1, column 4: unexpected ']'; expected '[', '{', or a literal"},
        {"{\"a\" 1}", "line 1, column 6: unexpected number literal; expected ':'"},
        // The parser's token starts where its last value did.
        {"[1,\n  tru]", "line 2, column 6: invalid literal: '1,<U+000A>  tru]'"},
        {"1e400", "line 1, column 5: number out of range: '1e400'"},
        {"[-x]", "line 1, column 3: invalid number: '-x'"},
        {"\"\xff\"", "line 1, column 2: invalid UTF-8 byte in a text: '\"\xef\xbf\xbd'"},
        {"[\"\\q\"]", "line 1, column 4: invalid escape in a text: '\"\\q'"},
        // Ten million digits overflowing a real, a long text ending in a
        // control character or never closed: quoted by 40 characters.
        {digits + "e999", ""},
        {"[\"" + letters + "\x01\"]", ""},
        {"{\"" + letters, ""},
    };
    // The columns follow from the lengths: ten million digits and e999 end at column 10000004, and
    // two characters before a million letters put the fault at 1000003. The opening quote is one
    // of the 40 characters quoted, which leaves 39 letters.
    const std::string longQuotes[] = {
        "line 1, column 10000004: number out of range: '" + std::string(40, '7') + "...'",
        "line 1, column 1000003: control character U+0001 in a text: '\"" + std::string(39, 'a') +
            "...'",
        "line 1, column 1000003: text without its closing quote: '\"" + std::string(39, 'a') +
            "...'",
    };
    std::size_t nextLong = 0;
    for (const Case& c : cases) {
        // Failures are labelled by a short prefix, as a whole text can be ten million characters.
        const std::string shown = c.text.substr(0, 20);
        try {
            parseJsonText(c.text);
            ADD_FAILURE() << shown;
        } catch (const JsonTextError& error) {
            EXPECT_FALSE(error.tooDeep()) << shown;
            EXPECT_FALSE(error.tooLarge()) << shown;
            // Entries are taken in the order of the empty messages above, so a new long case needs
            // its entry at the matching place in longQuotes.
            const std::string expected =
                *c.message != '\0' ? std::string(c.message) : longQuotes[nextLong++];
            EXPECT_EQ(error.message().toStdString(), expected) << shown;
        }
    }
    EXPECT_EQ(nextLong, std::size(longQuotes));
}

TEST(JsonTextTest, DocumentFaultsSayInvalidJsonAndThePlace) {
    try {
        // The closing brace is the twelfth character, where a value or the end of the list was
        // due.
        parseJsonDocument(QByteArray("{\"tools\": [}"));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(),
                  "Invalid JSON: line 1, column 12: unexpected '}'; expected '[', '{', or a "
                  "literal");
    }
}

// A list of `count` copies of `element`.
std::string listOf(std::size_t count, std::string_view element) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += i > 0 ? "," : "";
        text += element;
    }
    return text + "]";
}

// Short values make a tree of many times their text: the bound is on the
// memory the tree takes, refused while it is read. 15000 empty objects take
// about 0.7 MiB, 30000 about 1.4 MiB.
TEST(JsonTextTest, TreeBeyondItsMemoryBoundIsRefused) {
    constexpr std::int64_t kMiB = std::int64_t(1) << 20;
    struct Case {
        std::string text;
        bool read;
    };
    // The wrapped list shows that the bound covers the tree as a whole, not just a list at the
    // top. The last text holds 40 MiB of characters and still passes under a bound of 1 MiB.
    const Case cases[] = {
        {listOf(15000, "{}"), true},
        {listOf(30000, "{}"), false},
        {listOf(30000, "[]"), false},
        {listOf(30000, R"("")"), false},
        {R"({"a":)" + listOf(30000, "{}") + "}", false},
        // Strings are bounded by the size of their text, not here.
        {listOf(10, R"(")" + std::string(4 << 20, 'x') + R"(")"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        try {
            const Json value = parseJsonText(c.text, kMiB);
            EXPECT_TRUE(c.read);
        } catch (const JsonTextError& error) {
            EXPECT_FALSE(c.read);
            EXPECT_TRUE(error.tooLarge());
            EXPECT_EQ(error.message(),
                      QStringLiteral("JSON values taking more than 1 MiB of memory."));
        }
        // The same text must read under the default bound, so a refusal above comes from the 1 MiB
        // and not from the syntax.
        EXPECT_NO_THROW(parseJsonText(c.text));
    }
}

// A key repeated in an object replaces the earlier member in its place, in
// a small object and in one large enough to look its keys up by an index.
TEST(JsonTextTest, RepeatedKeyReplacesTheEarlierMemberInItsPlace) {
    // The first member keeps its place and takes the later value, even as that turns from a number
    // into an object.
    EXPECT_EQ(encodeJson(parseJsonText(std::string_view(R"({"a":1,"b":[2],"a":{"c":3}})")), false),
              R"({"a":{"c":3},"b":[2]})");
    std::string text = "{";
    for (int i = 0; i < 40; ++i) {
        // Each member ends in a comma so that the repeated keys can follow directly.
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    text += R"("k5":"again","k39":[]})";
    const Json value = parseJsonText(text);
    // Still 40 members, as the two repeats replaced values and added none; the positions checked
    // below show that neither key moved to the end.
    ASSERT_EQ(value.size(), 40u);
    EXPECT_EQ(value["k5"], "again");
    EXPECT_EQ(value["k39"], Json::array());
    EXPECT_EQ(std::next(value.begin(), 5).key(), "k5");
    EXPECT_EQ(std::prev(value.end()).key(), "k39");
}

}  // namespace
}  // namespace quarv
