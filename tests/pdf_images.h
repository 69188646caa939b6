#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace quarv::testing {

// The first image embedded in a PDF, as poppler's pdfimages sees it.
struct EmbeddedPdfImage {
    QSize sizePx;
    QString encoding;  // "image" for a lossless stream, "jpeg" for DCT
    int xPpi = 0;      // its resolution at the size it is printed
    int yPpi = 0;
    QImage pixels;  // its decoded pixels
};

inline EmbeddedPdfImage firstEmbeddedPdfImage(const QString& pdf) {
    EmbeddedPdfImage found;
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    list.waitForFinished(60000);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QList<QByteArray> lines = list.readAllStandardOutput().split('\n');
    if (lines.size() < 3) {
        return found;
    }
    const QList<QByteArray> fields = lines[2].simplified().split(' ');
    if (fields.size() < 14) {
        return found;
    }
    found.sizePx = QSize(fields[3].toInt(), fields[4].toInt());
    found.encoding = QString::fromUtf8(fields[8]);
    found.xPpi = fields[12].toInt();
    found.yPpi = fields[13].toInt();

    QTemporaryDir dir;
    QProcess extract;
    extract.start(
        QStringLiteral("pdfimages"),
        {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
         QStringLiteral("1"), pdf, dir.filePath(QStringLiteral("i"))});
    extract.waitForFinished(60000);
    found.pixels = QImage(dir.filePath(QStringLiteral("i-000.png")));
    return found;
}

}  // namespace quarv::testing
