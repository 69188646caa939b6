/*
 * Checks gzip packing and unpacking against each other and against zlib called directly. Text
 * packed whole, or handed to GzipCompressor in pieces and then finished, must give the same bytes
 * as a single deflate call. Damaged input, or output beyond the caller's limit, must give no value
 * and an error text.
 */
#include "utils/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string_view>

namespace quarv {
namespace {

// The numbers repeat after 1000 lines, since 7919 and 1000 share no factor. The text is thus the
// same on each run and compresses well, which the size check relies on.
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
    // A gzip member has a header of at least 10 bytes and a trailer of 8. The first three bytes
    // are the gzip mark and the number of the deflate method.
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(packed.left(3), QByteArray("\x1f\x8b\x08"));
    EXPECT_LT(packed.size(), text.size() / 3);
    QString error;
    // The limit is inclusive: a text of exactly that size is unpacked, and an empty one passes
    // with a limit of 0.
    EXPECT_EQ(gzipDecompress(packed, text.size(), &error), text) << error.toStdString();
    EXPECT_EQ(gzipDecompress(gzipCompress({}), 0, &error), QByteArray());
}

// The member made by one call of zlib over the whole text, with the
// settings the files are written with.
QByteArray deflatedInOneCall(const QByteArray& text) {
    z_stream stream{};
    // The 31 is a window of 15 bits plus 16, which asks zlib for a gzip wrapper.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so one call with Z_FINISH can reach the end of
    // the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(text.size()))),
                   '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(Gzip, PiecesGiveTheBytesOfTheWholeTextInOneCall) {
    // Over two of the compressor's 1 MiB input chunks.
    QByteArray text;
    while (text.size() < (5 << 19)) {
        text += sampleText();
    }
    const QByteArray expected = deflatedInOneCall(text);
    EXPECT_EQ(gzipCompress(text), expected);
    // The sizes fall below the input chunk, just past 64 KiB and just past the chunk itself, so
    // piece borders and chunk borders do not line up.
    for (const qsizetype piece : {qsizetype(1) << 10, qsizetype(65537), (qsizetype(1) << 20) + 3}) {
        GzipCompressor compressor;
        for (qsizetype at = 0; at < text.size(); at += piece) {
            const qsizetype length = std::min(piece, text.size() - at);
            compressor.append(std::string_view(text.constData() + at, std::size_t(length)));
        }
        EXPECT_EQ(compressor.finish(), expected) << "pieces of " << piece;
    }
    // Finishing without any append must still give a complete member holding an empty text.
    GzipCompressor nothing;
    EXPECT_EQ(nothing.finish(), deflatedInOneCall({}));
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
