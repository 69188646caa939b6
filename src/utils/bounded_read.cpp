#include "utils/bounded_read.h"

#include <algorithm>

namespace quarv {

QByteArray readAtMost(QIODevice& device, qint64 maxBytes) {
    constexpr qint64 kChunkBytes = qint64(1) << 16;
    QByteArray bytes;
    char chunk[kChunkBytes];
    while (bytes.size() < maxBytes) {
        const qint64 read = device.read(chunk, std::min(kChunkBytes, maxBytes - bytes.size()));
        if (read <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<qsizetype>(read));
    }
    return bytes;
}

}  // namespace quarv
