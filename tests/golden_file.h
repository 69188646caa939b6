#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <string>

namespace quarv::testing {

// Compares `actual` with the stored file under tests/data. On a difference it
// writes the text produced next to the stored one as NAME.out, and NAME.diff
// listing the differing lines by number, then returns false; a stored file
// is renewed by copying its .out over it once the change is understood.
inline bool matchesGoldenFile(const QString& relativePath, const std::string& actual) {
    const QString path = QStringLiteral(QUARV_TEST_DATA_DIR "/") + relativePath;
    QByteArray expected;
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        expected = stored.readAll();
    }
    const QByteArray produced = QByteArray::fromStdString(actual);
    if (produced == expected) {
        return true;
    }
    QFile out(path + QStringLiteral(".out"));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(produced);
    }
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = produced.split('\n');
    QByteArray diff;
    int listed = 0;
    for (qsizetype k = 0; k < std::max(want.size(), got.size()) && listed < 200; ++k) {
        const QByteArray a = k < want.size() ? want[k] : QByteArray("<none>");
        const QByteArray b = k < got.size() ? got[k] : QByteArray("<none>");
        if (a != b) {
            diff += "@@ line " + QByteArray::number(k + 1) + "\n-" + a + "\n+" + b + "\n";
            ++listed;
        }
    }
    QFile diffFile(path + QStringLiteral(".diff"));
    if (diffFile.open(QIODevice::WriteOnly)) {
        diffFile.write(diff);
    }
    return false;
}

}  // namespace quarv::testing
