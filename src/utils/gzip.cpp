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

struct GzipCompressor::Stream {
    z_stream z{};
    bool open = false;
};

GzipCompressor::GzipCompressor() : stream_(std::make_unique<Stream>()) {
    stream_->open =
        deflateInit2(&stream_->z, 6, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipCompressor::~GzipCompressor() {
    if (stream_->open) {
        deflateEnd(&stream_->z);
    }
}

void GzipCompressor::run(bool finishing) {
    z_stream& z = stream_->z;
    char buffer[64 * 1024];
    int status = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = deflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
        out_.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
        if (status == Z_STREAM_ERROR) {
            return;
        }
    } while (finishing ? status != Z_STREAM_END : (z.avail_in > 0 || z.avail_out == 0));
}

void GzipCompressor::append(std::string_view bytes) {
    if (!stream_->open) {
        return;
    }
    z_stream& z = stream_->z;
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), kChunkBytes);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(piece);
        run(false);
        bytes.remove_prefix(piece);
    }
}

QByteArray GzipCompressor::finish() {
    if (!stream_->open) {
        return {};
    }
    stream_->z.avail_in = 0;
    run(true);
    deflateEnd(&stream_->z);
    stream_->open = false;
    return std::move(out_);
}

QByteArray gzipCompress(const QByteArray& bytes) {
    GzipCompressor compressor;
    compressor.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return compressor.finish();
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
    // Inflated straight into the result. The member's trailer gives its size
    // (modulo 2^32), so a whole file is usually inflated without a single
    // regrowth; a size it does not tell right only costs a regrowth. No
    // deflate stream inflates more than 1032 times its size.
    const qint64 cap = maxInflatedBytes + 1;
    qint64 told = 64 * 1024;
    if (bytes.size() >= 18) {
        const auto* tail =
            reinterpret_cast<const unsigned char*>(bytes.constData() + bytes.size() - 4);
        const qint64 size =
            qint64(tail[0]) | qint64(tail[1]) << 8 | qint64(tail[2]) << 16 | qint64(tail[3]) << 24;
        told = std::max(told, std::min(size, bytes.size() * qint64(1032)));
    }
    QByteArray out(std::min(told + 1, cap), Qt::Uninitialized);
    qint64 used = 0;
    ChunkedInput input(bytes);
    while (true) {
        input.feed(stream);
        if (used == out.size()) {
            out.resize(std::min(out.size() * 2, cap));
        }
        const qint64 room = std::min<qint64>(out.size() - used, kChunkBytes);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = room - static_cast<qint64>(stream.avail_out);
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
        used += produced;
        if (used > maxInflatedBytes) {
            inflateEnd(&stream);
            return fail(QStringLiteral("inflated data larger than %1 bytes").arg(maxInflatedBytes));
        }
        if (status == Z_STREAM_END) {
            break;
        }
    }
    out.truncate(used);
    const bool trailing = stream.avail_in > 0 || !input.exhausted();
    inflateEnd(&stream);
    if (trailing) {
        return fail(QStringLiteral("unexpected bytes after the gzip stream"));
    }
    return out;
}

}  // namespace quarv
