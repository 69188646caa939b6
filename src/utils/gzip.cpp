#include "utils/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace quarv {

namespace {

// zlib counts in 32-bit units: feed and drain it in pieces of this size.
constexpr qint64 kChunkBytes = 1 << 20;

// Window bits 15 plus 16: a gzip wrapper instead of a zlib one.
constexpr int kGzipWindowBits = 31;

// The input of a stream, handed to zlib one chunk at a time.
class ChunkedInput {
  public:
    explicit ChunkedInput(const QByteArray& bytes)
        : next_(reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()))),
          remaining_(bytes.size()) {}

    // Gives the stream its next chunk once it has used up the last one.
    void feed(z_stream& stream) {
        if (stream.avail_in == 0 && remaining_ > 0) {
            const qint64 piece = std::min(remaining_, kChunkBytes);
            stream.next_in = next_;
            stream.avail_in = static_cast<uInt>(piece);
            next_ += piece;
            remaining_ -= piece;
        }
    }
    bool exhausted() const { return remaining_ == 0; }

  private:
    Bytef* next_;
    qint64 remaining_;
};

}  // namespace

QByteArray gzipCompress(const QByteArray& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))));
    ChunkedInput input(bytes);
    char buffer[64 * 1024];
    int status = Z_OK;
    do {
        input.feed(stream);
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = deflate(&stream, input.exhausted() ? Z_FINISH : Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    } while (status != Z_STREAM_END && status != Z_STREAM_ERROR);
    deflateEnd(&stream);
    return out;
}

std::optional<QByteArray> gzipDecompress(const QByteArray& bytes, qint64 maxInflatedBytes,
                                         QString* error) {
    const auto fail = [&](const QString& text) -> std::optional<QByteArray> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    z_stream stream{};
    // Gzip only: a raw zlib stream is no gzip member.
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        return fail(QStringLiteral("cannot start the decompressor"));
    }
    QByteArray out;
    ChunkedInput input(bytes);
    char buffer[64 * 1024];
    while (true) {
        input.feed(stream);
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = static_cast<qint64>(sizeof buffer - stream.avail_out);
        // No progress although every input byte was offered: the stream stops early.
        if (status == Z_BUF_ERROR && produced == 0) {
            inflateEnd(&stream);
            return fail(QStringLiteral("truncated gzip stream"));
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const QString message = stream.msg != nullptr ? QString::fromUtf8(stream.msg)
                                                          : QStringLiteral("corrupt gzip stream");
            inflateEnd(&stream);
            return fail(message);
        }
        if (out.size() + produced > maxInflatedBytes) {
            inflateEnd(&stream);
            return fail(QStringLiteral("inflated data larger than %1 bytes").arg(maxInflatedBytes));
        }
        out.append(buffer, static_cast<qsizetype>(produced));
        if (status == Z_STREAM_END) {
            break;
        }
    }
    const bool trailing = stream.avail_in > 0 || !input.exhausted();
    inflateEnd(&stream);
    if (trailing) {
        return fail(QStringLiteral("unexpected bytes after the gzip stream"));
    }
    return out;
}

}  // namespace quarv
