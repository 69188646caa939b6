#include "utils/gzip.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

QByteArray sampleText() {
    QByteArray text;
    for (int i = 0; i < 20000; ++i) {
        text += "ligne " + QByteArray::number(i * 7919 % 1000) + "\n";
    }
    return text;
}

TEST(Gzip, RoundTripsAndWritesOneGzipMember) {
    const QByteArray text = sampleText();
    const QByteArray packed = gzipCompress(text);
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(packed.left(3), QByteArray("\x1f\x8b\x08"));
    EXPECT_LT(packed.size(), text.size() / 3);
    QString error;
    EXPECT_EQ(gzipDecompress(packed, text.size(), &error), text) << error.toStdString();
    EXPECT_EQ(gzipDecompress(gzipCompress({}), 0, &error), QByteArray());
}

TEST(Gzip, RefusesBrokenAndOversizedStreams) {
    const QByteArray text = sampleText();
    const QByteArray packed = gzipCompress(text);
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 limit;
    } cases[] = {
        {"cut in half", packed.left(packed.size() / 2), text.size()},
        {"missing trailer", packed.left(packed.size() - 4), text.size()},
        {"bytes after the member", packed + "x", text.size()},
        {"not gzip", QByteArray("plain text"), text.size()},
        {"empty", QByteArray(), text.size()},
        {"larger than the cap", packed, text.size() - 1},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(gzipDecompress(c.bytes, c.limit, &error).has_value()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace quarv
