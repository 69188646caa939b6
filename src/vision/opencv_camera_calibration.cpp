#include "vision/opencv_camera_calibration.h"

#include <algorithm>
#include <cmath>

#include "utils/format_error.h"
#include "utils/import_limits.h"
#include "utils/json_text.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

// Bounds of a calibration that can calibrate: beyond them the mappings give
// infinities or nonsense, and the summary prints hundreds of digits.
// The widest photo side, in pixels.
constexpr double kMaxImageSidePx = 100'000;
// Camera matrix entries (focal lengths, principal point, skew) in pixels: a
// hundred times the widest photo.
constexpr double kMaxMatrixEntryPx = 1e7;
// The shortest focal length, in pixels.
constexpr double kMinFocalPx = 1e-3;
// Distortion coefficients of the rational model.
constexpr double kMaxDistortionCoefficient = 1e6;
// Homography entries: its scale is free, so the bound is loose.
constexpr double kMaxHomographyEntry = 1e12;
// Scales between pixels, board units and millimetres (px_per_mm,
// mm_per_pixel).
constexpr double kMinScale = 1e-6;
constexpr double kMaxScale = 1e6;

// Zero or a normal number (neither infinite, NaN nor subnormal) within
// `limit` of zero.
bool isSaneValue(double value, double limit) {
    return (value == 0 || std::isnormal(value)) && std::abs(value) <= limit;
}

bool isSaneScale(double value) {
    return value >= kMinScale && value <= kMaxScale;
}

// Every number of a value, descending into lists depth-first in element
// order; other values are skipped. An explicit stack of the lists being
// walked keeps deep nesting off the call stack.
std::vector<double> vectorOf(const Json& value) {
    std::vector<double> numbers;
    std::vector<std::pair<const Json*, std::size_t>> open;
    const auto visit = [&](const Json& v) {
        if (v.is_number()) {
            numbers.push_back(v.get<double>());
        } else if (v.is_array()) {
            open.emplace_back(&v, 0);
        }
    };
    visit(value);
    while (!open.empty()) {
        auto& [list, next] = open.back();
        if (next == list->size()) {
            open.pop_back();
        } else {
            visit((*list)[next++]);
        }
    }
    if (numbers.empty()) {
        throw FormatError(QStringLiteral("Vecteur OpenCV invalide."));
    }
    return numbers;
}

OpenCvCameraCalibration::Matrix3 matrix3(const Json& value) {
    const std::vector<double> numbers = vectorOf(value);
    if (numbers.size() != 9) {
        throw FormatError(QStringLiteral("Matrice camera OpenCV invalide."));
    }
    OpenCvCameraCalibration::Matrix3 m{};
    std::copy(numbers.begin(), numbers.end(), m.begin());
    return m;
}

// A camera matrix whose entries are pixel sizes and whose focal lengths are
// positive.
OpenCvCameraCalibration::Matrix3 cameraMatrix3(const Json& value) {
    const OpenCvCameraCalibration::Matrix3 m = matrix3(value);
    const bool sane = std::all_of(m.begin(), m.end(),
                                  [](double v) { return isSaneValue(v, kMaxMatrixEntryPx); }) &&
                      m[0] >= kMinFocalPx && m[4] >= kMinFocalPx;
    if (!sane) {
        throw FormatError(QStringLiteral("Matrice camera OpenCV invalide."));
    }
    return m;
}

const QString kBadHomography = QStringLiteral("Homographie OpenCV invalide.");

// A homography of 9 numbers within bounds; any other value raises the
// homography's own message, not the camera matrix's.
OpenCvCameraCalibration::Matrix3 homography3(const Json& value) {
    OpenCvCameraCalibration::Matrix3 m{};
    try {
        m = matrix3(value);
    } catch (const FormatError&) {
        throw FormatError(kBadHomography);
    }
    if (!std::all_of(m.begin(), m.end(),
                     [](double v) { return isSaneValue(v, kMaxHomographyEntry); })) {
        throw FormatError(kBadHomography);
    }
    return m;
}

std::vector<double> distortionOf(const Json& value) {
    std::vector<double> coefficients = vectorOf(value);
    if (coefficients.size() > OpenCvCameraCalibration::kMaxDistortionCoefficients) {
        throw FormatError(QStringLiteral("Trop de coefficients de distorsion OpenCV (plus de %1).")
                              .arg(OpenCvCameraCalibration::kMaxDistortionCoefficients));
    }
    if (!std::all_of(coefficients.begin(), coefficients.end(),
                     [](double v) { return isSaneValue(v, kMaxDistortionCoefficient); })) {
        throw FormatError(QStringLiteral("Vecteur OpenCV invalide."));
    }
    return coefficients;
}

// Whether the homography has a horizon (a line where w = 0) in the finite
// plane: whether its w changes across the photo at all.
bool hasHorizon(const OpenCvCameraCalibration::Matrix3& h) {
    return h[6] != 0 || h[7] != 0;
}

// Whether the homography maps the photo onto the board as a picture can be:
// one to one (its determinant is a normal number, not zero), with the
// horizon (w = 0) outside the photo, and every corner of the photo within
// the coordinate bound of drawings. A projective map is continuous where w
// keeps its sign, so the photo then lands inside the hull of its corners.
// Without an image size only the origin, a corner of every photo, is known,
// which says enough only of a map without horizon (the reader refuses the
// others first); without a scale the homography is not used for millimetres.
bool isUsableHomography(const OpenCvCameraCalibration::Matrix3& h, std::optional<double> pxPerMm,
                        std::optional<QSizeF> imageSize) {
    const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                       h[2] * (h[3] * h[7] - h[4] * h[6]);
    if (!std::isnormal(det)) {
        return false;
    }
    if (!pxPerMm) {
        return true;
    }
    // The smallest |w| the mapping divides by (see pixelToMillimeters).
    constexpr double kMinW = 1e-12;
    std::vector<QPointF> corners{QPointF(0, 0)};
    if (imageSize) {
        const double width = imageSize->width();
        const double height = imageSize->height();
        corners = {QPointF(0, 0), QPointF(width, 0), QPointF(0, height), QPointF(width, height)};
    }
    const double firstW = h[6] * corners[0].x() + h[7] * corners[0].y() + h[8];
    for (const QPointF corner : corners) {
        const double w = h[6] * corner.x() + h[7] * corner.y() + h[8];
        if (!(std::abs(w) >= kMinW) || (w > 0) != (firstW > 0)) {
            return false;
        }
        const QPointF mm((h[0] * corner.x() + h[1] * corner.y() + h[2]) / w / *pxPerMm,
                         (h[3] * corner.x() + h[4] * corner.y() + h[5]) / w / *pxPerMm);
        if (!import_limits::isSanePoint(mm)) {
            return false;
        }
    }
    return true;
}

const Json& memberOrNull(const Json& object, const char* key) {
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

std::optional<OpenCvCameraCalibration::Matrix3> optionalMatrix3(
    const Json& value, OpenCvCameraCalibration::Matrix3 (*read)(const Json&)) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return read(value);
}

std::optional<double> numberOrNull(const Json& value) {
    return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

// A number that passes `sane`, or none for anything that is not a number;
// a number that fails raises `message`.
std::optional<double> checkedNumberOrNull(const Json& value, bool (*sane)(double),
                                          const QString& message) {
    const std::optional<double> number = numberOrNull(value);
    if (number && !sane(*number)) {
        throw FormatError(message);
    }
    return number;
}

bool isSaneRms(double value) {
    return value >= 0 && isSaneValue(value, kMaxImageSidePx);
}

std::vector<LocalScaleSample> scaleSamples(const Json& value) {
    std::vector<LocalScaleSample> samples;
    if (!value.is_array()) {
        return samples;
    }
    for (const Json& element : value) {
        if (!element.is_object()) {
            continue;
        }
        const auto x = numberOrNull(memberOrNull(element, "x"));
        const auto y = numberOrNull(memberOrNull(element, "y"));
        const auto mm = numberOrNull(memberOrNull(element, "mm_per_pixel"));
        if (x && y && mm && isSaneValue(*x, kMaxMatrixEntryPx) &&
            isSaneValue(*y, kMaxMatrixEntryPx) && isSaneScale(*mm)) {
            samples.push_back({QPointF(*x, *y), *mm});
        }
    }
    return samples;
}

std::optional<QSizeF> imageSizeOf(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    try {
        numbers = vectorOf(value);
    } catch (const FormatError&) {
        return std::nullopt;
    }
    if (numbers.size() < 2) {
        return std::nullopt;
    }
    const auto isSaneSide = [](double side) { return side >= 1 && side <= kMaxImageSidePx; };
    if (!isSaneSide(numbers[0]) || !isSaneSide(numbers[1])) {
        throw FormatError(QStringLiteral("Taille d'image OpenCV invalide."));
    }
    return QSizeF(numbers[0], numbers[1]);
}

QRgb sampleBilinear(const QImage& image, double x, double y) {
    const int w = image.width(), h = image.height();
    auto pixel = [&image](int px, int py) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(py))[px];
    };
    if (x >= 0 && x < w - 1 && y >= 0 && y < h - 1) {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
        const QRgb p00 = pixel(x0, y0), p10 = pixel(x1, y0), p01 = pixel(x0, y1),
                   p11 = pixel(x1, y1);
        auto channel = [&](int (*get)(QRgb)) {
            const double top = mix(get(p00), get(p10), fx);
            const double bottom = mix(get(p01), get(p11), fx);
            return std::clamp(static_cast<int>(std::round(mix(top, bottom, fy))), 0, 255);
        };
        return qRgba(channel(qRed), channel(qGreen), channel(qBlue), channel(qAlpha));
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return qRgba(0, 0, 0, 0);
    }
    const double rx = std::round(x), ry = std::round(y);
    if (rx >= 0 && ry >= 0 && rx < w && ry < h) {
        return pixel(static_cast<int>(rx), static_cast<int>(ry));
    }
    return qRgba(0, 0, 0, 0);
}

}  // namespace

OpenCvCameraCalibration::OpenCvCameraCalibration(
    Matrix3 cameraMatrix, std::vector<double> distCoeffs, std::optional<Matrix3> newCameraMatrix,
    std::optional<Matrix3> homography, std::optional<double> pxPerMm,
    std::vector<LocalScaleSample> localScaleSamples, std::optional<QSizeF> imageSize,
    std::optional<double> rms)
    : cameraMatrix_(cameraMatrix),
      distCoeffs_(std::move(distCoeffs)),
      newCameraMatrix_(newCameraMatrix),
      homography_(homography),
      pxPerMm_(pxPerMm),
      localScaleSamples_(std::move(localScaleSamples)),
      imageSize_(imageSize),
      rms_(rms) {}

OpenCvCameraCalibration OpenCvCameraCalibration::fromJsonString(const QString& text) {
    Json root;
    try {
        root = parseJsonText(text.toUtf8(), kMaxTreeBytes);
    } catch (const JsonTextError& error) {
        throw FormatError(error.message());
    } catch (const std::bad_alloc& error) {
        throw FormatError(errorMessage(error));
    }
    if (!root.is_object()) {
        throw FormatError(QStringLiteral("Calibration JSON invalide."));
    }
    // One statement per field, so that the first faulty field in file order
    // is the one reported.
    const Matrix3 cameraMatrix = cameraMatrix3(memberOrNull(root, "camera_matrix"));
    std::vector<double> distCoeffs = distortionOf(memberOrNull(root, "dist_coeffs"));
    const auto newCameraMatrix =
        optionalMatrix3(memberOrNull(root, "new_camera_matrix"), cameraMatrix3);
    const auto homography = optionalMatrix3(memberOrNull(root, "homography"), homography3);
    const auto pxPerMm = checkedNumberOrNull(memberOrNull(root, "px_per_mm"), isSaneScale,
                                             QStringLiteral("Echelle OpenCV invalide."));
    std::vector<LocalScaleSample> samples = scaleSamples(memberOrNull(root, "local_scale_samples"));
    const auto imageSize = imageSizeOf(memberOrNull(root, "image_size"));
    const auto rms = checkedNumberOrNull(memberOrNull(root, "rms"), isSaneRms,
                                         QStringLiteral("Erreur RMS OpenCV invalide."));
    if (homography && pxPerMm && !imageSize && hasHorizon(*homography)) {
        // Where the horizon lies against the photo cannot be checked.
        throw FormatError(QStringLiteral("Taille d'image OpenCV invalide."));
    }
    if (homography && !isUsableHomography(*homography, pxPerMm, imageSize)) {
        throw FormatError(kBadHomography);
    }
    return OpenCvCameraCalibration(cameraMatrix, std::move(distCoeffs), newCameraMatrix, homography,
                                   pxPerMm, std::move(samples), imageSize, rms);
}

QString OpenCvCameraCalibration::summary() const {
    QString text = QStringLiteral("OpenCV calibration");
    if (rms_) {
        text += QStringLiteral(" | RMS ") + QString::fromStdString(formatFixed(*rms_, 3));
    }
    if (imageSize_) {
        text += QStringLiteral(" | ") +
                QString::fromStdString(formatIntegerPart(imageSize_->width()) + "x" +
                                       formatIntegerPart(imageSize_->height()));
    }
    return text;
}

OpenCvCameraCalibration::Matrix3 OpenCvCameraCalibration::scaledMatrix(const Matrix3& matrix,
                                                                       const QImage& image) const {
    Matrix3 m = matrix;
    if (imageSize_ && imageSize_->width() > 0 && imageSize_->height() > 0) {
        const double sx = image.width() / imageSize_->width();
        const double sy = image.height() / imageSize_->height();
        m[0] *= sx;
        m[2] *= sx;
        m[4] *= sy;
        m[5] *= sy;
    }
    return m;
}

double OpenCvCameraCalibration::coeff(std::size_t index) const {
    return index < distCoeffs_.size() ? distCoeffs_[index] : 0;
}

QImage OpenCvCameraCalibration::undistort(const QImage& image) const {
    if (distCoeffs_.size() < 4 || image.isNull()) {
        return image;
    }
    const Matrix3 k = scaledMatrix(cameraMatrix_, image);
    const Matrix3 n = scaledMatrix(newCameraMatrix_.value_or(cameraMatrix_), image);
    const double fx = k[0], cx = k[2], fy = k[4], cy = k[5];
    const double nfx = n[0], ncx = n[2], nfy = n[4], ncy = n[5];
    if (!std::isfinite(1 / nfx) || !std::isfinite(1 / nfy)) {
        return image;  // a degenerate matrix maps no pixel anywhere
    }
    const double k1 = coeff(0), k2 = coeff(1), p1 = coeff(2), p2 = coeff(3), k3 = coeff(4),
                 k4 = coeff(5), k5 = coeff(6), k6 = coeff(7);

    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    for (int i = 0; i < out.height(); ++i) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(i));
        for (int j = 0; j < out.width(); ++j) {
            const double x = (j - ncx) / nfx, y = (i - ncy) / nfy;
            const double r2 = x * x + y * y, r4 = r2 * r2, r6 = r4 * r2;
            double radial = 1 + k1 * r2 + k2 * r4 + k3 * r6;
            const double denominator = 1 + k4 * r2 + k5 * r4 + k6 * r6;
            if (std::abs(denominator) >= 1e-12) {
                radial /= denominator;
            }
            const double xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
            const double yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
            line[j] = sampleBilinear(source, xd * fx + cx, yd * fy + cy);
        }
    }
    return out.convertToFormat(image.format());
}

QPointF OpenCvCameraCalibration::pixelToMillimeters(QPointF point) const {
    if (!homography_ || !pxPerMm_ || *pxPerMm_ <= 0) {
        return point;
    }
    const Matrix3& h = *homography_;
    const double w = h[6] * point.x() + h[7] * point.y() + h[8];
    if (std::abs(w) < 1e-12) {
        return point;
    }
    return QPointF((h[0] * point.x() + h[1] * point.y() + h[2]) / w / *pxPerMm_,
                   (h[3] * point.x() + h[4] * point.y() + h[5]) / w / *pxPerMm_);
}

QPointF OpenCvCameraCalibration::pixelToMillimetersWithLocalScale(QPointF point) const {
    return point * localMmPerPixel(point);
}

double OpenCvCameraCalibration::localMmPerPixel(QPointF point) const {
    if (localScaleSamples_.empty()) {
        return 1;
    }
    double weighted = 0, weights = 0;
    for (const LocalScaleSample& sample : localScaleSamples_) {
        const double dx = point.x() - sample.position.x(), dy = point.y() - sample.position.y();
        const double d2 = dx * dx + dy * dy;
        if (d2 <= 1e-6) {
            return sample.mmPerPixel;
        }
        const double weight = 1 / std::pow(d2, 0.85);
        weighted += weight * sample.mmPerPixel;
        weights += weight;
    }
    return weights > 0 ? weighted / weights : localScaleSamples_.front().mmPerPixel;
}

}  // namespace quarv
