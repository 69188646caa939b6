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

struct GzipInflater::Stream {
    explicit Stream(const QByteArray& bytes) : input(bytes) {}
    z_stream z{};
    ChunkedInput input;
    bool open = false;
};

GzipInflater::GzipInflater(const QByteArray& bytes, qint64 maxInflatedBytes)
    : stream_(std::make_unique<Stream>(bytes)), bytes_(bytes), maxInflatedBytes_(maxInflatedBytes) {
    // Gzip only: a raw zlib stream is no gzip member.
    stream_->open = inflateInit2(&stream_->z, kGzipWindowBits) == Z_OK;
    if (!stream_->open) {
        error_ = QStringLiteral("cannot start the decompressor");
    }
}

GzipInflater::~GzipInflater() {
    if (stream_->open) {
        inflateEnd(&stream_->z);
    }
}

qint64 GzipInflater::toldSize() const {
    if (bytes_.size() < 18) {
        return 0;
    }
    const auto* tail =
        reinterpret_cast<const unsigned char*>(bytes_.constData() + bytes_.size() - 4);
    const qint64 size =
        qint64(tail[0]) | qint64(tail[1]) << 8 | qint64(tail[2]) << 16 | qint64(tail[3]) << 24;
    // No deflate stream inflates more than 1032 times its size.
    return std::min(size, bytes_.size() * qint64(1032));
}

qint64 GzipInflater::next(char* out, qint64 room) {
    if (ended_ || error_) {
        return 0;
    }
    z_stream& z = stream_->z;
    while (true) {
        stream_->input.feed(z);
        const qint64 offered = std::min(room, kChunkBytes);
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(offered);
        const int status = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = offered - static_cast<qint64>(z.avail_out);
        // No progress although every input byte was offered: the stream stops early.
        if (status == Z_BUF_ERROR && produced == 0) {
            error_ = QStringLiteral("truncated gzip stream");
            return 0;
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            error_ =
                z.msg != nullptr ? QString::fromUtf8(z.msg) : QStringLiteral("corrupt gzip stream");
            return 0;
        }
        produced_ += produced;
        if (produced_ > maxInflatedBytes_) {
            error_ = QStringLiteral("inflated data larger than %1 bytes").arg(maxInflatedBytes_);
            return 0;
        }
        if (status == Z_STREAM_END) {
            ended_ = true;
            if (z.avail_in > 0 || !stream_->input.exhausted()) {
                error_ = QStringLiteral("unexpected bytes after the gzip stream");
                return 0;
            }
        }
        if (produced > 0 || ended_) {
            return produced;
        }
    }
}

std::optional<QByteArray> gzipDecompress(const QByteArray& bytes, qint64 maxInflatedBytes,
                                         QString* error) {
    // Inflated straight into the result, sized as the trailer tells, so a
    // whole file is usually inflated without a single regrowth; a size it
    // does not tell right only costs a regrowth.
    GzipInflater inflater(bytes, maxInflatedBytes);
    const qint64 cap = maxInflatedBytes + 1;
    QByteArray out(std::min(std::max<qint64>(inflater.toldSize(), 64 * 1024) + 1, cap),
                   Qt::Uninitialized);
    qint64 used = 0;
    while (!inflater.ended() && !inflater.error()) {
        if (used == out.size()) {
            out.resize(std::min(out.size() * 2, cap));
        }
        used += inflater.next(out.data() + used, out.size() - used);
    }
    if (inflater.error()) {
        if (error != nullptr) {
            *error = *inflater.error();
        }
        return std::nullopt;
    }
    out.truncate(used);
    return out;
}

}  // namespace quarv
