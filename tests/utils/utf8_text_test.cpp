/*
 * Checks two byte-level tests of text: isValidUtf8, and utf16FormOf, which names the UTF-16 form
 * of bytes that are not UTF-8. Validity is measured against Qt's decoder, first on a table of
 * known forms and then on seeded random strings. The UTF-16 cases are built from one sample text
 * in both byte orders, with and without its mark.
 */
#include "utils/utf8_text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringDecoder>
#include <string>

namespace quarv {
namespace {

// What Qt's own decoder says of the bytes: the reference the check follows.
bool qtAccepts(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end an error at once; otherwise the decoder would
    // keep it and wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the decoding. With auto
    // here, hasError would be read before any byte was looked at.
    [[maybe_unused]] const QString text =
        utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError();
}

TEST(Utf8Text, AcceptsWellFormedTextAndRefusesEveryMalformedForm) {
    // Overlong forms spell a character in too many bytes: C0 AF would decode to 2F, the slash. ED
    // A0 80 would be U+D800, a surrogate, and F4 90 80 80 is U+110000, one past the last code
    // point. The "cut before ascii" literal is split because the hex escape would otherwise
    // swallow the letters after it. The nul row passes its length, since a plain literal would end
    // at the zero.
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii longer than a word", "plateau de mousse 40 mm", true},
        {"two to four bytes", "é€𝄞 en fin", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"noncharacter", "\xEF\xBF\xBF", true},
        {"byte order mark", "\xEF\xBB\xBFtexte", true},
        {"nul byte", std::string("a\0b", 3), true},
        {"lone continuation", "abc\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"cut at the end", "ok \xE2\x82", false},
        {"cut before ascii",
         "\xE2\x82"
         "abcdefgh",
         false},
        {"invalid after a long ascii run", "abcdefghijklmnop\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.what;
        // Each expectation is also put to Qt, so a wrong row in the table is told from a wrong
        // check.
        EXPECT_EQ(qtAccepts(c.bytes), c.valid) << c.what;
    }
}

TEST(Utf8Text, AgreesWithQtOnRandomBytes) {
    // Bytes drawn mostly from the interesting ranges, so that most strings
    // hold several multi-byte forms, valid or not.
    static const unsigned char kPool[] = {'a',  ' ',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                          0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                          0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    // The fixed seed draws the same strings on each run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        // The upper bound is exclusive: lengths run from 1 to 13, on both sides of an eight-byte
        // word.
        std::string bytes(random.bounded(1, 14), ' ');
        for (char& byte : bytes) {
            byte = static_cast<char>(kPool[random.bounded(int(sizeof kPool))]);
        }
        const bool expected = qtAccepts(bytes);
        valid += expected ? 1 : 0;
        ASSERT_EQ(isValidUtf8(bytes), expected) << QByteArray::fromStdString(bytes).toHex().data();
    }
    // Both kinds were drawn.
    EXPECT_GT(valid, 100);
}

// Texts saved as "Unicode" by an editor are told from UTF-8 by their mark
// or by their zero bytes; any UTF-8 text, marked or not, is not.
TEST(Utf8Text, TellsTheSixteenBitForms) {
    const QString sample = QStringLiteral("0\nSECTION\n");
    // These are the units as they lie in memory, two bytes each, so the name fits a little-endian
    // machine.
    const QByteArray little(reinterpret_cast<const char*>(sample.utf16()), sample.size() * 2);
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    // A mark alone is enough to name the form. The last std::string row gives its length to keep
    // the zeros inside: its 8 bytes end in a unit that is zero, and it must not pass for UTF-16.
    const struct {
        std::string bytes;
        std::optional<std::string_view> form;
    } cases[] = {
        {"\xFF\xFE" + little.toStdString(), "UTF-16LE"},
        {"\xFE\xFF" + big.toStdString(), "UTF-16BE"},
        {little.toStdString(), "UTF-16LE"},
        {big.toStdString(), "UTF-16BE"},
        {"\xFF\xFE", "UTF-16LE"},
        {"\xEF\xBB\xBF"
         "0\nSECTION\n",
         std::nullopt},
        {"0\nSECTION\n", std::nullopt},
        {"a\0", std::nullopt},
        {std::string("a\0b\0c\0\0\0", 8), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16FormOf(c.bytes), c.form)
            << QByteArray::fromStdString(c.bytes).toHex().data();
    }
}

}  // namespace
}  // namespace quarv
