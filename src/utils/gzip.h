#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace quarv {

// One gzip member (RFC 1952) around a deflate stream made at level 6 with a
// 32 KiB window, memory level 8 and the default strategy.
QByteArray gzipCompress(const QByteArray& bytes);

// The same member built from pieces: `finish` gives exactly the bytes of
// `gzipCompress` of all appended pieces joined, without ever holding them
// joined. One use only: nothing may be appended after `finish`.
class GzipCompressor {
  public:
    GzipCompressor();
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    void append(std::string_view bytes);
    QByteArray finish();

  private:
    // Runs the stream until it has taken every byte offered (or, when
    // finishing, has written its end).
    void run(bool finishing);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    QByteArray out_;
};

// The content of one gzip member. The inflated size is capped: a stream that
// would grow past `maxInflatedBytes` is refused, so a small hostile file
// cannot exhaust memory. A truncated or corrupt stream, or bytes after the
// member, are refused too. Gives the inflated bytes, or the error text in
// `error`.
std::optional<QByteArray> gzipDecompress(const QByteArray& bytes, qint64 maxInflatedBytes,
                                         QString* error);

// The content of one gzip member a piece at a time, with the checks and
// error texts of `gzipDecompress`, so that a large content can be used
// without ever being held whole. `bytes` must outlive the inflater.
class GzipInflater {
  public:
    GzipInflater(const QByteArray& bytes, qint64 maxInflatedBytes);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Writes the next bytes of the content into `out` (room > 0) and gives
    // their count; 0 once the member has ended whole, and on an error.
    qint64 next(char* out, qint64 room);
    // The size the member's trailer tells (modulo 2^32, and never more than
    // deflate can reach from the bytes): a guess for a buffer.
    qint64 toldSize() const;
    bool ended() const { return ended_; }
    // Why the content cannot be read, once `next` has met it.
    const std::optional<QString>& error() const { return error_; }

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    const QByteArray& bytes_;
    qint64 maxInflatedBytes_;
    qint64 produced_ = 0;
    bool ended_ = false;
    std::optional<QString> error_;
};

}  // namespace quarv
