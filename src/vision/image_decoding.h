#pragma once

#include <QByteArray>
#include <QImage>
#include <opencv2/core/mat.hpp>

namespace quarv {

// Limits on images decoded from bytes: a photo of the bed from any current
// camera fits, while a decompression bomb or a corrupt header announcing a
// gigantic image is refused before any pixel memory is allocated.
constexpr int kMaxDecodedImageSidePx = 16384;
constexpr qint64 kMaxDecodedImagePixels = 64LL * 1024 * 1024;

// The image the bytes encode (format detected from the content, EXIF
// orientation applied), or a null image when they encode none or announce a
// size beyond the limits above.
QImage decodeImageLimited(const QByteArray& bytes);

// A copy of the image's colour channels as an 8-bit three-channel OpenCV
// matrix in blue-green-red order (alpha ignored); empty for a null image.
cv::Mat toBgrMat(const QImage& image);

}  // namespace quarv
