#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "shapes/shape_item.h"
#include "vision/contour_vectorizer.h"
#include "vision/opencv_camera_calibration.h"

// The photo side of the contour capture: turning a camera picture into the
// photo that is shown and analysed, and mapping that photo's pixels to
// millimetres.
namespace quarv::contour_capture {

// The photo under the detected shapes, in the shapes' millimetre frame.
struct ContourDetectionWatermark {
    QByteArray jpegBytes;
    QSizeF imageSizePx;
    QRectF boundsMm;  // never empty
    double opacity = 0.28;
};

// What the capture hands to the page: the detected shapes (never empty) and
// optionally the photo.
struct ContourDetectionImportResult {
    ShapeList shapes;
    std::optional<ContourDetectionWatermark> watermark;
};

inline constexpr double kWatermarkOpacity = 0.28;

using PointMapper = std::function<QPointF(QPointF)>;

struct CroppedImage {
    QImage image;
    QPoint origin;  // top-left of the kept part in the uncropped raster
};

// The centred part of the raster with the given width-to-height ratio; the
// raster itself when the ratio is not positive or within 0.003 of its own.
CroppedImage cropToAspectRatio(const QImage& image, double ratio);

struct NormalizedCapture {
    QByteArray bytes;  // JPEG; the picture's own bytes when it could not be decoded
    QSizeF size;       // zero for an undecodable picture
    // From a pixel of the photo to the pixel of the undistorted camera
    // picture it shows: undoes the crop and the mirror. None for an
    // undecodable picture.
    PointMapper pixelMapper;
    // The photo is the camera picture flipped left-right.
    bool mirrored = false;
};

// Decodes (EXIF orientation applied), undistorts with the calibration when
// given, flips left-right when asked, crops to the ratio and encodes JPEG 95.
NormalizedCapture normalizeCapturedBytes(const QByteArray& bytes,
                                         const OpenCvCameraCalibration* calibration, bool mirror,
                                         double previewAspectRatio);

enum class MetricMappingMode { manual, homography, localScale };

// Nine homography numbers and a positive pxPerMm.
bool hasHomography(const OpenCvCameraCalibration& calibration);
// The mode a freshly loaded calibration starts in.
MetricMappingMode preferredMappingMode(const OpenCvCameraCalibration& calibration);

// Photo pixels to millimetres through the calibration in the given mode;
// none for the manual mode or when the mode's data is missing. The
// calibration sees the undistorted camera pixel (`captureMapper`); for a
// mirrored photo the millimetres are mirrored back so that the shapes keep the
// photo's orientation.
PointMapper metricPixelMapper(const OpenCvCameraCalibration& calibration, MetricMappingMode mode,
                              const PointMapper& captureMapper, bool mirrored);
// Photo pixels to the calibration's local millimetres per pixel; none
// without local scale samples.
std::function<double(QPointF)> localScaleMapper(const OpenCvCameraCalibration& calibration,
                                                const PointMapper& captureMapper);

// The rectangle the photo covers in millimetres, by the same conversion the
// detection applies; empty for a size that is not positive or corners that
// map to non-finite values.
QRectF capturedImageBoundsMm(QSizeF sizePx, const PointMapper& metricMapper, double mmPerPixel);

// The summary, "homographie" and "N zones px/mm" joined with " | ".
QString calibrationSummary(const OpenCvCameraCalibration& calibration);

// Switching pipelines carries the two defaults that differ between them
// (Canny low 50 / 100, contours 3 / 50); other values stay.
void applyDetectionAlgorithm(ContourVectorizerSettings& settings,
                             ContourDetectionAlgorithm algorithm);

// Rounded, made odd upwards, clamped to 1..51.
int oddKernelFromSlider(double value);

// A text with "," read as "." that holds a number greater than 0.
std::optional<double> readPositiveDecimal(const QString& text);

}  // namespace quarv::contour_capture
