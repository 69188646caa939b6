#pragma once

#include <QByteArray>
#include <QIODevice>

namespace quarv {

// At most `maxBytes` bytes from the device's current position. The buffer
// grows with what the device gives: QIODevice::read(n) reserves all n bytes
// before reading, so a generous bound (hundreds of megabytes) would be
// allocated for every small file. A read error stops the reading; the
// caller checks the device's error state.
QByteArray readAtMost(QIODevice& device, qint64 maxBytes);

}  // namespace quarv
