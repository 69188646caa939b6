#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quarv::testing {

// The whole content of a file, or nothing when it cannot be read.
inline QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or replaces a file; false when it cannot be written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace quarv::testing
