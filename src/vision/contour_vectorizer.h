#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "shapes/shape_item.h"
#include "utils/enum_names.h"
#include "vision/contour_raster.h"
#include "vision/contour_tracing.h"

namespace quarv {

enum class ContourDetectionAlgorithm { quarv, pythonLike, openCv };
inline constexpr EnumNameTable<ContourDetectionAlgorithm, 3> kContourDetectionAlgorithmNames{{
    {ContourDetectionAlgorithm::quarv, "quarv"},
    {ContourDetectionAlgorithm::pythonLike, "pythonLike"},
    {ContourDetectionAlgorithm::openCv, "openCv"},
}};
QString toString(ContourDetectionAlgorithm algorithm);
std::optional<ContourDetectionAlgorithm> contourDetectionAlgorithmFromString(const QString& name);

enum class ContourRetrievalMode { externalOnly, allContours };

// Maps a source-image pixel to millimetres; no value falls back to the
// uniform scale for that point.
using PixelMapper = std::function<std::optional<QPointF>(QPointF)>;

// One run's settings. The own pipeline reads only algorithm, brightness,
// contrastPercent, cannyLow, maxContours, simplifyEpsilon, mmPerPixel,
// pixelMapper, maxAnalysisSize, retrievalMode and importClosed, and uses fixed
// values for the rest.
struct ContourVectorizerSettings {
    ContourDetectionAlgorithm algorithm = ContourDetectionAlgorithm::quarv;
    double brightness = 0;       // grey levels added after the contrast stretch
    double contrastPercent = 0;  // stretch factor 1 + contrastPercent / 100
    double cannyLow = 50;
    int maxContours = 3;         // clamped to 1..100
    double simplifyEpsilon = 1;  // ten-thousandths of the contour's perimeter
    double mmPerPixel = 0.178;   // source-image pixels to millimetres
    PixelMapper pixelMapper;
    int maxAnalysisSize = 1400;  // longest processed side in pixels
    double minContourArea = 10;  // square processed pixels, exclusive
    int borderMargin = 0;        // processed pixels
    bool rejectBorderContours = true;
    double cannyHighGap = 100;
    int blurKernel = 5;
    double blurSigma = 1.4;
    int closeKernel = 9;
    ContourRetrievalMode retrievalMode = ContourRetrievalMode::externalOnly;
    bool importClosed = true;
};

struct ContourVectorizationResult {
    int widthPx = 0;  // processed image, after the analysis resize
    int heightPx = 0;
    // Kept contours in processed-image pixels, largest first.
    std::vector<contour_tracing::Contour> contoursPx;
    // One path shape per contour, in millimetres, in the same order.
    ShapeList shapes;
};

// Told the name of each pipeline step as it completes (for timing tools).
using ContourStepObserver = std::function<void(const char* step)>;

// Turns a photo of a template into closed polylines in millimetres. Stateless
// and synchronous; each emitted shape takes the next "scan" id of the
// process-wide counter.
class ContourVectorizer {
  public:
    // Throws FormatError "Image non lisible." for bytes that decode to no image
    // or to an image beyond the decoding limits.
    ContourVectorizationResult vectorizeBytes(const QByteArray& bytes,
                                              const ContourVectorizerSettings& settings,
                                              const ContourStepObserver& observer = {}) const;
    // The OpenCV pipeline throws FormatError "Image non lisible par OpenCV."
    // for an empty image and lets OpenCV's own errors through.
    ContourVectorizationResult vectorizeImage(const QImage& image,
                                              const ContourVectorizerSettings& settings,
                                              const ContourStepObserver& observer = {}) const;

    // Steps shared by the pipelines, public for their tests.
    // Bilinear resize so that the longer side is at most maxSide.
    static QImage resizeForProcessing(const QImage& image, int maxSide);
    // (0.299 r + 0.587 g + 0.114 b - 128) * stretch + 128 + brightness, clamped.
    static contour_raster::GreyImage toAdjustedGrayscale(const QImage& image,
                                                         const ContourVectorizerSettings& settings);
    // (v - 128) * factor + 128 + brightness, clamped to 0..255 and rounded.
    static int adjustChannelForOpenCv(int value, double factor, double brightness);
    static QImage adjustImageForOpenCv(const QImage& image,
                                       const ContourVectorizerSettings& settings);
    // Path shapes from processed-pixel contours; `scale` is processed size
    // over source size per axis.
    static ShapeList toShapes(const std::vector<contour_tracing::Contour>& contours,
                              const ContourVectorizerSettings& settings, QPointF scale);

  private:
    // Processed size over source size per axis (0 for an empty source).
    static QPointF scaleBetween(const QImage& processed, const QImage& source);
    static ContourVectorizationResult makeResult(int width, int height,
                                                 std::vector<contour_tracing::Contour> contours,
                                                 const ContourVectorizerSettings& settings,
                                                 QPointF scale);
    static void notify(const ContourStepObserver& observer, const char* step);
    // The processed image's size and scale and its adjusted grey values.
    struct GreyInput;
    static GreyInput greyInput(const QImage& image, const ContourVectorizerSettings& settings,
                               const ContourStepObserver& observer);
    static ContourVectorizationResult vectorizeQuarv(const QImage& image,
                                                     const ContourVectorizerSettings& settings,
                                                     const ContourStepObserver& observer);
    static ContourVectorizationResult vectorizePythonLike(const QImage& image,
                                                          const ContourVectorizerSettings& settings,
                                                          const ContourStepObserver& observer);
    static ContourVectorizationResult vectorizeOpenCv(const QImage& image,
                                                      const ContourVectorizerSettings& settings,
                                                      const ContourStepObserver& observer);
};

}  // namespace quarv
