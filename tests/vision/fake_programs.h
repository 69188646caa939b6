#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace quarv::test {

// Writes an executable shell script `name` into the folder and returns its path.
inline QString writeScript(const QTemporaryDir& folder, const QString& name, const QString& body) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace quarv::test
