#pragma once

#include <QString>

namespace quarv {

// A calibration file holds a few matrices and at most some thousands of
// scale samples: a few hundred kilobytes. Anything far larger is not one.
inline constexpr qint64 kMaxCalibrationFileBytes = qint64(16) << 20;

// The text of the camera calibration file at `path`, malformed UTF-8
// replaced, for `OpenCvCameraCalibration::fromJsonString`. Raises a
// FormatError when the file cannot be read, is no regular file or is larger
// than `kMaxCalibrationFileBytes`.
QString readCalibrationFileText(const QString& path);

}  // namespace quarv
