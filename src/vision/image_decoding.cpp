/*
 * Decodes bytes into a QImage, checking its size both as announced and as decoded, and copies a
 * QImage into an OpenCV matrix; a refused image is null, which the copy turns into an empty
 * matrix.
 */
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace quarv {
namespace {

// Both limits are inclusive: 16384 x 4096 is exactly the pixel limit and passes, 16384 x 4097 does
// not.
bool withinLimits(QSize size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxDecodedImageSidePx &&
           size.height() <= kMaxDecodedImageSidePx &&
           static_cast<qint64>(size.width()) * size.height() <= kMaxDecodedImagePixels;
}

}  // namespace

QImage decodeImageLimited(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return QImage();
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Four bytes a pixel at the pixel limit; the reader refuses to allocate
    // more even when a format announces no size up front.
    reader.setAllocationLimit(static_cast<int>(kMaxDecodedImagePixels * 4 / (1024 * 1024)));
    const QSize announced = reader.size();
    // An invalid size means the reader announced none, so the decision waits for the decoded
    // image.
    if (announced.isValid() && !withinLimits(announced)) {
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull() || !withinLimits(image.size())) {
        return QImage();
    }
    return image;
}

cv::Mat toBgrMat(const QImage& image) {
    if (image.isNull()) {
        return cv::Mat();
    }
    // One QRgb per pixel whatever the source format, with colours not premultiplied by alpha.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    cv::Mat bgr(argb.height(), argb.width(), CV_8UC3);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = bgr.ptr<uchar>(y);
        for (int x = 0; x < argb.width(); ++x) {
            out[3 * x] = static_cast<uchar>(qBlue(in[x]));
            out[3 * x + 1] = static_cast<uchar>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<uchar>(qRed(in[x]));
        }
    }
    return bgr;
}

}  // namespace quarv
