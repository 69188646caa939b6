#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarv {

// Millimetres per pixel measured at a point of the undistorted photo.
struct LocalScaleSample {
    QPointF position;
    double mmPerPixel = 0;  // > 0
};

// A camera measured on a chessboard, as read from the calibration file
// "quarv_camera_calibration.json": the lens model, optionally the camera
// matrix of the undistorted image, a homography from undistorted pixels to
// the board plane, local scale samples, the calibration image size and the
// reprojection error. Immutable; reading is plain computation on a text.
//
// Pixel points given to the mappings are in the frame of the whole
// undistorted photo. The homography and the sample positions are used as the
// file gives them; only the camera matrices follow the photo's size.
class OpenCvCameraCalibration {
  public:
    using Matrix3 = std::array<double, 9>;  // row-major 3 x 3

    // The most distortion coefficients of OpenCV's models (k1 to k6, p1, p2,
    // s1 to s4, tx, ty).
    static constexpr std::size_t kMaxDistortionCoefficients = 14;
    // The most memory the file's JSON values may take (see parseJsonText):
    // a calibration with thousands of scale samples takes about a megabyte.
    static constexpr std::int64_t kMaxTreeBytes = std::int64_t(32) << 20;

    OpenCvCameraCalibration(Matrix3 cameraMatrix, std::vector<double> distCoeffs,
                            std::optional<Matrix3> newCameraMatrix = {},
                            std::optional<Matrix3> homography = {},
                            std::optional<double> pxPerMm = {},
                            std::vector<LocalScaleSample> localScaleSamples = {},
                            std::optional<QSizeF> imageSize = {}, std::optional<double> rms = {});

    // Throws FormatError: "Calibration JSON invalide." for JSON that is not
    // an object, "Vecteur OpenCV invalide." for a missing or number-less
    // camera matrix or distortion list, "Matrice camera OpenCV invalide." for
    // a camera matrix of other than 9 numbers, "Trop de coefficients de
    // distorsion OpenCV (plus de 14)." beyond `kMaxDistortionCoefficients`,
    // and the decoder's message for text that is not JSON, nested too deep
    // or whose values pass `kMaxTreeBytes`. Every number must be one that can calibrate: finite,
    // not subnormal and within bounds, focal lengths, px_per_mm and the image
    // size positive; otherwise the matrix or distortion message, "Echelle
    // OpenCV invalide." (px_per_mm), "Taille d'image OpenCV invalide." or
    // "Erreur RMS OpenCV invalide.". A homography that is singular, or that
    // maps a corner of the photo (the origin when the image size is unknown)
    // beyond the coordinate bound of drawings or past its horizon, raises
    // "Homographie OpenCV invalide.", as does a homography of other than 9
    // numbers or with entries out of bounds. A homography with perspective
    // (a horizon somewhere) and a scale needs the image size to be checked:
    // without one the file raises "Taille d'image OpenCV invalide.". A scale
    // sample out of bounds is skipped, as one with a non-positive scale is.
    static OpenCvCameraCalibration fromJsonString(const QString& text);

    const Matrix3& cameraMatrix() const { return cameraMatrix_; }
    // k1, k2, p1, p2, k3, k4, k5, k6; missing trailing ones count as 0.
    const std::vector<double>& distCoeffs() const { return distCoeffs_; }
    const std::optional<Matrix3>& newCameraMatrix() const { return newCameraMatrix_; }
    const std::optional<Matrix3>& homography() const { return homography_; }
    std::optional<double> pxPerMm() const { return pxPerMm_; }
    const std::vector<LocalScaleSample>& localScaleSamples() const { return localScaleSamples_; }
    std::optional<QSizeF> imageSize() const { return imageSize_; }
    std::optional<double> rms() const { return rms_; }

    // "OpenCV calibration", then " | RMS 0.412" and " | 1920x1080" when known.
    QString summary() const;

    // A new image of the same size and format corrected for lens distortion
    // (the rational model, applied as an inverse map); the input itself when
    // the model has fewer than 4 distortion coefficients.
    QImage undistort(const QImage& image) const;

    // Board-plane millimetres through the homography; the point unchanged
    // without a homography, without a positive pxPerMm or at infinity.
    QPointF pixelToMillimeters(QPointF point) const;
    QPointF pixelToMillimetersWithLocalScale(QPointF point) const;
    // Inverse-distance (power 1.7) weighted mean of the samples; 1 without any.
    double localMmPerPixel(QPointF point) const;
    bool hasLocalScaleField() const { return !localScaleSamples_.empty(); }

  private:
    // The matrix with fx, cx scaled to the image width and fy, cy to its
    // height relative to the calibration size.
    Matrix3 scaledMatrix(const Matrix3& matrix, const QImage& image) const;
    double coeff(std::size_t index) const;

    Matrix3 cameraMatrix_;
    std::vector<double> distCoeffs_;
    std::optional<Matrix3> newCameraMatrix_;
    std::optional<Matrix3> homography_;
    std::optional<double> pxPerMm_;
    std::vector<LocalScaleSample> localScaleSamples_;
    std::optional<QSizeF> imageSize_;
    std::optional<double> rms_;
};

}  // namespace quarv
