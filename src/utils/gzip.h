#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quarv {

// One gzip member (RFC 1952) around a deflate stream made at level 6 with a
// 32 KiB window, memory level 8 and the default strategy.
QByteArray gzipCompress(const QByteArray& bytes);

// The content of one gzip member. The inflated size is capped: a stream that
// would grow past `maxInflatedBytes` is refused, so a small hostile file
// cannot exhaust memory. A truncated or corrupt stream, or bytes after the
// member, are refused too. Gives the inflated bytes, or the error text in
// `error`.
std::optional<QByteArray> gzipDecompress(const QByteArray& bytes, qint64 maxInflatedBytes,
                                         QString* error);

}  // namespace quarv
